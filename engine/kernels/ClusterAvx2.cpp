// The AVX2 version of the cluster kernels; only this file of them is compiled for AVX2.
#include <immintrin.h>

#include "ClusterKernels.h"

namespace {

std::uint32_t MedianCost(const std::uint16_t* a, const std::uint16_t* b, std::uint32_t total) {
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
  __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1))));
}

}  // namespace

extern const ClusterKernels kAvx2ClusterKernels;
constinit const ClusterKernels kAvx2ClusterKernels = {"avx2", MedianCost};
