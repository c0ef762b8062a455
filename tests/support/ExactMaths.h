#pragma once

#include "dsp/DelayKernels.h"

namespace test
{
/** The delay kernels in their exact scalar form: sine, cosine and tanh from the C library,
    one sample at a time. With these in use the signal chain gives its exact samples, the
    oracle its vector form is measured against. */
const DelayKernels& exactKernels();

/** Puts the exact kernels in use for as long as it lives. */
struct ExactKernelsInUse
{
    ExactKernelsInUse() { DelayKernels::use (&exactKernels()); }
    ~ExactKernelsInUse() { DelayKernels::use (nullptr); }
};
} // namespace test
