// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The C library's single-precision functions, one value at a time, returning for every float
// exactly what glibc 2.36 returns on x86-64, on any CPU: the reference renders were made there,
// and another CPU's C library rounds some results its own way (ARM64's glibc is built with fused
// multiply-adds, so its tanhf, log10f, tanf and atan2f differ in the last bits for some inputs).
// Our code is float and double arithmetic written out step by step, built like everything else
// without contracted multiply-adds, so it rounds alike wherever it runs.
//
// The chain calls these wherever it would call std::sin, std::tanh and so on, except where the
// C library's result is the same on every CPU the plug-in runs on (docs/vector-math.md has the
// list). The array versions of sin, tanh and log10 are in VectorMath.h.

namespace dsp::vmath
{
// glibc's sinf as its FMA variant computes it (the one it picks on a CPU with FMA and AVX2).
float sin (float x) noexcept;

// glibc's tanhf, with the expm1f it calls.
float tanh (float x) noexcept;

// glibc's log10f, with the logf it calls (whose FMA and SSE2 variants agree for every float).
float log10 (float x) noexcept;

// glibc's tanf (not built with FMA on x86-64).
float tan (float x) noexcept;

// glibc's atanf, and the atan2f that calls it.
float atan (float x) noexcept;
float atan2 (float y, float x) noexcept;
} // namespace dsp::vmath
