// The engine's vector maths in WebAssembly's 128-bit SIMD, four samples at a time. The delay
// taps and reads are the exact forms' arithmetic, lane for lane; sine, cosine and tanh are
// polynomials (Cephes' single-precision ones) within a unit or two in the last place of the
// C library's, as the xsimd kernels of native builds are.

#include "ExactTaps.h"

#include <wasm_simd128.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
using Floats = v128_t;

constexpr float twoPi = 6.28318548f;

Floats splat (float value) { return wasm_f32x4_splat (value); }
Floats load (const float* p) { return wasm_v128_load (p); }
void store (float* p, Floats values) { wasm_v128_store (p, values); }

/** Runs `full` on every whole four samples of `n` and `tail` on the one to three left. */
template <typename Full, typename Tail>
void inFours (int n, Full&& full, Tail&& tail)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        full (i);
    if (i < n)
        tail (i, n - i);
}

/** Up to four values from `source`, the rest zero, and back. */
Floats loadPartial (const float* source, int count)
{
    alignas (16) float lanes[4] {};
    std::copy_n (source, count, lanes);
    return wasm_v128_load (lanes);
}

void storePartial (float* destination, Floats values, int count)
{
    alignas (16) float lanes[4];
    wasm_v128_store (lanes, values);
    std::copy_n (lanes, count, destination);
}

// ---- sine and cosine -------------------------------------------------------------------------

/** x reduced to r in [-π/4, π/4] and its quadrant q (x = r + q·π/2), π/2 in three parts so
    the reduction stays exact for the angles an LFO reaches. */
void reduce (Floats x, Floats& r, v128_t& q)
{
    const Floats quadrant = wasm_f32x4_nearest (wasm_f32x4_mul (x, splat (0.636619772f)));
    q = wasm_i32x4_trunc_sat_f32x4 (quadrant);
    r = wasm_f32x4_sub (x, wasm_f32x4_mul (quadrant, splat (1.5703125f)));
    r = wasm_f32x4_sub (r, wasm_f32x4_mul (quadrant, splat (4.837512969970703125e-4f)));
    r = wasm_f32x4_sub (r, wasm_f32x4_mul (quadrant, splat (7.54978995489188216e-8f)));
}

Floats sinPolynomial (Floats r)
{
    const Floats z = wasm_f32x4_mul (r, r);
    Floats p = wasm_f32x4_add (wasm_f32x4_mul (splat (-1.9515295891e-4f), z), splat (8.3321608736e-3f));
    p = wasm_f32x4_add (wasm_f32x4_mul (p, z), splat (-1.6666654611e-1f));
    return wasm_f32x4_add (wasm_f32x4_mul (wasm_f32x4_mul (p, z), r), r);
}

Floats cosPolynomial (Floats r)
{
    const Floats z = wasm_f32x4_mul (r, r);
    Floats p = wasm_f32x4_add (wasm_f32x4_mul (splat (2.443315711809948e-5f), z), splat (-1.388731625493765e-3f));
    p = wasm_f32x4_add (wasm_f32x4_mul (p, z), splat (4.166664568298827e-2f));
    return wasm_f32x4_add (wasm_f32x4_sub (wasm_f32x4_mul (wasm_f32x4_mul (p, z), z), wasm_f32x4_mul (splat (0.5f), z)), splat (1.0f));
}

