#pragma once
// Internal to the cluster kernels: what the vector versions of leastTwo finish with.
#include "ClusterKernels.h"

// Goes on over values[from..count - 1] from what two holds.
void ScanOn(LeastTwo& two, const std::uint32_t* values, int from, int count);
// Folds `lanes` lanes (each its least, the least after it in the lane, and the least's index)
// into one answer, then goes on over values[done..count - 1].
LeastTwo FoldLanes(const std::uint32_t* least, const std::uint32_t* next, const std::uint32_t* at, int lanes,
                   const std::uint32_t* values, int done, int count);
