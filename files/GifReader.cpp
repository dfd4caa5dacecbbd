// GIF through giflib, still or animated (GIF87a and GIF89a). Each frame is composed onto a
// canvas of the file's logical screen as a viewer sees it: a frame's transparent colour
// leaves what lies under it, its own colour table (or else the global one) gives its
// colours, and before the next frame its area is left, cleared or restored as its graphic
// control says. The canvas starts in the background colour of the global table (black
// without one); an area cleared after its frame shows black, as Fit's margins do.
// Frame parts outside the logical screen are cut off; a colour index past the end of its
// table shows black. Interlaced frames are placed row by row in their pass order.
//
// Memory: the canvas (4 bytes a pixel) and, only for a frame that asks to be undone
// afterwards, a copy of the canvas under it, which must fit the 64 MB every picture is
// allowed besides its own pixels. Rows are decoded one at a time into a line buffer of the
// frame's width. At most maxFrames frames are read; the rest of the file is not.
//
// giflib reports errors by return codes, never by jumps, so nothing here crosses C frames.
#include <gif_lib.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "Decoders.h"
#include "Failure.h"
#include "PictureMemory.h"

namespace {

constexpr std::uint32_t kClear = 0xFF000000u;

struct Reading {
  ByteSource* source = nullptr;
  bool sourceFailed = false;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int length) {
  auto* reading = static_cast<Reading*>(gif->UserData);
  const std::size_t got = reading->source->Read(out, static_cast<std::size_t>(std::max(0, length)));
  if (got < static_cast<std::size_t>(std::max(0, length))) reading->sourceFailed = !reading->source->Problem().empty();
  return static_cast<int>(got);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};

// The frame's rectangle cut to the canvas.
struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool Empty() const { return right <= left || bottom <= top; }
  std::uint64_t Pixels() const { return Empty() ? 0 : std::uint64_t(right - left) * (bottom - top); }
};

class Composer {
 public:
  Composer(ByteSource& source, Reading& reading, GifFileType* gif) : source_(source), reading_(reading), gif_(gif) {}

