#pragma once

#include "dsp/VectorMath.h"

/** The engine's vector maths in WebAssembly's 128-bit SIMD, four samples at a time. The delay
    taps and reads are the exact forms' arithmetic, lane for lane; sine, cosine and tanh are
    polynomials (Cephes' single-precision ones) within a unit or two in the last place of the
    C library's, as the xsimd kernels of native builds are. */
const VectorMath& simd128Maths() noexcept;
