#include "VectorMath.h"

#if defined (__EMSCRIPTEN__)

// A WebAssembly module runs only where its SIMD does, so there is nothing to choose.
const VectorMath& VectorMath::fastest() noexcept
{
    return baseline();
}

#else

#include <xsimd/config/xsimd_config.hpp>
#if XSIMD_WITH_SSE2
 #include <xsimd/config/xsimd_cpuid.hpp>
#endif

namespace
{
const VectorMath& chooseFastest() noexcept
{
   #if XSIMD_WITH_SSE2
    if (auto* avx2 = VectorMath::avx2(); avx2 != nullptr && xsimd::available_architectures().avx2)
        return *avx2;
   #endif

    return VectorMath::baseline();
}
} // namespace

const VectorMath& VectorMath::fastest() noexcept
{
    static const VectorMath& chosen = chooseFastest();
    return chosen;
}

#endif
