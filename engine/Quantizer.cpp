#include "Quantizer.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void RewriteGridPixel(Surface& view, int x, int y) { view.WritePixel(x, y, GridColour(view.ReadPixel(x, y))); }

// One row of grey values: (((R + G) >> 1) + B) >> 1 of each 0xFFRRGGBB word.
void CaptureRow(const std::uint32_t* row, std::uint8_t* grey) {
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi32(0xFF);
  auto four = [&](const std::uint32_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 16), low);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 8), low);
    const __m128i b = _mm_and_si128(v, low);
    return _mm_srli_epi32(_mm_add_epi32(_mm_srli_epi32(_mm_add_epi32(r, g), 1), b), 1);
  };
  for (int x = 0; x < kViewWidth; x += 16) {
    const __m128i a = _mm_packs_epi32(four(row + x), four(row + x + 4));
    const __m128i b = _mm_packs_epi32(four(row + x + 8), four(row + x + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(grey + x), _mm_packus_epi16(a, b));
  }
#else
  for (int x = 0; x < kViewWidth; ++x) {
    const unsigned r = (row[x] >> 16) & 0xFF;
    const unsigned g = (row[x] >> 8) & 0xFF;
    const unsigned b = row[x] & 0xFF;
    grey[x] = static_cast<std::uint8_t>((((r + g) >> 1) + b) >> 1);
  }
#endif
}

// One row of levels from its grey values: the truncated average of each pair, moved by
// the row's dither offsets (add or subtract, per fat column mod 4) and clamped to 0..255.
void LevelRow(const std::uint8_t* luma, const int (&add)[4], const int (&subtract)[4], std::uint8_t* levels) {
#if defined(__SSE2__)
  const __m128i offset =
      _mm_setr_epi16(static_cast<short>(add[0] - subtract[0]), static_cast<short>(add[1] - subtract[1]),
                     static_cast<short>(add[2] - subtract[2]), static_cast<short>(add[3] - subtract[3]),
                     static_cast<short>(add[0] - subtract[0]), static_cast<short>(add[1] - subtract[1]),
                     static_cast<short>(add[2] - subtract[2]), static_cast<short>(add[3] - subtract[3]));
  const __m128i evenMask = _mm_set1_epi16(0xFF);
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi16(255);
  auto eight = [&](const std::uint8_t* p) {  // 16 grey values -> 8 levels in 16-bit lanes
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i average = _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(v, evenMask), _mm_srli_epi16(v, 8)), 1);
    const __m128i d = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(average, offset), zero), top);
    return _mm_srli_epi16(d, 6);
  };
  for (int j = 0; j < kFatWidth; j += 16) {
    const __m128i packed = _mm_packus_epi16(eight(luma + 2 * j), eight(luma + 2 * j + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + j), packed);
  }
#else
  for (int j = 0; j < kFatWidth; ++j) {
    const int average = (luma[2 * j] + luma[2 * j + 1]) >> 1;
    int d = average + add[j & 3] - subtract[j & 3];
    d = d < 0 ? 0 : (d > 255 ? 255 : d);
    levels[j] = static_cast<std::uint8_t>(d >> 6);  // 0..63, 64..127, 128..191, 192..255
  }
#endif
}

}  // namespace

void CaptureLuma(Workspace& ws, EngineHost& host) {
  for (int y = 0; y < kViewHeight; ++y) {
    host.SetProgress(y);
    CaptureRow(ws.SourceView.Bits() + y * kViewWidth, ws.LumaBuffer[y]);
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
    std::uint8_t levels[kFatWidth];
    LevelRow(ws.LumaBuffer[y], add, subtract, levels);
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
