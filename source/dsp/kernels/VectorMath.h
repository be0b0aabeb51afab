// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Vector versions of the C library's single-precision functions that return exactly the bits the
// scalar calls return, so a vectorised chain sounds the same as the per-sample one.
//
// sin reproduces glibc 2.36's sinf on x86-64 as it runs on a CPU with FMA and AVX2 (the variant
// glibc picks there, and the one the reference renders were made with), bit for bit, for every
// float, on every dispatch level:
//   - |x| < 2^-12: x itself;
//   - |x| < 120: one-step reduction by pi/2 and the sine or cosine polynomial in double precision,
//     every multiply-add fused;
//   - larger finite x: the 4/pi table reduction (scalar, rare);
//   - Inf and NaN: NaN, as glibc computes it.
// glibc's variant for CPUs without FMA rounds each product and sum on its own; it returns other
// bits for 12 floats, all of magnitude above 53.42. The SSE2 level therefore evaluates unfused only
// below 32 (checked to agree there for every float) and hands larger inputs to the scalar version,
// whose std::fma is exact on every CPU.
//
// tanh reproduces glibc 2.36's tanhf (and the expm1f inside it) for every float. That code is
// float arithmetic only, unfused on x86-64, so every level is a lane-by-lane copy of it: its
// branches become selects, no lane falls back to scalar code.
//
// log10 reproduces glibc 2.36's log10f: float arithmetic around logf, whose FMA and SSE2 variants
// return the same float for every input (checked for all 2^32), so every level evaluates logf
// unfused. Zeros give -Inf in the vector code; negative, subnormal, infinite and NaN inputs go
// through the scalar log10.
//
// The plain level (any CPU, and the only level off x86-64) runs the scalar versions of
// ScalarMath.h one value at a time.
//
// Vectorised code calls the kernels inline instead: a level's unit (simd/KernelsAvx2.cpp and so
// on) includes that level's SimdXxx.h and VectorMathKernels.h and calls, say,
// sinKernel<simd::avx2::Simd> (__m256), tanhKernel or log10Kernel.

#include "ScalarMath.h"
#include "simd/SimdLevel.h"

namespace dsp::vmath
{
// out[i] = sin (in[i]) for 0 <= i < count; in and out may be the same array. The first form runs
// the level chosen for this CPU (KernelChoice.h), the second a given one (which must be
// supported). Realtime safe: no allocation, no locks.
void sin (const float* in, float* out, int count) noexcept;
void sin (const float* in, float* out, int count, simd::SimdLevel level) noexcept;

// out[i] = std::tanh (in[i]), bit for bit, as sin above.
void tanh (const float* in, float* out, int count) noexcept;
void tanh (const float* in, float* out, int count, simd::SimdLevel level) noexcept;

// out[i] = std::log10 (in[i]), bit for bit, as sin above.
void log10 (const float* in, float* out, int count) noexcept;
void log10 (const float* in, float* out, int count, simd::SimdLevel level) noexcept;
} // namespace dsp::vmath