/** sin x and cos x, from the quadrant's polynomial and sign. */
void sinCos (Floats x, Floats* sines, Floats* cosines)
{
    Floats r;
    v128_t q;
    reduce (x, r, q);
    const Floats s = sinPolynomial (r), c = cosPolynomial (r);
    const v128_t odd = wasm_i32x4_eq (wasm_v128_and (q, wasm_i32x4_splat (1)), wasm_i32x4_splat (1));
    const v128_t signBit = wasm_i32x4_splat ((int) 0x80000000);

    if (sines != nullptr)
    {
        // Quadrants 1 and 3 take the cosine; 2 and 3 are negative.
        const Floats value = wasm_v128_bitselect (c, s, odd);
        *sines = wasm_v128_xor (value, wasm_v128_and (wasm_i32x4_shl (q, 30), signBit));
    }

    if (cosines != nullptr)
    {
        // Quadrants 1 and 3 take the sine; 1 and 2 are negative.
        const Floats value = wasm_v128_bitselect (s, c, odd);
        *cosines = wasm_v128_xor (value, wasm_v128_and (wasm_i32x4_shl (wasm_i32x4_add (q, wasm_i32x4_splat (1)), 30), signBit));
    }
}

Floats sin (Floats x)
{
    Floats s;
    sinCos (x, &s, nullptr);
    return s;
}

void sine (const float* phases, float* out, int n)
{
    inFours (
        n,
        [&] (int i) { store (out + i, sin (wasm_f32x4_mul (load (phases + i), splat (twoPi)))); },
        [&] (int i, int count) { storePartial (out + i, sin (wasm_f32x4_mul (loadPartial (phases + i, count), splat (twoPi))), count); });
}

void scaledSine (const float* phases, const float* scale, float offset, float* out, int n)
{
    const auto value = [offset] (Floats phase, Floats scaleBy) {
        return wasm_f32x4_add (wasm_f32x4_mul (sin (wasm_f32x4_mul (phase, splat (twoPi))), scaleBy), splat (offset));
    };
    inFours (
        n,
        [&] (int i) { store (out + i, value (load (phases + i), load (scale + i))); },
        [&] (int i, int count) { storePartial (out + i, value (loadPartial (phases + i, count), loadPartial (scale + i, count)), count); });
}

void sineAndCosine (const float* angles, float* sines, float* cosines, int n)
{
    inFours (
        n,
        [&] (int i) {
            Floats s, c;
            sinCos (load (angles + i), &s, &c);
            store (sines + i, s);
            store (cosines + i, c);
        },
        [&] (int i, int count) {
            Floats s, c;
            sinCos (loadPartial (angles + i, count), &s, &c);
            storePartial (sines + i, s, count);
            storePartial (cosines + i, c, count);
        });
}

// ---- tanh --------------------------------------------------------------------------------------

/** e^x for x up to 20: 2^n × e^r, r within ±ln 2 / 2. */
Floats exp (Floats x)
{
    const Floats n = wasm_f32x4_nearest (wasm_f32x4_mul (x, splat (1.44269504088896341f)));
    Floats r = wasm_f32x4_sub (x, wasm_f32x4_mul (n, splat (0.693359375f)));
    r = wasm_f32x4_sub (r, wasm_f32x4_mul (n, splat (-2.12194440e-4f)));

    Floats p = wasm_f32x4_add (wasm_f32x4_mul (splat (1.9875691500e-4f), r), splat (1.3981999507e-3f));
    p = wasm_f32x4_add (wasm_f32x4_mul (p, r), splat (8.3334519073e-3f));
    p = wasm_f32x4_add (wasm_f32x4_mul (p, r), splat (4.1665795894e-2f));
    p = wasm_f32x4_add (wasm_f32x4_mul (p, r), splat (1.6666665459e-1f));
    p = wasm_f32x4_add (wasm_f32x4_mul (p, r), splat (5.0000001201e-1f));
    p = wasm_f32x4_add (wasm_f32x4_add (wasm_f32x4_mul (wasm_f32x4_mul (p, r), r), r), splat (1.0f));

    const v128_t powerOfTwo = wasm_i32x4_shl (wasm_i32x4_add (wasm_i32x4_trunc_sat_f32x4 (n), wasm_i32x4_splat (127)), 23);
    return wasm_f32x4_mul (p, powerOfTwo);
}

