// SSE2 versions: four cells or sixteen pixels at a time; the remainder goes to the plain set.
#include <emmintrin.h>

#include "CellSearches.h"

namespace {

constexpr int kCellBytes = 32;

// Holds one cell, loaded once, and measures it against four others per call.
struct Lanes {
  using Vector = std::int32_t __attribute__((vector_size(16)));
  static constexpr int kWidth = 4;
  __m128i lo, hi;
  explicit Lanes(const std::uint8_t* cell)
      : lo(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell))),
        hi(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 16))) {}
  // The two halves' sums, in the low 32 bits of each 64-bit lane.
  __m128i Halves(const std::uint8_t* other) const {
    // _mm_sad_epu8 sums bytes 0..7 and 8..15 separately, so each 64-bit lane ends with the
    // differences of 16 of the cell's 32 bytes, at most 4080.
    return _mm_add_epi64(_mm_sad_epu8(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(other))),
                         _mm_sad_epu8(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + 16))));
  }
  Vector Sads(const std::uint8_t* cells) const {
    // Such small sums leave the upper 32 bits free, so the second cell's are shifted into them.
    // t01 then reads cell 0, cell 1, cell 0, cell 1, each a half sum.
    const __m128i t01 = _mm_or_si128(Halves(cells), _mm_slli_epi64(Halves(cells + kCellBytes), 32));
    const __m128i t23 =
        _mm_or_si128(Halves(cells + 2 * kCellBytes), _mm_slli_epi64(Halves(cells + 3 * kCellBytes), 32));
    // The low unpack gathers one half sum of cells 0 to 3 and the high unpack the other, so the
    // addition leaves cell i's full SAD in lane i.
    return reinterpret_cast<Vector>(_mm_add_epi32(_mm_unpacklo_epi64(t01, t23), _mm_unpackhi_epi64(t01, t23)));
  }
  // Collects the sign bits, which is enough because a compare mask is all ones or zero in each
  // lane.
  static unsigned Bits(Vector mask) { return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(mask))); }
};

// (((R + G) >> 1) + B) >> 1 equals (R + G + 2B) >> 2 for all bytes.
void CaptureGrey(const std::uint32_t* pixels, int count, std::uint8_t* grey) {
  const __m128i bytes02 = _mm_set1_epi32(0x00FF00FF);
  const __m128i blueRed = _mm_set1_epi32(0x00010002);    // B x 2 + R
  const __m128i greenOnly = _mm_set1_epi32(0x00000001);  // G (alpha x 0)
  auto four = [&](const std::uint32_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The mask leaves B and R as 16-bit values in each pixel, and the multiply-add joins them into
    // 2B + R, at most 765.
    const __m128i br = _mm_madd_epi16(_mm_and_si128(v, bytes02), blueRed);
    // After the shift the same mask leaves G and alpha, and the zero weight drops alpha.
    const __m128i g = _mm_madd_epi16(_mm_and_si128(_mm_srli_epi32(v, 8), bytes02), greenOnly);
    return _mm_srli_epi32(_mm_add_epi32(br, g), 2);
  };
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    // Each grey is at most 1020 >> 2 = 255, so neither saturating pack alters a value, and both
    // keep pixel order.
    const __m128i a = _mm_packs_epi32(four(pixels + x), four(pixels + x + 4));
    const __m128i b = _mm_packs_epi32(four(pixels + x + 8), four(pixels + x + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(grey + x), _mm_packus_epi16(a, b));
  }
  kPlainKernels.captureGrey(pixels + x, count - x, grey + x);
}

void QuantizePairs(const std::uint8_t* grey, int count, const int* offsets, std::uint8_t* levels) {
  // Lane k serves outputs whose j % 8 is k, since each call of eight starts at a multiple of 8.
  const __m128i offset =
      _mm_setr_epi16(static_cast<short>(offsets[0]), static_cast<short>(offsets[1]), static_cast<short>(offsets[2]),
                     static_cast<short>(offsets[3]), static_cast<short>(offsets[4]), static_cast<short>(offsets[5]),
                     static_cast<short>(offsets[6]), static_cast<short>(offsets[7]));
  const __m128i evenMask = _mm_set1_epi16(0xFF);
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi16(255);
  auto eight = [&](const std::uint8_t* p) {  // 16 grey values -> 8 levels in 16-bit lanes
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The mask takes the first grey of each pair and the shift the second; their sum, at most 510,
    // fits the 16-bit lane.
    const __m128i average = _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(v, evenMask), _mm_srli_epi16(v, 8)), 1);
    // The sum lies in -255..510, so signed 16-bit compares clamp it correctly.
    const __m128i d = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(average, offset), zero), top);
    return _mm_srli_epi16(d, 6);
  };
  int j = 0;
  for (; j + 16 <= count; j += 16) {
    const __m128i packed = _mm_packus_epi16(eight(grey + 2 * j), eight(grey + 2 * j + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + j), packed);
  }
  kPlainKernels.quantizePairs(grey + 2 * j, count - j, offsets, levels + j);  // j is a multiple of 8
}

// Four table lookups a step gain nothing over the plain loop without a byte shuffle.
void PaintLevelPairs(const std::uint8_t* levels, int count, const std::uint64_t* pairs, std::uint32_t* pixels) {
  kPlainKernels.paintLevelPairs(levels, count, pairs, pixels);
}

}  // namespace

constinit const KernelSet kSse2Kernels = cell_searches::KernelSetOf<Lanes>(
    "sse2", cell_searches::FindNearestCells<Lanes>, CaptureGrey, QuantizePairs, PaintLevelPairs);
