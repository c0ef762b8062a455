// The delay kernels in their exact scalar form: sine, cosine and tanh from the C library, one
// sample at a time. The oracle the vector forms are measured against, and the fastest there
// is where xsimd has no vector forms (WebAssembly).

#include "VectorMath.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
constexpr float twoPi = 6.28318548f;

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
        const float offset = std::min (highest, std::max (lowest, offsets[i])); // max (lowest, NaN) is lowest
        const float below = std::floor (offset);
        const std::int32_t truncated = (std::int32_t) below + base;

        // The fractional point between the middle two of the four taps.
        const std::int32_t shift = truncated >= 1 ? 1 : 0;
        const float fraction = (offset - below) + (float) shift;

        const float d1 = fraction - 1.0f;
        const float d2 = fraction - 2.0f;
        const float d3 = fraction - 3.0f;

        taps.whole[i] = truncated - shift;
        taps.fraction[i] = fraction;
        taps.w1[i] = -d1 * d2 * d3 / 6.0f;
        taps.w2[i] = d2 * d3 * 0.5f;
        taps.w3[i] = -d1 * d3 * 0.5f;
        taps.w4[i] = d1 * d2 / 6.0f;

        smallest = std::min (smallest, taps.whole[i]);
        largest = std::max (largest, taps.whole[i]);
    }

    taps.smallestWhole = n > 0 ? smallest : 0;
    taps.largestWhole = n > 0 ? largest : 0;
}

float readOne (const float* data, std::int32_t origin, const DelayTaps& taps, int i)
{
    const float* t = data + origin + i - taps.whole[i];
    return t[0] * taps.w1[i] + taps.fraction[i] * (t[-1] * taps.w2[i] + t[-2] * taps.w3[i] + t[-3] * taps.w4[i]);
}

void read (const float* data, std::int32_t origin, const DelayTaps& taps, int n, float* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = readOne (data, origin, taps, i);
}

void addRead (const float* data, std::int32_t origin, const DelayTaps& taps, const float* gains, int n, float* out)
{
    for (int i = 0; i < n; ++i)
        out[i] += readOne (data, origin, taps, i) * gains[i];
}

void saturate (float* samples, const float* scale, int n)
{
    for (int i = 0; i < n; ++i)
        samples[i] = std::tanh (samples[i] * scale[i]);
}
constexpr VectorMath exactKernels { sine, scaledSine, sineAndCosine, resolve, read, addRead, saturate, "exact scalar" };
} // namespace

const VectorMath& VectorMath::exact() noexcept
{
    return exactKernels;
}
