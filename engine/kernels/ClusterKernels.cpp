#include "ClusterKernels.h"

#include <algorithm>

#include "Kernels.h"

#if defined(VORN_KERNELS_X86)
#include <emmintrin.h>
extern const ClusterKernels kAvx2ClusterKernels;
#endif

namespace {

std::uint32_t MedianCostPlain(const std::uint16_t* a, const std::uint16_t* b, std::uint32_t total) {
  std::uint32_t sum = 0;
  for (int i = 0; i < kClusterCounts; ++i) {
    const std::uint32_t below = a[i] + b[i];
    sum += std::min(below, total - below);
  }
  return sum;
}

#if defined(VORN_KERNELS_X86)
// No unsigned 16-bit minimum in SSE2: min(x, y) = x - (x - y saturated at 0). Each minimum is at
// most 32767, so the signed pairwise multiply-add by 1 widens them safely.
std::uint32_t MedianCostSse2(const std::uint16_t* a, const std::uint16_t* b, std::uint32_t total) {
  const __m128i all = _mm_set1_epi16(static_cast<short>(total));
  const __m128i ones = _mm_set1_epi16(1);
  __m128i sum = _mm_setzero_si128();
  for (int k = 0; k < kClusterCounts; k += 8) {
    const __m128i* pa = reinterpret_cast<const __m128i*>(a + k);
    const __m128i below = _mm_add_epi16(_mm_loadu_si128(pa), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
    sum = _mm_add_epi32(sum,
                        _mm_madd_epi16(_mm_sub_epi16(below, _mm_subs_epu16(below, _mm_sub_epi16(all, below))), ones));
  }
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1))));
}
#endif

constexpr ClusterKernels kPlainClusterKernels = {"plain", MedianCostPlain};
#if defined(VORN_KERNELS_X86)
constexpr ClusterKernels kSse2ClusterKernels = {"sse2", MedianCostSse2};
#endif

const ClusterKernels* const kAllClusterSets[] = {
#if defined(VORN_KERNELS_X86)
    &kAvx2ClusterKernels,
    &kSse2ClusterKernels,
#endif
    &kPlainClusterKernels,
};

}  // namespace

const ClusterKernels* ClusterKernelsNamed(std::string_view name) {
  if (KernelsNamed(name) == nullptr) return nullptr;  // this processor cannot run it
  for (const ClusterKernels* set : kAllClusterSets)
    if (name == set->name) return set;
  return nullptr;
}

const ClusterKernels& ActiveClusterKernels() {
  static const ClusterKernels& active = *ClusterKernelsNamed(ActiveKernels().name);
  return active;
}
