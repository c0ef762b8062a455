// The vector kernels in AVX2, for the x86-64 processors that have it. The build compiles only
// this file with AVX2 enabled; elsewhere (another processor family) it offers nothing.

// xsimd's few plain inline functions (the long argument reduction of its sine) would be
// built here with AVX2 and at baseline elsewhere under one name, and the linker keeps just
// one of them. Give this file's their own names, so a processor without AVX2 never runs them.
#define __kernel_rem_pio2 tovrelAvx2KernelRemPio2
#define __ieee754_rem_pio2 tovrelAvx2Ieee754RemPio2

#include "VectorMathSimd.h"

const VectorMath* VectorMath::avx2() noexcept
{
   #if XSIMD_WITH_AVX2
    return &SimdVectorMath<xsimd::avx2>::table;
   #else
    return nullptr;
   #endif
}
