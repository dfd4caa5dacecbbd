/*
 * Finds the slot whose bias less twice its dot product with the probe is least. The plain version
 * walks the slots one by one; the vector versions keep a best slot per lane and finish in
 * FoldSeenLanes, which must break ties as the plain loop does. SeenKernelsNamed asks KernelsNamed
 * before searching its own table, so both modules agree on what this processor runs.
 */
#include "SeenKernels.h"

#include "Kernels.h"

SeenChoice FoldSeenLanes(const std::int32_t* least, const std::int32_t* at, int lanes) {
  SeenChoice best{at[0], least[0]};
  // Lanes hold interleaved slots, so ties compare slots and not lane numbers: at equal cost, slot
  // 4 in lane 0 loses to slot 1 in lane 1.
  for (int j = 1; j < lanes; ++j)
    if (least[j] < best.cost || (least[j] == best.cost && at[j] < best.slot)) best = {at[j], least[j]};
  return best;
}

#if defined(VORN_KERNELS_X86)
#include <emmintrin.h>
extern const SeenKernels kAvx2SeenKernels;
#endif

namespace {

SeenChoice NearestPlain(const std::int16_t* probe, const std::int16_t* table, const std::int32_t* bias) {
  SeenChoice best{0, 0};
  for (int c = 0; c < kSeenTableSlots; ++c) {
    std::int32_t dot = 0;
    for (int p = 0; p < kSeenPairs; ++p) {
      // Pair p of slot c starts at 2 (256 p + c); pair 1 of slot 3 is at 518.
      const std::int16_t* pair = table + 2 * (kSeenTableSlots * p + c);
      dot += probe[2 * p] * pair[0] + probe[2 * p + 1] * pair[1];
    }
    const std::int32_t cost = bias[c] - 2 * dot;
    // Slot 0 is taken whatever its cost, because the initial 0 is no upper bound: if all costs
    // were positive, nothing would beat it.
    if (c == 0 || cost < best.cost) best = {c, cost};
  }
  return best;
}

#if defined(VORN_KERNELS_X86)
// Four slots at a time: the probe's pair broadcast, multiplied into each slot's pair and added;
// each lane keeps its least cost and the first slot that had it, and the lanes are then folded.
SeenChoice NearestSse2(const std::int16_t* probe, const std::int16_t* table, const std::int32_t* bias) {
  __m128i pairs[kSeenPairs];
  for (int p = 0; p < kSeenPairs; ++p) {
    const auto low = static_cast<std::uint16_t>(probe[2 * p]);
    const auto high = static_cast<std::uint16_t>(probe[2 * p + 1]);
    // The order of the halves must match the table's, the even-numbered value low, for the
    // multiply-add to pair them rightly.
    pairs[p] = _mm_set1_epi32(static_cast<int>(low | static_cast<std::uint32_t>(high) << 16));
  }
  __m128i least = _mm_set1_epi32(0x7FFFFFFF), at = _mm_setzero_si128();
  __m128i index = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i step = _mm_set1_epi32(4);
  for (int c = 0; c < kSeenTableSlots; c += 4, index = _mm_add_epi32(index, step)) {
    __m128i dot = _mm_setzero_si128();
    for (int p = 0; p < kSeenPairs; ++p) {
      const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 2 * (kSeenTableSlots * p + c)));
      dot = _mm_add_epi32(dot, _mm_madd_epi16(values, pairs[p]));
    }
    const __m128i cost =
        _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bias + c)), _mm_add_epi32(dot, dot));
    // The mask is taken before least changes, and both selections below use it, so a cost and its
    // slot always move together.
    const __m128i lower = _mm_cmplt_epi32(cost, least);
    // SSE2 has no signed 32-bit minimum or blend, so the mask picks the new cost where it is all
    // ones and the old one elsewhere.
    least = _mm_or_si128(_mm_and_si128(lower, cost), _mm_andnot_si128(lower, least));
    at = _mm_or_si128(_mm_and_si128(lower, index), _mm_andnot_si128(lower, at));
  }
  alignas(16) std::int32_t l[4], a[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), least);
  _mm_store_si128(reinterpret_cast<__m128i*>(a), at);
  return FoldSeenLanes(l, a, 4);
}
#endif

constexpr SeenKernels kPlainSeenKernels = {"plain", NearestPlain};
#if defined(VORN_KERNELS_X86)
constexpr SeenKernels kSse2SeenKernels = {"sse2", NearestSse2};
#endif

// Only the names are compared here, so the order does not decide which set is used.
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
  // The result is dereferenced unchecked: every name a KernelSet can carry must also appear in
  // kAllSeenSets, so a new set has to join both.
  static const SeenKernels& active = *SeenKernelsNamed(ActiveKernels().name);
  return active;
}
