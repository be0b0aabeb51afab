// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The instruction-set levels the vector code is built for, and the one this CPU runs.

namespace dsp::simd
{
enum class SimdLevel
{
    sse2,  // 4 floats per step, the x86-64 baseline
    avx2,  // 8 floats, needs AVX2 and FMA
    avx512 // 16 floats, needs AVX-512F as well
};

// The widest level this CPU runs; detected once at load time.
SimdLevel fastestSimdLevel() noexcept;
bool isSupported (SimdLevel level) noexcept;
const char* nameOf (SimdLevel level) noexcept; // "sse2", "avx2", "avx512"
inline constexpr SimdLevel allSimdLevels[] { SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512 };
} // namespace dsp::simd
