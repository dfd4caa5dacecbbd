#include "SeenKernels.h"

#include "Kernels.h"

#if defined(VORN_KERNELS_X86)
#include <emmintrin.h>
extern const SeenKernels kAvx2SeenKernels;
#endif

namespace {

void SeenCostsPlain(const std::int16_t* probe, const std::int16_t* table, const std::int32_t* bias,
                    std::int32_t* costs) {
  for (int c = 0; c < kSeenTableSlots; ++c) {
    std::int32_t dot = 0;
    for (int p = 0; p < kSeenPairs; ++p) {
      const std::int16_t* pair = table + 2 * (kSeenTableSlots * p + c);
      dot += probe[2 * p] * pair[0] + probe[2 * p + 1] * pair[1];
    }
    costs[c] = bias[c] - 2 * dot;
  }
}

#if defined(VORN_KERNELS_X86)
// Four slots at a time: the probe's pair broadcast, multiplied into each slot's pair and added.
void SeenCostsSse2(const std::int16_t* probe, const std::int16_t* table, const std::int32_t* bias,
                   std::int32_t* costs) {
  __m128i pairs[kSeenPairs];
  for (int p = 0; p < kSeenPairs; ++p) {
    const auto low = static_cast<std::uint16_t>(probe[2 * p]);
    const auto high = static_cast<std::uint16_t>(probe[2 * p + 1]);
    pairs[p] = _mm_set1_epi32(static_cast<int>(low | static_cast<std::uint32_t>(high) << 16));
  }
  for (int c = 0; c < kSeenTableSlots; c += 4) {
    __m128i dot = _mm_setzero_si128();
    for (int p = 0; p < kSeenPairs; ++p) {
      const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 2 * (kSeenTableSlots * p + c)));
      dot = _mm_add_epi32(dot, _mm_madd_epi16(values, pairs[p]));
    }
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bias + c));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(costs + c), _mm_sub_epi32(b, _mm_add_epi32(dot, dot)));
  }
}
#endif

constexpr SeenKernels kPlainSeenKernels = {"plain", SeenCostsPlain};
#if defined(VORN_KERNELS_X86)
constexpr SeenKernels kSse2SeenKernels = {"sse2", SeenCostsSse2};
#endif

const SeenKernels* const kAllSeenSets[] = {
#if defined(VORN_KERNELS_X86)
    &kAvx2SeenKernels,
    &kSse2SeenKernels,
#endif
    &kPlainSeenKernels,
};

}  // namespace

const SeenKernels* SeenKernelsNamed(std::string_view name) {
  if (KernelsNamed(name) == nullptr) return nullptr;  // this processor cannot run it
  for (const SeenKernels* set : kAllSeenSets)
    if (name == set->name) return set;
  return nullptr;
}

const SeenKernels& ActiveSeenKernels() {
  static const SeenKernels& active = *SeenKernelsNamed(ActiveKernels().name);
  return active;
}