  void Read(int maxFrames, const std::function<bool(Picture&)>& frame) {
    int frames = 0;
    GraphicsControlBlock control = NoControl();
    for (;;) {
      GifRecordType record = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &record) == GIF_ERROR) Fail();
      if (record == TERMINATE_RECORD_TYPE) break;
      if (record == EXTENSION_RECORD_TYPE) {
        ReadExtension(control);
        continue;
      }
      if (record != IMAGE_DESC_RECORD_TYPE) continue;
      if (DGifGetImageDesc(gif_) == GIF_ERROR) Fail();
      if (frames == 0) StartCanvas();
      DrawFrame(control);
      ++frames;
      // Once frame() says stop it may have taken the canvas: it is not touched again.
      if (!frame(canvas_) || frames >= maxFrames) return;
      AfterFrame(control);
      control = NoControl();
    }
    if (frames == 0) throw Failure(Named(source_.Name(), "GIF error: the file holds no picture"));
  }

 private:
  static GraphicsControlBlock NoControl() {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    return control;
  }

  [[noreturn]] void Fail() const {
    if (reading_.sourceFailed) throw Failure(source_.Problem());
    const char* text = GifErrorString(gif_->Error);
    throw Failure(Named(source_.Name(), std::string("GIF error: ") + (text ? text : "damaged file")));
  }

  void ReadExtension(GraphicsControlBlock& control) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) Fail();
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
      DGifExtensionToGCB(block[0], block + 1, &control);
    while (block != nullptr)
      if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) Fail();
  }

  void StartCanvas() {
    // A logical screen of no size takes the first frame's.
    int width = gif_->SWidth, height = gif_->SHeight;
    if (width <= 0 || height <= 0) {
      width = gif_->Image.Left + gif_->Image.Width;
      height = gif_->Image.Top + gif_->Image.Height;
    }
    if (width <= 0 || height <= 0) throw Failure(Named(source_.Name(), "GIF error: the picture has no size"));
    CheckPictureSize(source_.Name(), static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    // A stream holds at most the frames that are read, each no larger than LZW makes 12 bits a pixel.
    source_.Bound(2 * std::uint64_t(width) * height * kMaxGifFrames + (std::uint64_t{64} << 20));
    SizePicture(canvas_, width, height, source_.Name());
    // The canvas starts in the global table's background colour, as common tools compose it.
    const ColorMapObject* global = gif_->SColorMap;
    if (global != nullptr && gif_->SBackGroundColor >= 0 && gif_->SBackGroundColor < global->ColorCount) {
      const GifColorType c = global->Colors[gif_->SBackGroundColor];
      const std::uint32_t background = 0xFF000000u | std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
      std::fill(canvas_.pixels.begin(), canvas_.pixels.end(), background);
    }
  }

  Area FrameArea() const {
    const GifImageDesc& d = gif_->Image;
    Area a;
    a.left = std::clamp(d.Left, 0, canvas_.width);
    a.top = std::clamp(d.Top, 0, canvas_.height);
    a.right = std::clamp(d.Left + d.Width, 0, canvas_.width);
    a.bottom = std::clamp(d.Top + d.Height, 0, canvas_.height);
    return a;
  }

  void DrawFrame(const GraphicsControlBlock& control) {
    const GifImageDesc& d = gif_->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    if (map == nullptr) throw Failure(Named(source_.Name(), "GIF error: a frame has no colour table"));
    area_ = FrameArea();
    if (control.DisposalMode == DISPOSE_PREVIOUS) KeepUnder();
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
      const GifColorType c = i < map->ColorCount ? map->Colors[i] : GifColorType{0, 0, 0};
      colours[i] = 0xFF000000u | std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
    }
    const int transparent = control.TransparentColor;
    if (d.Width <= 0 || d.Height <= 0) return;
    line_.resize(static_cast<std::size_t>(d.Width));
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
      for (int row = d.Interlace ? kStart[pass] : 0; row < d.Height; row += d.Interlace ? kStep[pass] : 1) {
        if (DGifGetLine(gif_, line_.data(), d.Width) == GIF_ERROR) Fail();
        const int y = d.Top + row;
        if (y < area_.top || y >= area_.bottom) continue;
        std::uint32_t* out = canvas_.Row(y);
        for (int x = area_.left; x < area_.right; ++x) {
          const int index = line_[static_cast<std::size_t>(x - d.Left)];
          if (index != transparent) out[x] = colours[index];
        }
      }
  }

  void KeepUnder() {
    if (area_.Pixels() * 4 > (std::uint64_t{64} << 20))
      throw Failure(Named(source_.Name(), "GIF error: a frame to be undone is too large to keep what lies under it"));
    under_.clear();
    under_.reserve(area_.Pixels());
    for (int y = area_.top; y < area_.bottom; ++y)
      under_.insert(under_.end(), canvas_.Row(y) + area_.left, canvas_.Row(y) + area_.right);
  }

  void AfterFrame(const GraphicsControlBlock& control) {
    if (area_.Empty()) return;
    const int width = area_.right - area_.left;
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = area_.top; y < area_.bottom; ++y) std::fill(canvas_.Row(y) + area_.left, canvas_.Row(y) + area_.right, kClear);
    } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
      for (int y = area_.top; y < area_.bottom; ++y)
        std::memcpy(canvas_.Row(y) + area_.left, &under_[std::size_t(y - area_.top) * width], sizeof(std::uint32_t) * width);
    }
  }

  ByteSource& source_;
  Reading& reading_;
  GifFileType* gif_;
  Picture canvas_;
  Area area_;
  std::vector<GifPixelType> line_;
  std::vector<std::uint32_t> under_;
};

}  // namespace

void ReadGifFrames(ByteSource& source, int maxFrames, const std::function<bool(Picture&)>& frame) {
  Reading reading;
  reading.source = &source;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reading, ReadBytes, &error));
  if (!gif) {
    if (reading.sourceFailed) throw Failure(source.Problem());
    const char* text = GifErrorString(error);
    throw Failure(Named(source.Name(), std::string("GIF error: ") + (text ? text : "damaged file")));
  }
  Composer composer(source, reading, gif.get());
  composer.Read(std::max(1, maxFrames), frame);
}

Picture ReadGif(ByteSource& source) {
  Picture first;
  ReadGifFrames(source, 1, [&](Picture& frame) {
    first = std::move(frame);
    return false;
  });
  return first;
}

Picture ReadGif(const std::uint8_t* data, std::size_t size) {
  ByteSource source(data, size, "");
  return ReadGif(source);
}
