// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The instruction-set levels the vector code is built for, and the one this CPU runs.

namespace dsp::simd
{
enum class SimdLevel
{
    plain, // 1 float per step, every kernel's width-1 instance: any CPU, and the only level off x86-64
    sse2,  // 4 floats per step, the x86-64 baseline
    avx2,  // 8 floats, needs AVX2 and FMA
    avx512 // 16 floats, needs AVX-512F as well
};

// The widest level this CPU runs; detected once at load time.
SimdLevel fastestSimdLevel() noexcept;
bool isSupported (SimdLevel level) noexcept;
const char* nameOf (SimdLevel level) noexcept; // "plain", "sse2", "avx2", "avx512"

// The levels built into this program, lowest first: the x86 levels only on x86-64.
#if defined(__x86_64__)
inline constexpr SimdLevel allSimdLevels[] { SimdLevel::plain, SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512 };
#else
inline constexpr SimdLevel allSimdLevels[] { SimdLevel::plain };
#endif
} // namespace dsp::simd
