// The AVX2 version of the cluster kernels; only this file of them is compiled for AVX2.
#include <immintrin.h>

#include "ClusterLanes.h"

namespace {

std::uint32_t MedianCost(const std::uint16_t* a, const std::uint16_t* b, std::uint32_t total) {
  // total may exceed 32767; the cast keeps its 16 bits, and the minimum below reads the lanes as
  // unsigned.
  const __m256i all = _mm256_set1_epi16(static_cast<short>(total));
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i sum = _mm256_setzero_si256();
  for (int k = 0; k < kClusterCounts; k += 16) {
    const __m256i below = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k)));
    // Each minimum is at most 32767: the signed multiply-add by 1 widens them safely.
    const __m256i least = _mm256_min_epu16(below, _mm256_sub_epi16(all, below));
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(least, ones));
  }
  // Eight sums fold to four, two and one: 0x4E swaps the 64-bit halves, 0xB1 the neighbours inside
  // each.
  __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1))));
}

// Eight lanes, as the SSE2 version's four (values below 2^31: signed compares serve).
LeastTwo LeastTwoOf(const std::uint32_t* values, int count) {
  // Every allowed value is below kNoSad, so a lane's first value always replaces it, and a lane
  // that saw only one value still has kNoSad as its next.
  __m256i least = _mm256_set1_epi32(static_cast<int>(kNoSad)), next = least, at = _mm256_setzero_si256();
  __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i step = _mm256_set1_epi32(8);
  int k = 0;
  for (; k + 8 <= count; k += 8, index = _mm256_add_epi32(index, step)) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + k));
    // Strictly greater, so an equal later value leaves the earlier index in place.
    const __m256i lower = _mm256_cmpgt_epi32(least, v);
    // This must come before least changes, as it needs the old one. With least 5 and next 9, a
    // value of 3 makes next 5, and a value of 7 makes it 7.
    next = _mm256_min_epi32(next, _mm256_max_epi32(least, v));
    least = _mm256_min_epi32(least, v);
    at = _mm256_blendv_epi8(at, index, lower);
  }
  alignas(32) std::uint32_t l[8], n[8], a[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(l), least);
  _mm256_store_si256(reinterpret_cast<__m256i*>(n), next);
  _mm256_store_si256(reinterpret_cast<__m256i*>(a), at);
  // With count below 8 the loop never ran: k is 0 and FoldLanes scans all the values itself.
  return FoldLanes(l, n, a, 8, values, k, count);
}

}  // namespace

extern const ClusterKernels kAvx2ClusterKernels;
constinit const ClusterKernels kAvx2ClusterKernels = {"avx2", MedianCost, LeastTwoOf};
