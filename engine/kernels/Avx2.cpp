// AVX2 versions: eight cells or 32 pixels at a time; the remainder goes to the plain set.
// Only this file is compiled for AVX2, and it defines nothing outside its own namespace
// but the set itself, so no AVX2 instruction reaches code a processor without it runs.
#include <immintrin.h>

#include <cstring>

#include "CellSearches.h"

namespace {

constexpr int kCellBytes = 32;
constexpr int kMaxSad = 32 * 255;

struct Lanes {
  using Vector = std::int32_t __attribute__((vector_size(32)));
  static constexpr int kWidth = 8;
  __m256i levels;
  explicit Lanes(const std::uint8_t* cell) : levels(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell))) {}
  // The four quarters' sums, in the low 32 bits of each 64-bit lane.
  __m256i Quarters(const std::uint8_t* other) const {
    return _mm256_sad_epu8(levels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(other)));
  }
  // Four cells' SADs, split in two: the first two quarters in the low half, the others in the high.
  __m256i FourHalfSads(const std::uint8_t* cells) const {
    const __m256i t01 = _mm256_or_si256(Quarters(cells), _mm256_slli_epi64(Quarters(cells + kCellBytes), 32));
    const __m256i t23 =
        _mm256_or_si256(Quarters(cells + 2 * kCellBytes), _mm256_slli_epi64(Quarters(cells + 3 * kCellBytes), 32));
    return _mm256_add_epi32(_mm256_unpacklo_epi64(t01, t23), _mm256_unpackhi_epi64(t01, t23));
  }
  Vector Sads(const std::uint8_t* cells) const {
    const __m256i a = FourHalfSads(cells);
    const __m256i b = FourHalfSads(cells + 4 * kCellBytes);
    return reinterpret_cast<Vector>(
        _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31)));
  }
  static unsigned Bits(Vector mask) {
    return static_cast<unsigned>(_mm256_movemask_ps(reinterpret_cast<__m256>(mask)));
  }
};

// The batch search weaves the cells so that one _mm256_sad_epu8 compares a quarter of the
// probe with the same quarter of four cells, each sum in its own 64-bit lane: a cell's SAD is
// then four plain additions, with no shuffling across lanes.
constexpr int kWovenCells = 256;  // cells woven at a time

// Groups of four cells; group g's vector k holds quarter k of its cells 4g .. 4g + 3.
void WeaveCells(const std::uint8_t* cells, int count, std::uint8_t* woven) {
  for (int c = 0; c < count; ++c)
    for (int k = 0; k < 4; ++k) std::memcpy(woven + 128 * (c / 4) + 32 * k + 8 * (c % 4), cells + 32 * c + 8 * k, 8);
}

// The nearest of count (a multiple of 8) woven cells: lowest SAD, then lowest index.
CellMatch FindNearestWoven(const std::uint8_t* probe, const std::uint8_t* woven, int count) {
  __m256i quarter[4];
  for (int k = 0; k < 4; ++k) {
    long long q;
    std::memcpy(&q, probe + 8 * k, 8);
    quarter[k] = _mm256_set1_epi64x(q);
  }
  auto four = [&](const std::uint8_t* group) {
    __m256i sum = _mm256_sad_epu8(quarter[0], _mm256_load_si256(reinterpret_cast<const __m256i*>(group)));
    for (int k = 1; k < 4; ++k)
      sum = _mm256_add_epi64(
          sum, _mm256_sad_epu8(quarter[k], _mm256_load_si256(reinterpret_cast<const __m256i*>(group + 32 * k))));
    return sum;
  };
  // Lanes hold cells 0, 4, 1, 5, 2, 6, 3, 7 of each eight.
  __m256i best = _mm256_set1_epi32(kMaxSad + 1);
  __m256i bestIndex = _mm256_setzero_si256();
  __m256i index = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int i = 0; i < count; i += 8) {
    const __m256i sads = _mm256_or_si256(four(woven + 32 * i), _mm256_slli_epi64(four(woven + 32 * i + 128), 32));
    bestIndex = _mm256_blendv_epi8(bestIndex, index, _mm256_cmpgt_epi32(best, sads));
    best = _mm256_min_epi32(best, sads);
    index = _mm256_add_epi32(index, _mm256_set1_epi32(8));
  }
  alignas(32) std::int32_t sad[8], at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(sad), best);
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), bestIndex);
  CellMatch match{count, 0xFFFFFFFFu};
  for (int k = 0; k < 8 && count > 0; ++k)
    if (static_cast<std::uint32_t>(sad[k]) < match.sad ||
        (static_cast<std::uint32_t>(sad[k]) == match.sad && at[k] < match.index))
      match = {at[k], static_cast<std::uint32_t>(sad[k])};
  return match;
}