/** A polynomial below |x| = 0.625, 1 - 2 / (e^2|x| + 1) above, with x's sign. */
Floats tanh (Floats x)
{
    const v128_t signBit = wasm_i32x4_splat ((int) 0x80000000);
    const Floats magnitude = wasm_f32x4_abs (x);

    const Floats z = wasm_f32x4_mul (x, x);
    Floats p = wasm_f32x4_add (wasm_f32x4_mul (splat (-5.70498872745e-3f), z), splat (2.06390887954e-2f));
    p = wasm_f32x4_add (wasm_f32x4_mul (p, z), splat (-5.37397155531e-2f));
    p = wasm_f32x4_add (wasm_f32x4_mul (p, z), splat (1.33314422036e-1f));
    p = wasm_f32x4_add (wasm_f32x4_mul (p, z), splat (-3.33332819422e-1f));
    const Floats small = wasm_f32x4_add (wasm_f32x4_mul (wasm_f32x4_mul (p, z), x), x);

    // Past |x| = 10, tanh is 1 to single precision; e^2|x| then stays finite.
    const Floats twice = wasm_f32x4_min (wasm_f32x4_add (magnitude, magnitude), splat (20.0f));
    const Floats large = wasm_f32x4_sub (splat (1.0f), wasm_f32x4_div (splat (2.0f), wasm_f32x4_add (exp (twice), splat (1.0f))));
    const Floats signedLarge = wasm_v128_or (large, wasm_v128_and (x, signBit));

    return wasm_v128_bitselect (signedLarge, small, wasm_f32x4_ge (magnitude, splat (0.625f)));
}

void saturate (float* samples, const float* scale, int n)
{
    inFours (
        n,
        [&] (int i) { store (samples + i, tanh (wasm_f32x4_mul (load (samples + i), load (scale + i)))); },
        [&] (int i, int count) {
            storePartial (samples + i, tanh (wasm_f32x4_mul (loadPartial (samples + i, count), loadPartial (scale + i, count))), count);
        });
}

// ---- the delay taps and reads: the exact forms' arithmetic, four lanes at once -----------------

void resolve (std::int32_t base, const float* offsets, float lowest, float highest, int n, DelayTaps& taps)
{
    if (n <= 0)
    {
        taps.smallestWhole = taps.largestWhole = 0;
        return;
    }

    v128_t smallest = wasm_i32x4_splat (INT_MAX), largest = wasm_i32x4_splat (INT_MIN);

    inFours (
        n,
        [&] (int i) {
            // pmin and pmax are std::min and std::max, NaN and all.
            const Floats offset = wasm_f32x4_pmin (splat (highest), wasm_f32x4_pmax (splat (lowest), load (offsets + i)));
            const Floats below = wasm_f32x4_floor (offset);
            const v128_t truncated = wasm_i32x4_add (wasm_i32x4_trunc_sat_f32x4 (below), wasm_i32x4_splat (base));
            const v128_t shift = wasm_v128_and (wasm_i32x4_gt (truncated, wasm_i32x4_splat (0)), wasm_i32x4_splat (1));
            const Floats fraction = wasm_f32x4_add (wasm_f32x4_sub (offset, below), wasm_f32x4_convert_i32x4 (shift));
            const Floats d1 = wasm_f32x4_sub (fraction, splat (1.0f));
            const Floats d2 = wasm_f32x4_sub (fraction, splat (2.0f));
            const Floats d3 = wasm_f32x4_sub (fraction, splat (3.0f));
            const Floats minusD1 = wasm_f32x4_neg (d1);
            const v128_t whole = wasm_i32x4_sub (truncated, shift);

            wasm_v128_store (taps.whole + i, whole);
            store (taps.fraction + i, fraction);
            store (taps.w1 + i, wasm_f32x4_div (wasm_f32x4_mul (wasm_f32x4_mul (minusD1, d2), d3), splat (6.0f)));
            store (taps.w2 + i, wasm_f32x4_mul (wasm_f32x4_mul (d2, d3), splat (0.5f)));
            store (taps.w3 + i, wasm_f32x4_mul (wasm_f32x4_mul (minusD1, d3), splat (0.5f)));
            store (taps.w4 + i, wasm_f32x4_div (wasm_f32x4_mul (d1, d2), splat (6.0f)));
            smallest = wasm_i32x4_min (smallest, whole);
            largest = wasm_i32x4_max (largest, whole);
        },
        [&] (int i, int count) {
            for (int j = i; j < i + count; ++j)
            {
                resolveTap (base, offsets[j], lowest, highest, taps, j);
                smallest = wasm_i32x4_min (smallest, wasm_i32x4_splat (taps.whole[j]));
                largest = wasm_i32x4_max (largest, wasm_i32x4_splat (taps.whole[j]));
            }
        });

    alignas (16) std::int32_t lanes[4];
    wasm_v128_store (lanes, smallest);
    taps.smallestWhole = *std::min_element (lanes, lanes + 4);
    wasm_v128_store (lanes, largest);
    taps.largestWhole = *std::max_element (lanes, lanes + 4);
}


