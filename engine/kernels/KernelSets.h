#pragma once
// Internal to the kernel module: the three sets. Only Choice.cpp picks among them.
#include "Kernels.h"

extern const KernelSet kPlainKernels;
#if defined(VORN_KERNELS_X86)
extern const KernelSet kSse2Kernels;
extern const KernelSet kAvx2Kernels;
#endif
