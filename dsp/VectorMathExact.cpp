// The vector maths in its exact scalar form: sine, cosine and tanh from the C library, one
// sample at a time. The oracle the vector forms are measured against.

#include "ExactTaps.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
constexpr float twoPi = 6.28318548f;

// Phases count cycles, not radians: 0.25 becomes a quarter turn and gives about 1.
void sine (const float* phases, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::sin (twoPi * phases[i]);
}

void scaledSine (const float* phases, const float* scale, float offset, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::sin (twoPi * phases[i]) * scale[i] + offset;
}

// Takes radians as they are, without the twoPi factor the phase kernels apply.
void sineAndCosine (const float* angles, float* sines, float* cosines, int n)
{
    for (int i = 0; i < n; ++i)
    {
        sines[i] = std::sin (angles[i]);
        cosines[i] = std::cos (angles[i]);
    }
}

void resolve (std::int32_t base, const float* offsets, float lowest, float highest, int n, DelayTaps& taps)
{
    int smallest = INT_MAX, largest = INT_MIN;

    for (int i = 0; i < n; ++i)
    {
        // Must come first: it fills entry i, whose whole part the two lines below read back.
        resolveTap (base, offsets[i], lowest, highest, taps, i);
        smallest = std::min (smallest, taps.whole[i]);
        largest = std::max (largest, taps.whole[i]);
    }

    // With no samples the starting INT_MAX and INT_MIN would remain, so an empty run reports 0 for
    // both.
    taps.smallestWhole = n > 0 ? smallest : 0;
    taps.largestWhole = n > 0 ? largest : 0;
}

// The taps must already be resolved for n entries.
void read (const float* data, std::int32_t origin, const DelayTaps& taps, int n, float* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = readTap (data, origin, taps, i);
}

// Mixes into what out already holds, so the caller must have filled it.
void addRead (const float* data, std::int32_t origin, const DelayTaps& taps, const float* gains, int n, float* out)
{
    for (int i = 0; i < n; ++i)
        out[i] += readTap (data, origin, taps, i) * gains[i];
}

// Works in place; the scale drives the tanh, so results stay within -1 to 1.
void saturate (float* samples, const float* scale, int n)
{
    for (int i = 0; i < n; ++i)
        samples[i] = std::tanh (samples[i] * scale[i]);
}

// Filled by position, in the same order as the SIMD tables.
constexpr VectorMath exactKernels { sine, scaledSine, sineAndCosine, resolve, read, addRead, saturate, "exact scalar" };
} // namespace

const VectorMath& VectorMath::exact() noexcept
{
    return exactKernels;
}
