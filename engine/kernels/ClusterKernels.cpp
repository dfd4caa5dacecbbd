#include "ClusterKernels.h"

#include <algorithm>

#include "ClusterLanes.h"
#include "Kernels.h"

#if defined(VORN_KERNELS_X86)
#include <emmintrin.h>
extern const ClusterKernels kAvx2ClusterKernels;
#endif

void ScanOn(LeastTwo& two, const std::uint32_t* values, int from, int count) {
  for (int k = from; k < count; ++k) {
    if (values[k] < two.least) {
      two.next = two.least;
      two.least = values[k];
      two.index = k;
    } else if (values[k] < two.next) {
      two.next = values[k];
    }
  }
}

LeastTwo FoldLanes(const std::uint32_t* least, const std::uint32_t* next, const std::uint32_t* at, int lanes,
                   const std::uint32_t* values, int done, int count) {
  // The least over the lanes, the lowest index on ties; the next is the least of that lane's
  // next and every other lane's least.
  int best = 0;
  for (int j = 1; j < lanes; ++j)
    if (least[j] < least[best] || (least[j] == least[best] && at[j] < at[best])) best = j;
  LeastTwo two{static_cast<int>(at[best]), least[best], next[best]};
  for (int j = 0; j < lanes; ++j)
    if (j != best) two.next = std::min(two.next, least[j]);
  ScanOn(two, values, done, count);
  return two;
}

namespace {

std::uint32_t MedianCostPlain(const std::uint16_t* a, const std::uint16_t* b, std::uint32_t total) {
  std::uint32_t sum = 0;
  for (int i = 0; i < kClusterCounts; ++i) {
    const std::uint32_t below = a[i] + b[i];
    sum += std::min(below, total - below);
  }
  return sum;
}

LeastTwo LeastTwoPlain(const std::uint32_t* values, int count) {
  LeastTwo two{0, kNoSad, kNoSad};
  ScanOn(two, values, 0, count);
  return two;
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
// Four lanes, each keeping its least, the least after it and where the least was; values stay
// below 2^31, so signed compares serve. The lanes are then folded, the rest done plainly.
LeastTwo LeastTwoSse2(const std::uint32_t* values, int count) {
  __m128i least = _mm_set1_epi32(static_cast<int>(kNoSad)), next = least, at = _mm_setzero_si128();
  __m128i index = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i step = _mm_set1_epi32(4);
  int k = 0;
  for (; k + 4 <= count; k += 4, index = _mm_add_epi32(index, step)) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k));
    const __m128i lower = _mm_cmpgt_epi32(least, v);  // v < least
    // next = min(next, max(least, v))
    const __m128i high = _mm_or_si128(_mm_and_si128(lower, least), _mm_andnot_si128(lower, v));
    const __m128i keep = _mm_cmpgt_epi32(next, high);
    next = _mm_or_si128(_mm_and_si128(keep, high), _mm_andnot_si128(keep, next));
    least = _mm_or_si128(_mm_and_si128(lower, v), _mm_andnot_si128(lower, least));
    at = _mm_or_si128(_mm_and_si128(lower, index), _mm_andnot_si128(lower, at));
  }
  alignas(16) std::uint32_t l[4], n[4], a[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), least);
  _mm_store_si128(reinterpret_cast<__m128i*>(n), next);
  _mm_store_si128(reinterpret_cast<__m128i*>(a), at);
  return FoldLanes(l, n, a, 4, values, k, count);
}
#endif

constexpr ClusterKernels kPlainClusterKernels = {"plain", MedianCostPlain, LeastTwoPlain};
#if defined(VORN_KERNELS_X86)
constexpr ClusterKernels kSse2ClusterKernels = {"sse2", MedianCostSse2, LeastTwoSse2};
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
