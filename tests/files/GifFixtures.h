#pragma once
// GIF files the tests make for themselves with giflib's writer: a logical screen with an
// optional global colour table, then frames, each with its own graphic control and an
// optional local table.
#include <gif_lib.h>

#include <cstdint>
#include <vector>

struct GifFrameShape {
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<std::uint8_t> indices;  // width * height, rows top to bottom
  std::vector<GifColorType> localColours;  // none: the global table
  int transparent = NO_TRANSPARENT_COLOR;
  int disposal = DISPOSAL_UNSPECIFIED;
  int delayHundredths = 10;
  bool interlaced = false;
};

struct GifShape {
  int width = 1, height = 1;
  std::vector<GifColorType> globalColours;  // a power of two in size (2..256), or none
  std::vector<GifFrameShape> frames;
};

inline int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Empty when giflib refuses the shape.
inline std::vector<std::uint8_t> EncodeGif(const GifShape& shape) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
  if (!gif) return {};
  auto mapOf = [](const std::vector<GifColorType>& colours) -> ColorMapObject* {
    return colours.empty() ? nullptr : GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  };
  ColorMapObject* global = mapOf(shape.globalColours);
  bool ok = EGifPutScreenDesc(gif, shape.width, shape.height, 8, 0, global) != GIF_ERROR;
  GifFreeMapObject(global);
  for (const GifFrameShape& f : shape.frames) {
    if (!ok) break;
    GraphicsControlBlock control{};
    control.DisposalMode = f.disposal;
    control.DelayTime = f.delayHundredths;
    control.TransparentColor = f.transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_ERROR;
    ColorMapObject* local = mapOf(f.localColours);
    // giflib keeps its own copy of a frame's local table and drops it unfreed when the next
    // frame has none: freed here first.
    if (gif->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local) != GIF_ERROR;
    GifFreeMapObject(local);
    // An interlaced frame is written in its pass order: rows 0, 8, ... then 4, 12, ... then 2, 6, ... then odd.
    std::vector<int> rows;
    if (f.interlaced) {
      for (int start : {0, 4, 2, 1})
        for (int y = start; y < f.height; y += start == 0 || start == 4 ? 8 : start == 2 ? 4 : 2) rows.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) rows.push_back(y);
    }
    for (int y : rows) {
      std::vector<GifPixelType> line(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
      ok = ok && EGifPutLine(gif, line.data(), f.width) != GIF_ERROR;
    }
  }
  if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  return ok ? out : std::vector<std::uint8_t>{};
}
