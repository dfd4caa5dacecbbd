/*
 * Encodes screens as a GIF in memory through giflib, which hands its output to AppendBytes to be
 * added to a vector. EncodeScreensGif writes in the order the format demands: version and screen
 * description with the shared colours, the loop block, then for each screen its timing, its image
 * description and its pixel lines. Writer holds the giflib handle and turns error codes into
 * Failure.
 */
#include "GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <string>

#include "Cell.h"
#include "Failure.h"

namespace {

// Returning the full length tells giflib that the write succeeded.
int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::vector<std::uint8_t>*>(gif->UserData)->insert(
      static_cast<std::vector<std::uint8_t>*>(gif->UserData)->end(), data, data + length);
  return length;
}

// Owns the handle on both ways out: Close reports a failed finish, while the destructor serves an
// exception already under way and drops the error, since it must not throw.
class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) {
    int error = 0;
    gif_ = EGifOpen(&out, AppendBytes, &error);
    if (!gif_) Fail(error);
  }
  ~Writer() {
    if (gif_) {
      int ignored = 0;
      EGifCloseFile(gif_, &ignored);
    }
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  GifFileType* operator->() const { return gif_; }
  GifFileType* get() const { return gif_; }
  void Check(int result) const {
    if (result == GIF_ERROR) Fail(gif_->Error);
  }
  void Close() {
    int error = 0;
    GifFileType* gif = gif_;
    // Cleared before closing, so that the destructor does not close the handle again when Fail
    // throws.
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) Fail(error);
  }

 private:
  [[noreturn]] static void Fail(int error) {
    const char* text = GifErrorString(error);
    throw Failure(std::string("GIF error: ") + (text ? text : "cannot write the animation"));
  }
  GifFileType* gif_ = nullptr;
};

}  // namespace

std::vector<std::uint8_t> EncodeScreensGif(const Workspace& ws, const std::vector<int>& screens, int delayMs) {
  std::vector<std::uint8_t> out;
  // Declared after out, so it is destroyed first: closing can still append bytes to the vector.
  Writer gif(out);
  // Has to precede EGifPutScreenDesc, which writes the version.
  EGifSetGifVersion(gif.get(), true);  // graphic controls need GIF89a
  GifColorType greys[4];
  // Entry i is the grey of level i, so a cell's level serves directly as its colour index. The
  // casts keep the low 8 bits of each shift.
  for (int level = 0; level < 4; ++level)
    greys[level] = {static_cast<GifByteType>(kLevelPalette[level] >> 16), static_cast<GifByteType>(kLevelPalette[level] >> 8),
                    static_cast<GifByteType>(kLevelPalette[level])};
  ColorMapObject* map = GifMakeMapObject(4, greys);
  if (!map) throw Failure("GIF error: out of memory");
  const int described = EGifPutScreenDesc(gif.get(), kViewWidth, kViewHeight, 2, 0, map);
  // giflib keeps its own copy, and freeing before the check avoids a leak when the check throws.
  GifFreeMapObject(map);
  gif.Check(described);
  // Loops for ever: the application block that players read for the repeat count (0).
  static const GifByteType kLoopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoopForever[] = {1, 0, 0};
  gif.Check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE));
  gif.Check(EGifPutExtensionBlock(gif.get(), sizeof kLoopName, kLoopName));
  gif.Check(EGifPutExtensionBlock(gif.get(), sizeof kLoopForever, kLoopForever));
  gif.Check(EGifPutExtensionTrailer(gif.get()));

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  // Rounds to hundredths: 14 ms gives 1, 15 ms gives 2 and 100 ms gives 10. The clamp keeps a tiny
  // delay from becoming 0.
  control.DelayTime = std::clamp((delayMs + 5) / 10, 1, 65535);
  GifByteType extension[4];
  const int length = static_cast<int>(EGifGCBToExtension(&control, extension));
  GifPixelType line[kViewWidth];
  for (const int screen : screens) {
    // A graphic control applies to the image after it, so each frame needs its own.
    gif.Check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, length, extension));
    gif.Check(EGifPutImageDesc(gif.get(), 0, 0, kViewWidth, kViewHeight, false, nullptr));
    const std::uint8_t* cells = ws.ScreenBank + kScreenStride * ClampScreenNumber(screen);
    for (int y = 0; y < kViewHeight; ++y) {
      for (int column = 0; column < kColumns; ++column) {
        // For y = 13 and column 5 this takes cell 40 x 1 + 5 = 45, and the loop below reads its
        // row 5, pixels 20 to 23, into line[40] to line[47], each twice.
        const Cell cell = SlotCell(ws.Codebook, cells[kColumns * (y / kCellHeight) + column]);
        for (int k = 0; k < kCellWidth; ++k)
          line[kCellViewWidth * column + 2 * k] = line[kCellViewWidth * column + 2 * k + 1] =
              cell[kCellWidth * (y % kCellHeight) + k] & 3;
      }
      gif.Check(EGifPutLine(gif.get(), line, kViewWidth));
    }
  }
  // Closed here rather than by the destructor, so that a failure to finish the file is raised and
  // out is complete when returned.
  gif.Close();
  return out;
}
