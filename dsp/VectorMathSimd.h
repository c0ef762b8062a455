#pragma once

// The vector kernels for one instruction set, written once over xsimd's batches. Each file
// that includes this is compiled for one instruction set and instantiates it in an unnamed
// namespace, so nothing built for one set can stand in for the other at link time.

#include "ExactTaps.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

namespace
{
template <class Arch>
struct SimdVectorMath
{
    using Floats = xsimd::batch<float, Arch>;
    using Ints = xsimd::batch<std::int32_t, Arch>;
    static constexpr int width = (int) Floats::size;

    static constexpr float twoPi = 6.28318548f;

    /** Each lane's own index, for as many lanes as any instruction set has. */
    alignas (64) static constexpr std::int32_t laneIndices[16] { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

    /** Runs `full` on every whole batch of `n` and `tail` on what is left over. */
    template <typename Full, typename Tail>
    static void inBatches (int n, Full&& full, Tail&& tail)
    {
        int i = 0;
        for (; i + width <= n; i += width)
            full (i);
        if (i < n)
            tail (i, n - i);
    }

    /** A batch of `count` values from `source`, the rest `fill`. */
    static Floats partial (const float* source, int count, float fill)
    {
        alignas (64) float lanes[Floats::size];
        std::fill (lanes, lanes + width, fill);
        std::copy (source, source + count, lanes);
        return Floats::load_aligned (lanes);
    }

    static void storePartial (const Floats& values, float* destination, int count)
    {
        alignas (64) float lanes[Floats::size];
        values.store_aligned (lanes);
        std::copy (lanes, lanes + count, destination);
    }

    static void sine (const float* phases, float* out, int n)
    {
        inBatches (
            n,
            [&] (int i) { xsimd::sin (Floats::load_unaligned (phases + i) * Floats (twoPi)).store_unaligned (out + i); },
            [&] (int i, int count) { storePartial (xsimd::sin (partial (phases + i, count, 0.0f) * Floats (twoPi)), out + i, count); });
    }

    static void scaledSine (const float* phases, const float* scale, float offset, float* out, int n)
    {
        inBatches (
            n,
            [&] (int i) {
                (xsimd::sin (Floats::load_unaligned (phases + i) * Floats (twoPi)) * Floats::load_unaligned (scale + i) + Floats (offset))
                    .store_unaligned (out + i);
            },
            [&] (int i, int count) {
                storePartial (xsimd::sin (partial (phases + i, count, 0.0f) * Floats (twoPi)) * partial (scale + i, count, 0.0f) + Floats (offset),
                              out + i, count);
            });
    }

    static void sineAndCosine (const float* angles, float* sines, float* cosines, int n)
    {
        inBatches (
            n,
            [&] (int i) {
                const auto [s, c] = xsimd::sincos (Floats::load_unaligned (angles + i));
                s.store_unaligned (sines + i);
                c.store_unaligned (cosines + i);
            },
            [&] (int i, int count) {
                const auto [s, c] = xsimd::sincos (partial (angles + i, count, 0.0f));
                storePartial (s, sines + i, count);
                storePartial (c, cosines + i, count);
            });
    }

    /** x / 6, correctly rounded as the scalar division is. xsimd divides floats on ARM64 by a
        refined reciprocal estimate, a unit in the last place off now and then; the processor
        has an exact division. */
    static Floats dividedBySix (const Floats& x)
    {
       #if XSIMD_WITH_NEON64
        if constexpr (std::is_same_v<Arch, xsimd::neon64>)
            return vdivq_f32 (x, Floats (6.0f));
       #endif
        return x / Floats (6.0f);
    }

    static void resolveBatch (const Floats& offsets, std::int32_t base, float lowest, float highest,
                              Ints& whole, Floats& fraction, Floats& w1, Floats& w2, Floats& w3, Floats& w4)
    {
        // max (lowest, NaN) is lowest, as with std::max.
        const auto limited = xsimd::min (Floats (highest), xsimd::select (offsets > Floats (lowest), offsets, Floats (lowest)));
        const auto below = xsimd::floor (limited);
        const auto truncated = xsimd::to_int (below) + Ints (base);

        // Keep the fractional point between the middle two of the four taps.
        const auto shift = xsimd::select (truncated >= Ints (1), Ints (1), Ints (0));
        whole = truncated - shift;
        fraction = (limited - below) + xsimd::to_float (shift);

        const auto d1 = fraction - Floats (1.0f);
        const auto d2 = fraction - Floats (2.0f);
        const auto d3 = fraction - Floats (3.0f);
        w1 = dividedBySix (-d1 * d2 * d3);
        w2 = d2 * d3 * Floats (0.5f);
        w3 = -d1 * d3 * Floats (0.5f);
        w4 = dividedBySix (d1 * d2);
    }

    static void resolve (std::int32_t base, const float* offsets, float lowest, float highest, int n, DelayTaps& taps)
    {
        Ints smallest (INT_MAX), largest (INT_MIN);

        const auto store = [&] (int i, const Ints& whole, const Floats& fraction, const Floats& w1, const Floats& w2,
                                const Floats& w3, const Floats& w4) {
            whole.store_aligned (taps.whole + i);
            fraction.store_aligned (taps.fraction + i);
            w1.store_aligned (taps.w1 + i);
            w2.store_aligned (taps.w2 + i);
            w3.store_aligned (taps.w3 + i);
            w4.store_aligned (taps.w4 + i);
        };

        // The arrays have room for whole batches up to the capacity, so a short last batch
        // is worked out whole; only its first lanes mean anything.
        inBatches (
            n,
            [&] (int i) {
                Ints whole;
                Floats fraction, w1, w2, w3, w4;
                resolveBatch (Floats::load_unaligned (offsets + i), base, lowest, highest, whole, fraction, w1, w2, w3, w4);
                store (i, whole, fraction, w1, w2, w3, w4);
                smallest = xsimd::min (smallest, whole);
                largest = xsimd::max (largest, whole);
            },
            [&] (int i, int count) {
                Ints whole;
                Floats fraction, w1, w2, w3, w4;
                resolveBatch (partial (offsets + i, count, lowest), base, lowest, highest, whole, fraction, w1, w2, w3, w4);
                store (i, whole, fraction, w1, w2, w3, w4);

                // Only the lanes that mean anything count.
                const auto inUse = Ints::load_aligned (laneIndices) < Ints (count);
                smallest = xsimd::min (smallest, xsimd::select (inUse, whole, Ints (INT_MAX)));
                largest = xsimd::max (largest, xsimd::select (inUse, whole, Ints (INT_MIN)));
            });

        alignas (64) std::int32_t lowestLanes[Floats::size], highestLanes[Floats::size];
        smallest.store_aligned (lowestLanes);
        largest.store_aligned (highestLanes);
        taps.smallestWhole = n > 0 ? *std::min_element (lowestLanes, lowestLanes + width) : 0;
        taps.largestWhole = n > 0 ? *std::max_element (highestLanes, highestLanes + width) : 0;
    }

    /** The interpolated samples of the batch at `i`. Where the whole part stays the same
        over the batch, which is nearly always, each tap is one contiguous load. */
    static Floats readBatch (const float* data, std::int32_t origin, const DelayTaps& taps, int i)
    {
        const auto whole = Ints::load_aligned (taps.whole + i);
        Floats t0, t1, t2, t3;

        if (xsimd::all (whole == Ints (taps.whole[i])))
        {
            const float* newest = data + origin + i - taps.whole[i];
            t0 = Floats::load_unaligned (newest);
            t1 = Floats::load_unaligned (newest - 1);
            t2 = Floats::load_unaligned (newest - 2);
            t3 = Floats::load_unaligned (newest - 3);
        }
        else
        {
            const auto index = Ints::load_aligned (laneIndices) + Ints (origin + i) - whole;
            t0 = Floats::gather (data, index);
            t1 = Floats::gather (data, index - Ints (1));
            t2 = Floats::gather (data, index - Ints (2));
            t3 = Floats::gather (data, index - Ints (3));
        }

        const auto fraction = Floats::load_aligned (taps.fraction + i);
        return t0 * Floats::load_aligned (taps.w1 + i)
             + fraction * (t1 * Floats::load_aligned (taps.w2 + i) + t2 * Floats::load_aligned (taps.w3 + i)
                           + t3 * Floats::load_aligned (taps.w4 + i));
    }

    static void read (const float* data, std::int32_t origin, const DelayTaps& taps, int n, float* out)
    {
        inBatches (
            n,
            [&] (int i) { readBatch (data, origin, taps, i).store_unaligned (out + i); },
            [&] (int i, int count) {
                for (int j = i; j < i + count; ++j)
                    out[j] = readTap (data, origin, taps, j);
            });
    }

    static void addRead (const float* data, std::int32_t origin, const DelayTaps& taps, const float* gains, int n, float* out)
    {
        inBatches (
            n,
            [&] (int i) {
                (Floats::load_unaligned (out + i) + readBatch (data, origin, taps, i) * Floats::load_unaligned (gains + i))
                    .store_unaligned (out + i);
            },
            [&] (int i, int count) {
                for (int j = i; j < i + count; ++j)
                    out[j] += readTap (data, origin, taps, j) * gains[j];
            });
    }

    static void saturate (float* samples, const float* scale, int n)
    {
        inBatches (
            n,
            [&] (int i) {
                xsimd::tanh (Floats::load_unaligned (samples + i) * Floats::load_unaligned (scale + i)).store_unaligned (samples + i);
            },
            [&] (int i, int count) {
                storePartial (xsimd::tanh (partial (samples + i, count, 0.0f) * partial (scale + i, count, 0.0f)), samples + i, count);
            });
    }

    static constexpr VectorMath table { sine, scaledSine, sineAndCosine, resolve, read, addRead, saturate, Arch::name() };
};
} // namespace
