// The delay kernels in the instruction set every processor of the target has: SSE2 on
// x86-64, NEON on ARM64.

#include "DelayKernelsSimd.h"

const DelayKernels& DelayKernels::baseline() noexcept
{
    return SimdDelayKernels<xsimd::default_arch>::table;
}
