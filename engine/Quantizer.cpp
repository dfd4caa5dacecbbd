#include "Quantizer.h"

namespace {

// Indexed [fat column mod 4][picture row mod 4]; entries run 1..16.
constexpr int kOrderedDitherMatrix[4][4] = {
    {1, 9, 3, 11},
    {13, 5, 15, 7},
    {4, 12, 2, 10},
    {16, 8, 14, 6},
};

Colour GridColour(Colour colour) {
  const Colour r = (colour >> 16) & 0xFF;
  switch (r) {
    case 0x00: return 0x959595;
    case 0x44: return 0x6C6C6C;
    case 0x6C: return 0x444444;
    case 0x95: return 0x000000;
    default: return r << 16;
  }
}

void RewriteGridPixel(Surface& view, int x, int y) {
  view.WritePixel(x, y, GridColour(view.ReadPixel(x, y)));
}

}  // namespace

void CaptureLuma(Workspace& ws, EngineHost& host) {
  for (int y = 0; y < kViewHeight; ++y) {
    host.SetProgress(y);
    const std::uint32_t* row = ws.SourceView.Bits() + y * kViewWidth;
    for (int x = 0; x < kViewWidth; ++x) {
      const unsigned r = (row[x] >> 16) & 0xFF;
      const unsigned g = (row[x] >> 8) & 0xFF;
      const unsigned b = row[x] & 0xFF;
      ws.LumaBuffer[y][x] = static_cast<std::uint8_t>((((r + g) >> 1) + b) >> 1);
    }
  }
  host.SetProgress(0);
}

void QuantizePreview(Workspace& ws, DitherMode mode, bool additive) {
  for (int y = 0; y < kViewHeight; ++y)
    for (int j = 0; j < kFatWidth; ++j)
      ws.LevelMap[y][j] = static_cast<std::uint8_t>((ws.LumaBuffer[y][2 * j] + ws.LumaBuffer[y][2 * j + 1]) >> 1);

  std::uint32_t* view = ws.PreviewView.MutableBits();
  for (int y = 0; y < kViewHeight; ++y) {
    for (int j = 0; j < kFatWidth; ++j) {
      int d = ws.LevelMap[y][j];
      if (mode == DitherMode::Ordered) {
        const int t = 4 * kOrderedDitherMatrix[j % 4][y % 4];
        if (additive) {
          d += t;
          if (d > 255) d = 255;
        } else {
          d -= t;
          if (d < 0) d = 0;
        }
      }
      const int level = d >> 6;  // 0..63, 64..127, 128..191, 192..255
      const std::uint32_t colour = 0xFF000000u | kLevelPalette[level];
      view[y * kViewWidth + 2 * j] = colour;
      view[y * kViewWidth + 2 * j + 1] = colour;
      ws.LevelMap[y][j] = static_cast<std::uint8_t>(level);
    }
  }
}

void ApplyGridOverlay(Workspace& ws) {
  Surface& view = ws.PreviewView;
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kViewWidth; x += 8) RewriteGridPixel(view, x, y);
  for (int y = 0; y < kViewHeight; y += 8)
    for (int x = 0; x < kViewWidth; ++x)
      if (x % 8 != 0) RewriteGridPixel(view, x, y);
}
