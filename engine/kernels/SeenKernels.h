#pragma once
// The seen optimiser's hot loop: a cell's blurred target against every slot of a table, as
// plain, SSE2 and AVX2 versions that give the same results (integers throughout). The set in
// use is the one of the same name as ActiveKernels(), so VORN_KERNELS chooses here too.
#include <cstdint>
#include <string_view>

constexpr int kSeenTableSlots = 256;
constexpr int kSeenPairs = 16;  // a cell's 32 values as 16 adjacent pairs
// The table of slots: value a (0..31) of slot c (0..255) at [2 (256 (a / 2) + c) + a % 2],
// so each pair of values of 8 neighbouring slots lies in 32 contiguous bytes.
constexpr int kSeenTableValues = kSeenTableSlots * 32;

struct SeenChoice {
  int slot;           // 0..255
  std::int32_t cost;  // its cost
};

struct SeenKernels {
  const char* name;  // "plain", "sse2" or "avx2"
  // The slot c in 0..255 of least cost bias[c] - 2 * (sum over a of probe[a] * value a of slot c),
  // the lowest on ties. Needs |probe[a]| <= 8191, table values 0..1023 and |bias[c]| < 2^30, so
  // nothing overflows.
  SeenChoice (*nearestSeenSlot)(const std::int16_t* probe, const std::int16_t* table, const std::int32_t* bias);
};

// The set named as ActiveKernels() is.
const SeenKernels& ActiveSeenKernels();
// The set of that name when this processor runs it; nullptr otherwise.
const SeenKernels* SeenKernelsNamed(std::string_view name);

// Internal to the kernels: the lanes' least costs and the first slots with them, folded into
// one choice (the lowest slot on ties).
SeenChoice FoldSeenLanes(const std::int32_t* least, const std::int32_t* at, int lanes);
