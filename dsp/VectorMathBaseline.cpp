// The vector kernels in the instruction set every processor of the target has: SSE2 on
// x86-64, NEON on ARM64.

#include "VectorMathSimd.h"

const VectorMath& VectorMath::baseline() noexcept
{
    return SimdVectorMath<xsimd::default_arch>::table;
}
