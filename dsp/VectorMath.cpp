#include "DelayKernels.h"

#include <xsimd/config/xsimd_config.hpp>
#if XSIMD_WITH_SSE2
 #include <xsimd/config/xsimd_cpuid.hpp>
#endif

#include <atomic>

namespace
{
const DelayKernels& chooseFastest() noexcept
{
   #if XSIMD_WITH_SSE2
    if (auto* avx2 = DelayKernels::avx2(); avx2 != nullptr && xsimd::available_architectures().avx2)
        return *avx2;
   #endif

    return DelayKernels::baseline();
}

std::atomic<const DelayKernels*>& inUse() noexcept
{
    static std::atomic<const DelayKernels*> kernels { &DelayKernels::fastest() };
    return kernels;
}
} // namespace

const DelayKernels& DelayKernels::fastest() noexcept
{
    static const DelayKernels& chosen = chooseFastest();
    return chosen;
}

const DelayKernels& DelayKernels::current() noexcept
{
    return *inUse().load (std::memory_order_relaxed);
}

void DelayKernels::use (const DelayKernels* kernels) noexcept
{
    inUse().store (kernels != nullptr ? kernels : &fastest(), std::memory_order_relaxed);
}
