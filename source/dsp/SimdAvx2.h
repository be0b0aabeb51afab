/*
 * Describes the AVX2 level for the vector-math kernel templates as static wrappers over
 * intrinsics. A vector holds eight floats, handled as two four-lane halves of doubles, and masks
 * are int vectors with every bit of a lane set or clear. A kernel widens its floats into a low and
 * a high half of doubles, evaluates them with fused multiply-adds, and narrows them back with
 * toFloats. The integer operations test float bit patterns, and their masks steer select and
 * anyLane.
 */
#pragma once

// Eight floats per step with AVX2 and FMA. Include only in code compiled with -mavx2 -mfma.

#include <cstdint>

// GCC 12's AVX2 gathers start from a self-initialised "undefined" vector, which -Wuninitialized
// reports wherever they are inlined (GCC bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

namespace dsp::vmath::avx2
{
struct Simd
{
    using Floats = __m256;
    using Doubles = __m256d;
    using Ints = __m256i;
    using Mask = __m256i;
    static constexpr int width = 8;
    // Fused multiply-adds: the whole one-step range matches glibc.
    static constexpr std::int32_t polynomialEndBits = 0x42F00000;

    static Floats load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, Floats v) noexcept { _mm256_storeu_ps (p, v); }

    static Doubles broadcast (double v) noexcept { return _mm256_set1_pd (v); }
    static Doubles multiply (Doubles a, Doubles b) noexcept { return _mm256_mul_pd (a, b); }
    static Doubles multiplyAdd (Doubles a, Doubles b, Doubles c) noexcept { return _mm256_fmadd_pd (a, b, c); }

    static Doubles add (Doubles a, Doubles b) noexcept { return _mm256_add_pd (a, b); }
    static Doubles subtract (Doubles a, Doubles b) noexcept { return _mm256_sub_pd (a, b); }
    // table[index] for the low and the high half of the lanes.
    static Doubles lowGather (const double* table, Ints index) noexcept
    {
        // Scale 8 is sizeof (double). The four low int32 indices select four doubles.
        return _mm256_i32gather_pd (table, _mm256_castsi256_si128 (index), 8);
    }
    static Doubles highGather (const double* table, Ints index) noexcept
    {
        return _mm256_i32gather_pd (table, _mm256_extracti128_si256 (index, 1), 8);
    }

    static Doubles lowToDoubles (Floats v) noexcept { return _mm256_cvtps_pd (_mm256_castps256_ps128 (v)); }
    static Doubles highToDoubles (Floats v) noexcept { return _mm256_cvtps_pd (_mm256_extractf128_ps (v, 1)); }
    static Floats toFloats (Doubles low, Doubles high) noexcept
    {
        // _mm256_set_m128 takes the high half first.
        return _mm256_set_m128 (_mm256_cvtpd_ps (high), _mm256_cvtpd_ps (low));
    }

    static Ints truncate (Doubles low, Doubles high) noexcept
    {
        // Each half truncates toward zero. The high half goes into the upper 128 bits.
        return _mm256_set_m128i (_mm256_cvttpd_epi32 (high), _mm256_cvttpd_epi32 (low));
    }
    static Doubles lowIntsToDoubles (Ints v) noexcept { return _mm256_cvtepi32_pd (_mm256_castsi256_si128 (v)); }
    static Doubles highIntsToDoubles (Ints v) noexcept { return _mm256_cvtepi32_pd (_mm256_extracti128_si256 (v, 1)); }

    static Ints bitsOf (Floats v) noexcept { return _mm256_castps_si256 (v); }
    static Ints add (Ints v, std::int32_t k) noexcept { return _mm256_add_epi32 (v, _mm256_set1_epi32 (k)); }
    static Ints bitAnd (Ints v, std::int32_t k) noexcept { return _mm256_and_si256 (v, _mm256_set1_epi32 (k)); }
    static Ints shiftLeft (Ints v, int n) noexcept { return _mm256_slli_epi32 (v, n); }
    // An arithmetic shift keeps the sign. In sinKernel, a scaled value of 0x1800000 plus 0x800000
    // is 0x2000000, which shifts right by 24 to quadrant 2.
    static Ints shiftRight (Ints v, int n) noexcept { return _mm256_srai_epi32 (v, n); }
    static Floats flipSigns (Floats v, Ints signBits) noexcept
    {
        // XOR with a lane's 0x80000000 flips its sign, and a zero lane leaves it unchanged.
        return _mm256_castsi256_ps (_mm256_xor_si256 (_mm256_castps_si256 (v), signBits));
    }

    static Mask isNonZero (Ints v) noexcept
    {
        // AVX2 has no integer not-equal compare, so the code tests for equality with zero and
        // inverts.
        return _mm256_xor_si256 (_mm256_cmpeq_epi32 (v, _mm256_setzero_si256()), _mm256_set1_epi32 (-1));
    }
    // Only greater-than exists, so v < k is computed as k > v.
    static Mask isLess (Ints v, std::int32_t k) noexcept { return _mm256_cmpgt_epi32 (_mm256_set1_epi32 (k), v); }
    // v >= k is computed as v > k - 1, so k must be above INT32_MIN.
    static Mask isNotLess (Ints v, std::int32_t k) noexcept { return _mm256_cmpgt_epi32 (v, _mm256_set1_epi32 (k - 1)); }
    static Mask both (Mask a, Mask b) noexcept { return _mm256_and_si256 (a, b); }
    // testz of m with itself returns 1 only when every bit is clear.
    static bool anyLane (Mask m) noexcept { return ! _mm256_testz_si256 (m, m); }
    static Floats select (Mask m, Floats ifSet, Floats ifClear) noexcept
    {
        // blendv reads only the top bit of each lane, which the masks here set or clear in whole
        // lanes.
        return _mm256_blendv_ps (ifClear, ifSet, _mm256_castsi256_ps (m));
    }

    // Single precision, lane by lane.
    static Floats broadcastFloat (float v) noexcept { return _mm256_set1_ps (v); }
    static Floats add (Floats a, Floats b) noexcept { return _mm256_add_ps (a, b); }
    static Floats subtract (Floats a, Floats b) noexcept { return _mm256_sub_ps (a, b); }
    static Floats multiply (Floats a, Floats b) noexcept { return _mm256_mul_ps (a, b); }
    static Floats divide (Floats a, Floats b) noexcept { return _mm256_div_ps (a, b); }
    static Ints truncate (Floats v) noexcept { return _mm256_cvttps_epi32 (v); }
    static Floats toFloats (Ints v) noexcept { return _mm256_cvtepi32_ps (v); }
    static Floats fromBits (Ints v) noexcept { return _mm256_castsi256_ps (v); }
    static Ints add (Ints a, Ints b) noexcept { return _mm256_add_epi32 (a, b); }
    static Ints subtract (Ints a, Ints b) noexcept { return _mm256_sub_epi32 (a, b); }
    static Mask isEqual (Ints v, std::int32_t k) noexcept { return _mm256_cmpeq_epi32 (v, _mm256_set1_epi32 (k)); }
};
} // namespace dsp::vmath::avx2
