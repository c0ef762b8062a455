#pragma once

#include "dsp/VectorMath.h"

namespace test
{
/** The vector maths in their exact scalar form: sine, cosine and tanh from the C library,
    one sample at a time. Handed to the stages, the signal chain gives its exact samples, the
    oracle its vector form is measured against. */
const VectorMath& exactMaths();
} // namespace test
