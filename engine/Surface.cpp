/*
 * Keeps pixel memory untouched until something is written: readers get one shared white block
 * while written_ is false. Single writes and draws go through MutableBits, which whitens the
 * surface first; the copies set written_ themselves because they replace the whole used area.
 */
#include "Surface.h"

#include <algorithm>
#include <cstring>
#include <vector>

Surface::Surface(int width, int height) : width_(width), height_(height) {}

Surface::Surface(const Surface& other) : width_(other.width_), height_(other.height_), written_(other.written_) {
  if (written_) std::memcpy(pixels_, other.pixels_, sizeof(std::uint32_t) * width_ * height_);
}

Surface& Surface::operator=(const Surface& other) {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  written_ = other.written_;
  // An unwritten source leaves old pixels here, but with written_ false they are not read, and the
  // next write whitens them.
  if (written_) std::memcpy(pixels_, other.pixels_, sizeof(std::uint32_t) * width_ * height_);
  return *this;
}

const std::uint32_t* Surface::White() {
  static const std::vector<std::uint32_t> white(kMaxSurfaceWidth * kMaxSurfaceHeight, 0xFFFFFFFFu);
  return white.data();
}

void Surface::StartWriting() {
  std::fill(pixels_, pixels_ + width_ * height_, 0xFFFFFFFFu);
  written_ = true;
}

void Surface::DrawPicture(const Picture& picture, int dx, int dy) {
  const int x0 = std::max(0, dx);
  const int y0 = std::max(0, dy);
  const int x1 = std::min(width_, dx + picture.width);
  const int y1 = std::min(height_, dy + picture.height);
  // Taken before the overlap test, so even a draw that misses entirely marks the surface written.
  std::uint32_t* pixels = MutableBits();
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    // With dx = -3, x0 is 0 and reading starts at picture column 3.
    const std::uint32_t* from = picture.Row(y - dy) + (x0 - dx);
    std::uint32_t* to = pixels + y * width_ + x0;
    for (int x = 0; x < x1 - x0; ++x) to[x] = 0xFF000000u | from[x];
  }
}

void Surface::CopyFrom(const Surface& other) {
  if (other.width_ != width_ || other.height_ != height_) return;
  std::memcpy(pixels_, other.Bits(), sizeof(std::uint32_t) * width_ * height_);
  written_ = true;
}

void Surface::PaintBox(int x0, int y0, Colour colour) {
  for (int i = 0; i < 8; ++i) {
    WritePixel(x0 + i, y0, colour);
    WritePixel(x0 + i, y0 + 7, colour);
  }
  // Rows 1 to 6 only, since the corners are already painted.
  for (int i = 1; i < 7; ++i) {
    WritePixel(x0, y0 + i, colour);
    WritePixel(x0 + 7, y0 + i, colour);
  }
}
