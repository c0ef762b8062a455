#pragma once

#include <cstdint>

/** Delays of a run of up to `capacity` samples, resolved for third-order Lagrange
    interpolation: the whole part of each delay and its four weights. */
struct DelayTaps
{
    static constexpr int capacity = 64;

    alignas (64) std::int32_t whole[capacity];
    alignas (64) float fraction[capacity];
    alignas (64) float w1[capacity];
    alignas (64) float w2[capacity];
    alignas (64) float w3[capacity];
    alignas (64) float w4[capacity];
    int smallestWhole = 0, largestWhole = 0;
};

/** The arithmetic of the modulated delays and of the saturation, over runs of samples, in
    the widest vector instructions the processor has (AVX2 where there is, SSE2 or NEON
    otherwise; WebAssembly's SIMD in a browser build). Only the sine, cosine and tanh
    differ from the exact scalar forms, by a unit or two in the last place. The processor
    hands one table to every stage that needs it; tests hand over the exact forms to
    measure what the vector forms change in the output.

    Each function handles any count from 0 to DelayTaps::capacity. */
struct VectorMath
{
    /** out[i] = sin (2π × phases[i]). */
    void (*sine) (const float* phases, float* out, int n);

    /** out[i] = sin (2π × phases[i]) × scale[i] + offset. */
    void (*scaledSine) (const float* phases, const float* scale, float offset, float* out, int n);

    /** sines[i] = sin (angles[i]), cosines[i] = cos (angles[i]). */
    void (*sineAndCosine) (const float* angles, float* sines, float* cosines, int n);

    /** Resolves the delays base + offsets[i] samples, each offset kept within lowest ..
        highest (a NaN reads as lowest). Keeping the whole part of a long delay apart lets
        its fraction keep the offset's full precision. */
    void (*resolve) (std::int32_t base, const float* offsets, float lowest, float highest, int n, DelayTaps& taps);

    /** out[i] = the sample taps entry i reaches from data[origin + i], where the sample
        entry i belongs to sits; older samples lie below it. */
    void (*read) (const float* data, std::int32_t origin, const DelayTaps& taps, int n, float* out);

    /** out[i] += gains[i] × the same. */
    void (*addRead) (const float* data, std::int32_t origin, const DelayTaps& taps, const float* gains, int n, float* out);

    /** samples[i] = tanh (samples[i] × scale[i]). */
    void (*saturate) (float* samples, const float* scale, int n);

    /** The instruction set they are written in ("avx2", "sse2", "arm64+neon", ...). */
    const char* name;

    /** The fastest kernels for this processor. */
    static const VectorMath& fastest() noexcept;

    /** The exact scalar forms: sine, cosine and tanh from the C library, one sample at a
        time. What the vector forms are measured against. */
    static const VectorMath& exact() noexcept;

    /** The kernels in the instruction set every processor of the target has (SSE2, NEON,
        WebAssembly's SIMD). */
    static const VectorMath& baseline() noexcept;

    /** The kernels in AVX2, or nullptr where the target has no such build. Whether this
        processor runs them is for fastest() to check. Not in a WebAssembly build. */
    static const VectorMath* avx2() noexcept;
};
