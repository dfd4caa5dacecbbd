#pragma once
// The optimiser's hot loop over the counts that describe a cluster of cells, as plain, SSE2
// and AVX2 versions that give the same results. The set in use is the one of the same name
// as ActiveKernels(), so VORN_KERNELS chooses here too.
#include <cstdint>
#include <string_view>

constexpr int kClusterCounts = 96;  // 3 levels x 32 positions
constexpr std::uint32_t kNoSad = 0x7FFFFFFF;

struct LeastTwo {
  int index;            // of the least value, the lowest on ties
  std::uint32_t least;  // that value
  std::uint32_t next;   // the least of all the others; kNoSad when there are none
};

struct ClusterKernels {
  const char* name;  // "plain", "sse2" or "avx2"
  // Sum over i in 0..95 of min(a[i] + b[i], total - a[i] - b[i]); needs a[i] + b[i] <= total <= 65535.
  std::uint32_t (*medianCost)(const std::uint16_t* a, const std::uint16_t* b, std::uint32_t total);
  // Over values[0..count - 1], count 1 or more, each below kNoSad.
  LeastTwo (*leastTwo)(const std::uint32_t* values, int count);
};

// The set named as ActiveKernels() is.
const ClusterKernels& ActiveClusterKernels();
// The set of that name when this processor runs it; nullptr otherwise.
const ClusterKernels* ClusterKernelsNamed(std::string_view name);