void FindNearestCells(const std::uint8_t* probes, int probeCount, const std::uint8_t* cells, int count,
                      CellMatch* matches) {
  for (int p = 0; p < probeCount; ++p) matches[p] = {count, 0xFFFFFFFFu};
  alignas(32) std::uint8_t woven[kWovenCells * kCellBytes];
  // Chunk by chunk, in rising index order, so a later chunk takes over only on a lower SAD.
  for (int first = 0; first < count; first += kWovenCells) {
    const int n = count - first < kWovenCells ? count - first : kWovenCells;
    const int grouped = n / 8 * 8;
    WeaveCells(cells + kCellBytes * first, grouped, woven);
    for (int p = 0; p < probeCount; ++p) {
      const std::uint8_t* probe = probes + kCellBytes * p;
      CellMatch& match = matches[p];
      const CellMatch inWoven = FindNearestWoven(probe, woven, grouped);
      if (grouped > 0 && inWoven.sad < match.sad) match = {first + inWoven.index, inWoven.sad};
      const CellMatch rest = kPlainKernels.findNearestCell(probe, cells + kCellBytes * (first + grouped), n - grouped);
      if (rest.index < n - grouped && rest.sad < match.sad) match = {first + grouped + rest.index, rest.sad};
    }
  }
}

// (((R + G) >> 1) + B) >> 1 equals (R + G + 2B) >> 2 for all bytes: one weighted byte sum a pixel.
void CaptureGrey(const std::uint32_t* pixels, int count, std::uint8_t* grey) {
  const __m256i weights = _mm256_set1_epi32(0x00010102);  // B x 2, G x 1, R x 1, A x 0
  const __m256i ones = _mm256_set1_epi16(1);
  auto eight = [&](const std::uint32_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones), 2);
  };
  // The packs work within 128-bit halves; the permute puts the four-byte groups back in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m256i low = _mm256_packs_epi32(eight(pixels + x), eight(pixels + x + 8));
    const __m256i high = _mm256_packs_epi32(eight(pixels + x + 16), eight(pixels + x + 24));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(grey + x), bytes);
  }
  kPlainKernels.captureGrey(pixels + x, count - x, grey + x);
}

void QuantizePairs(const std::uint8_t* grey, int count, const int* offsets, std::uint8_t* levels) {
  const __m256i offset =
      _mm256_setr_epi16(static_cast<short>(offsets[0]), static_cast<short>(offsets[1]), static_cast<short>(offsets[2]),
                        static_cast<short>(offsets[3]), static_cast<short>(offsets[4]), static_cast<short>(offsets[5]),
                        static_cast<short>(offsets[6]), static_cast<short>(offsets[7]), static_cast<short>(offsets[0]),
                        static_cast<short>(offsets[1]), static_cast<short>(offsets[2]), static_cast<short>(offsets[3]),
                        static_cast<short>(offsets[4]), static_cast<short>(offsets[5]), static_cast<short>(offsets[6]),
                        static_cast<short>(offsets[7]));
  const __m256i evenMask = _mm256_set1_epi16(0xFF);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set1_epi16(255);
  auto sixteen = [&](const std::uint8_t* p) {  // 32 grey values -> 16 levels in 16-bit lanes
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i average =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_and_si256(v, evenMask), _mm256_srli_epi16(v, 8)), 1);
    const __m256i d = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(average, offset), zero), top);
    return _mm256_srli_epi16(d, 6);
  };
  int j = 0;
  for (; j + 32 <= count; j += 32) {
    const __m256i packed = _mm256_packus_epi16(sixteen(grey + 2 * j), sixteen(grey + 2 * j + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels + j), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  kPlainKernels.quantizePairs(grey + 2 * j, count - j, offsets, levels + j);  // j is a multiple of 8
}

void PaintLevelPairs(const std::uint8_t* levels, int count, const std::uint64_t* pairs, std::uint32_t* pixels) {
  // The four pairs are eight words; word 2 * level + half is the one each pixel takes.
  const __m256i table = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs));
  const __m128i three = _mm_set1_epi8(3);
  const __m128i halves = _mm_set1_epi16(0x0100);
  int j = 0;
  for (; j + 16 <= count; j += 16) {
    __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + j)), three);
    v = _mm_add_epi8(v, v);
    const __m128i words[2] = {_mm_or_si128(_mm_unpacklo_epi8(v, v), halves),
                              _mm_or_si128(_mm_unpackhi_epi8(v, v), halves)};
    __m256i* out = reinterpret_cast<__m256i*>(pixels + 2 * j);
    for (int k = 0; k < 2; ++k) {
      _mm256_storeu_si256(out + 2 * k, _mm256_permutevar8x32_epi32(table, _mm256_cvtepu8_epi32(words[k])));
      _mm256_storeu_si256(out + 2 * k + 1,
                          _mm256_permutevar8x32_epi32(table, _mm256_cvtepu8_epi32(_mm_srli_si128(words[k], 8))));
    }
  }
  kPlainKernels.paintLevelPairs(levels + j, count - j, pairs, pixels + 2 * j);
}

}  // namespace

constinit const KernelSet kAvx2Kernels =
    cell_searches::KernelSetOf<Lanes>("avx2", FindNearestCells, CaptureGrey, QuantizePairs, PaintLevelPairs);
