#pragma once

// One delay tap resolved and read as the exact scalar forms do it. The exact kernels use these
// for every sample, the vector kernels for the samples left over after their whole vectors, so
// those agree with the exact forms to the bit. An unnamed namespace: each kernel file keeps its
// own copy, built for its own instruction set, which the linker can never swap for another's.

#include "VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Resolves entry `i` of `taps` for the delay base + offset, the offset kept within lowest ..
    highest (a NaN reads as lowest). */
inline void resolveTap (std::int32_t base, float offset, float lowest, float highest, DelayTaps& taps, int i)
{
    offset = std::min (highest, std::max (lowest, offset)); // max (lowest, NaN) is lowest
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
}

/** The sample entry `i` of `taps` reaches from data[origin + i]. */
inline float readTap (const float* data, std::int32_t origin, const DelayTaps& taps, int i)
{
    const float* t = data + origin + i - taps.whole[i];
    return t[0] * taps.w1[i] + taps.fraction[i] * (t[-1] * taps.w2[i] + t[-2] * taps.w3[i] + t[-3] * taps.w4[i]);
}
} // namespace
