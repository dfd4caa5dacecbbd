#pragma once
// A pixel surface of fixed size (at most 320 x 200), stored as 0xFFRRGGBB words so
// the window can show it by wrapping the memory, with no per-pixel copy. Its memory is
// made white at the first write: a workspace holds five surfaces, and one the user has
// not reached yet costs no page of memory.
#include <cstdint>

#include "Picture.h"

using Colour = std::uint32_t;  // 0xRRGGBB

constexpr int kMaxSurfaceWidth = 320;
constexpr int kMaxSurfaceHeight = 200;

class Surface {
 public:
  Surface(int width, int height);  // every pixel white, not yet written
  Surface(const Surface& other);
  Surface& operator=(const Surface& other);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // 0 <= x < Width(), 0 <= y < Height().
  Colour ReadPixel(int x, int y) const { return Bits()[y * width_ + x] & 0xFFFFFFu; }
  // A write outside the surface is ignored.
  void WritePixel(int x, int y, Colour colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    MutableBits()[y * width_ + x] = 0xFF000000u | colour;
  }
  // Puts the picture's top-left pixel at (dx, dy), either may be negative; only the
  // overlap changes.
  void DrawPicture(const Picture& picture, int dx, int dy);
  // The outline of the 8 x 8 block whose top-left pixel is (x0, y0): top and bottom
  // rows first, then the sides; pixels outside the surface are skipped.
  void PaintBox(int x0, int y0, Colour colour);
  // Same-size surfaces only.
  void CopyFrom(const Surface& other);

  // False until the first write, draw or copy: the window shows only its frame till then.
  bool Written() const { return written_; }
  // Width() * Height() words, rows top to bottom, each 0xFFRRGGBB.
  const std::uint32_t* Bits() const { return written_ ? pixels_ : White(); }
  std::uint32_t* MutableBits() {
    if (!written_) StartWriting();
    return pixels_;
  }

 private:
  static const std::uint32_t* White();  // kMaxSurfaceWidth * kMaxSurfaceHeight white words
  void StartWriting();                  // the memory made white, the surface written

  int width_;
  int height_;
  bool written_ = false;
  std::uint32_t pixels_[kMaxSurfaceWidth * kMaxSurfaceHeight];  // white only once written_
};