/** The four taps of entries i .. i + 3, weighed and summed as the exact form does. Each
    entry's four samples lie side by side: one load each, turned into a vector per tap. */
Floats readFour (const float* data, std::int32_t origin, const DelayTaps& taps, int i)
{
    const auto samples = [&] (int lane) { return wasm_v128_load (data + origin + i + lane - taps.whole[i + lane] - 3); };
    const Floats v0 = samples (0), v1 = samples (1), v2 = samples (2), v3 = samples (3);

    // Lanes [t[-3], t[-2], t[-1], t[0]] of four entries, transposed into four taps.
    const Floats low01 = wasm_i32x4_shuffle (v0, v1, 0, 4, 1, 5), low23 = wasm_i32x4_shuffle (v2, v3, 0, 4, 1, 5);
    const Floats high01 = wasm_i32x4_shuffle (v0, v1, 2, 6, 3, 7), high23 = wasm_i32x4_shuffle (v2, v3, 2, 6, 3, 7);
    const Floats back3 = wasm_i32x4_shuffle (low01, low23, 0, 1, 4, 5), back2 = wasm_i32x4_shuffle (low01, low23, 2, 3, 6, 7);
    const Floats back1 = wasm_i32x4_shuffle (high01, high23, 0, 1, 4, 5), back0 = wasm_i32x4_shuffle (high01, high23, 2, 3, 6, 7);

    const Floats later = wasm_f32x4_add (wasm_f32x4_add (wasm_f32x4_mul (back1, load (taps.w2 + i)), wasm_f32x4_mul (back2, load (taps.w3 + i))),
                                         wasm_f32x4_mul (back3, load (taps.w4 + i)));
    return wasm_f32x4_add (wasm_f32x4_mul (back0, load (taps.w1 + i)), wasm_f32x4_mul (load (taps.fraction + i), later));
}

void read (const float* data, std::int32_t origin, const DelayTaps& taps, int n, float* out)
{
    inFours (
        n,
        [&] (int i) { store (out + i, readFour (data, origin, taps, i)); },
        [&] (int i, int count) {
            for (int j = i; j < i + count; ++j)
                out[j] = readTap (data, origin, taps, j);
        });
}

void addRead (const float* data, std::int32_t origin, const DelayTaps& taps, const float* gains, int n, float* out)
{
    inFours (
        n,
        [&] (int i) { store (out + i, wasm_f32x4_add (load (out + i), wasm_f32x4_mul (readFour (data, origin, taps, i), load (gains + i)))); },
        [&] (int i, int count) {
            for (int j = i; j < i + count; ++j)
                out[j] += readTap (data, origin, taps, j) * gains[j];
        });
}

constexpr VectorMath simd128Kernels { sine, scaledSine, sineAndCosine, resolve, read, addRead, saturate, "wasm simd128" };
} // namespace

const VectorMath& VectorMath::baseline() noexcept
{
    return simd128Kernels;
}
