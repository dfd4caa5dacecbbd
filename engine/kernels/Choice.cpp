/*
 * Settles once which kernel set the process uses. ChooseKernels tries the name in VORN_KERNELS
 * first; an unset or empty variable, or a name that cannot be used, leads to the first set in a
 * best-first table that the processor runs. ActiveKernels keeps the answer in a static, so
 * changing the variable after the first call has no effect.
 */
#include <cstdio>
#include <cstdlib>

#include "KernelSets.h"

namespace {

bool Runs(const KernelSet& set) {
#if defined(VORN_KERNELS_X86)
  __builtin_cpu_init();
  if (&set == &kAvx2Kernels) return __builtin_cpu_supports("avx2");
  if (&set == &kSse2Kernels) return __builtin_cpu_supports("sse2");
#endif
  // Sets are told apart by address, and the plain one needs no processor feature.
  return &set == &kPlainKernels;
}

// Best first.
const KernelSet* const kAllSets[] = {
#if defined(VORN_KERNELS_X86)
    &kAvx2Kernels,
    &kSse2Kernels,
#endif
    &kPlainKernels,
};

const KernelSet& BestKernels() {
  for (const KernelSet* set : kAllSets)
    if (Runs(*set)) return *set;
  return kPlainKernels;
}

const KernelSet& ChooseKernels() {
  const char* wanted = std::getenv("VORN_KERNELS");
  if (wanted == nullptr || *wanted == '\0') return BestKernels();
  if (const KernelSet* set = KernelsNamed(wanted)) return *set;
  const KernelSet& best = BestKernels();
  const std::string_view name(wanted);
  const bool known = name == "plain" || name == "sse2" || name == "avx2";
  std::fprintf(stderr, "VORN_KERNELS=%s: %s; using %s\n", wanted,
               known ? "this processor cannot run it" : "not one of plain, sse2, avx2", best.name);
  return best;
}

}  // namespace

const KernelSet& ActiveKernels() {
  static const KernelSet& active = ChooseKernels();
  return active;
}

const KernelSet* KernelsNamed(std::string_view name) {
  // A matching name ends the search: nullptr then means this processor cannot run it, with no step
  // down to a lesser set.
  for (const KernelSet* set : kAllSets)
    if (name == set->name) return Runs(*set) ? set : nullptr;
  return nullptr;
}
