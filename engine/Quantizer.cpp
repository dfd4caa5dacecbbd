#include "Quantizer.h"

#include <cstring>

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
    // Computed into a local row first: byte stores into the workspace could alias the
    // source words and would keep the compiler from vectorising.
    std::uint8_t grey[kViewWidth];
    for (int x = 0; x < kViewWidth; ++x) {
      const unsigned r = (row[x] >> 16) & 0xFF;
      const unsigned g = (row[x] >> 8) & 0xFF;
      const unsigned b = row[x] & 0xFF;
      grey[x] = static_cast<std::uint8_t>((((r + g) >> 1) + b) >> 1);
    }
    std::memcpy(ws.LumaBuffer[y], grey, kViewWidth);
  }
  host.SetProgress(0);
}

void QuantizePreview(Workspace& ws, DitherMode mode, bool additive) {
  // The average of each pair and its level are computed in one pass; the LevelMap ends
  // holding the levels either way.
  std::uint32_t* view = ws.PreviewView.MutableBits();
  for (int y = 0; y < kViewHeight; ++y) {
    int add[4] = {0, 0, 0, 0};
    int subtract[4] = {0, 0, 0, 0};
    if (mode == DitherMode::Ordered)
      for (int k = 0; k < 4; ++k) (additive ? add : subtract)[k] = 4 * kOrderedDitherMatrix[k][y % 4];
    std::uint8_t luma[kViewWidth];
    std::memcpy(luma, ws.LumaBuffer[y], kViewWidth);
    std::uint8_t levels[kFatWidth];
    for (int j = 0; j < kFatWidth; j += 4) {
      for (int k = 0; k < 4; ++k) {
        const int average = (luma[2 * (j + k)] + luma[2 * (j + k) + 1]) >> 1;
        int d = average + add[k] - subtract[k];
        d = d < 0 ? 0 : (d > 255 ? 255 : d);
        levels[j + k] = static_cast<std::uint8_t>(d >> 6);  // 0..63, 64..127, 128..191, 192..255
      }
    }
    std::memcpy(ws.LevelMap[y], levels, kFatWidth);
    // Both view pixels of a fat pixel in one 64-bit store.
    std::uint64_t pair[4];
    for (int k = 0; k < 4; ++k) pair[k] = (0xFF000000u | kLevelPalette[k]) * 0x100000001ull;
    std::uint32_t* line = view + y * kViewWidth;
    for (int j = 0; j < kFatWidth; ++j) std::memcpy(line + 2 * j, &pair[levels[j]], 8);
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
