// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Sixteen floats per step with AVX-512F. Include only in code compiled with -mavx512f.

#include <cstdint>

// GCC 12's AVX-512 header starts some results from a self-initialised "undefined" vector, which
// -Wuninitialized and -Wmaybe-uninitialized report wherever those intrinsics are inlined (GCC bug
// 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

namespace dsp::simd::avx512
{
struct Simd
{
    using Floats = __m512;
    using Doubles = __m512d;
    using Ints = __m512i;
    using Mask = __mmask16;
    static constexpr int width = 16;
    // Fused multiply-adds: the whole one-step range matches glibc.
    static constexpr std::int32_t polynomialEndBits = 0x42F00000;

    static Floats load (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static void store (float* p, Floats v) noexcept { _mm512_storeu_ps (p, v); }

    static Doubles broadcast (double v) noexcept { return _mm512_set1_pd (v); }
    static Doubles multiply (Doubles a, Doubles b) noexcept { return _mm512_mul_pd (a, b); }
    static Doubles multiplyAdd (Doubles a, Doubles b, Doubles c) noexcept { return _mm512_fmadd_pd (a, b, c); }

    static Doubles add (Doubles a, Doubles b) noexcept { return _mm512_add_pd (a, b); }
    static Doubles subtract (Doubles a, Doubles b) noexcept { return _mm512_sub_pd (a, b); }
    // table[index] for the low and the high half of the lanes.
    static Doubles lowGather (const double* table, Ints index) noexcept
    {
        return _mm512_i32gather_pd (_mm512_castsi512_si256 (index), table, 8);
    }
    static Doubles highGather (const double* table, Ints index) noexcept
    {
        return _mm512_i32gather_pd (_mm512_extracti64x4_epi64 (index, 1), table, 8);
    }

    static Doubles lowToDoubles (Floats v) noexcept { return _mm512_cvtps_pd (_mm512_castps512_ps256 (v)); }
    static Doubles highToDoubles (Floats v) noexcept
    {
        return _mm512_cvtps_pd (_mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (v), 1)));
    }
    static Floats toFloats (Doubles low, Doubles high) noexcept
    {
        const __m512d lowHalf = _mm512_castpd256_pd512 (_mm256_castps_pd (_mm512_cvtpd_ps (low)));
        return _mm512_castpd_ps (_mm512_insertf64x4 (lowHalf, _mm256_castps_pd (_mm512_cvtpd_ps (high)), 1));
    }

    static Ints truncate (Doubles low, Doubles high) noexcept
    {
        return _mm512_inserti64x4 (_mm512_castsi256_si512 (_mm512_cvttpd_epi32 (low)), _mm512_cvttpd_epi32 (high), 1);
    }
    static Doubles lowIntsToDoubles (Ints v) noexcept { return _mm512_cvtepi32_pd (_mm512_castsi512_si256 (v)); }
    static Doubles highIntsToDoubles (Ints v) noexcept { return _mm512_cvtepi32_pd (_mm512_extracti64x4_epi64 (v, 1)); }

    static Ints bitsOf (Floats v) noexcept { return _mm512_castps_si512 (v); }
    static Ints add (Ints v, std::int32_t k) noexcept { return _mm512_add_epi32 (v, _mm512_set1_epi32 (k)); }
    static Ints bitAnd (Ints v, std::int32_t k) noexcept { return _mm512_and_si512 (v, _mm512_set1_epi32 (k)); }
    static Ints shiftLeft (Ints v, unsigned n) noexcept { return _mm512_slli_epi32 (v, n); }
    static Ints shiftRight (Ints v, unsigned n) noexcept { return _mm512_srai_epi32 (v, n); }
    static Floats flipSigns (Floats v, Ints signBits) noexcept
    {
        return _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (v), signBits));
    }

    static Mask isNonZero (Ints v) noexcept { return _mm512_test_epi32_mask (v, v); }
    static Mask isLess (Ints v, std::int32_t k) noexcept { return _mm512_cmplt_epi32_mask (v, _mm512_set1_epi32 (k)); }
    static Mask isNotLess (Ints v, std::int32_t k) noexcept { return _mm512_cmpge_epi32_mask (v, _mm512_set1_epi32 (k)); }
    static Mask both (Mask a, Mask b) noexcept { return (Mask) (a & b); }
    static bool anyLane (Mask m) noexcept { return m != 0; }
    static Floats select (Mask m, Floats ifSet, Floats ifClear) noexcept { return _mm512_mask_blend_ps (m, ifClear, ifSet); }

    // Single precision, lane by lane.
    static Floats broadcastFloat (float v) noexcept { return _mm512_set1_ps (v); }
    static Floats add (Floats a, Floats b) noexcept { return _mm512_add_ps (a, b); }
    static Floats subtract (Floats a, Floats b) noexcept { return _mm512_sub_ps (a, b); }
    static Floats multiply (Floats a, Floats b) noexcept { return _mm512_mul_ps (a, b); }
    static Floats divide (Floats a, Floats b) noexcept { return _mm512_div_ps (a, b); }
    static Ints truncate (Floats v) noexcept { return _mm512_cvttps_epi32 (v); }
    static Floats toFloats (Ints v) noexcept { return _mm512_cvtepi32_ps (v); }
    static Floats fromBits (Ints v) noexcept { return _mm512_castsi512_ps (v); }
    static Ints add (Ints a, Ints b) noexcept { return _mm512_add_epi32 (a, b); }
    static Ints subtract (Ints a, Ints b) noexcept { return _mm512_sub_epi32 (a, b); }
    static Mask isEqual (Ints v, std::int32_t k) noexcept { return _mm512_cmpeq_epi32_mask (v, _mm512_set1_epi32 (k)); }

    // Whole lanes of ints, comparisons of floats, reads and writes at indices (the plate's kernel).
    static Ints loadInts (const int* p) noexcept { return _mm512_loadu_si512 (p); }
    static void storeInts (int* p, Ints v) noexcept { _mm512_storeu_si512 (p, v); }
    static Ints broadcastInt (int v) noexcept { return _mm512_set1_epi32 (v); }
    static Floats alternate (float even, float odd) noexcept
    {
        return _mm512_mask_blend_ps ((Mask) 0xaaaa, _mm512_set1_ps (even), _mm512_set1_ps (odd));
    }
    // std::max (a, b), NaN included: a unless a < b.
    static Floats maxLikeStd (Floats a, Floats b) noexcept
    {
        return _mm512_mask_blend_ps (_mm512_cmp_ps_mask (a, b, _CMP_LT_OQ), a, b);
    }
    static Mask isGreater (Floats a, Floats b) noexcept { return _mm512_cmp_ps_mask (a, b, _CMP_GT_OQ); }
    static Ints bitAnd (Ints a, Ints b) noexcept { return _mm512_and_si512 (a, b); }
    static Mask isEqual (Ints a, Ints b) noexcept { return _mm512_cmpeq_epi32_mask (a, b); }
    static Ints selectInts (Mask m, Ints ifSet, Ints ifClear) noexcept { return _mm512_mask_blend_epi32 (m, ifClear, ifSet); }
    static Floats gather (const float* base, Ints index) noexcept { return _mm512_i32gather_ps (index, base, 4); }
    static bool allLanes (Mask m) noexcept { return m == 0xffff; }
    static Mask isLess (Ints a, Ints b) noexcept { return _mm512_cmplt_epi32_mask (a, b); }
    static Mask isLess (Floats a, Floats b) noexcept { return _mm512_cmp_ps_mask (a, b, _CMP_LT_OQ); }
    // a > b, or either is NaN.
    static Mask isGreaterOrUnordered (Floats a, Floats b) noexcept { return _mm512_cmp_ps_mask (a, b, _CMP_NLE_UQ); }
    // std::min (a, b): b where b < a, else a.
    static Floats minLikeStd (Floats a, Floats b) noexcept { return _mm512_min_ps (b, a); }
    static Floats laneIndices() noexcept
    {
        return _mm512_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f,
                               15.0f);
    }
    // Lane j of p0..p3: base[index_j + 0..3], with one 4-float load per lane and a transpose
    // instead of four gathers (microcoded on AMD Zen 4).
    static void loadFourInARow (const float* base, Ints index, Floats& p0, Floats& p1, Floats& p2, Floats& p3) noexcept
    {
        loadFourInARowFromHalves (base, base, index, p0, p1, p2, p3);
    }
    // The same with lanes 0 to 7 from lowHalf and 8 to 15 from highHalf (the multi-tap's two
    // sides, each in its own buffer).
    static void loadFourInARowFromHalves (const float* lowHalf, const float* highHalf, Ints index, Floats& p0, Floats& p1,
                                          Floats& p2, Floats& p3) noexcept
    {
        alignas (64) int at[width];
        storeInts (at, index);
        // Row m holds the fours of lanes m, m + 4 (low half) and m + 8, m + 12 (high half).
        auto row = [&] (int m) {
            Floats r = _mm512_castps128_ps512 (_mm_loadu_ps (lowHalf + at[m]));
            r = _mm512_insertf32x4 (r, _mm_loadu_ps (lowHalf + at[m + 4]), 1);
            r = _mm512_insertf32x4 (r, _mm_loadu_ps (highHalf + at[m + 8]), 2);
            return _mm512_insertf32x4 (r, _mm_loadu_ps (highHalf + at[m + 12]), 3);
        };
        const Floats r0 = row (0), r1 = row (1), r2 = row (2), r3 = row (3);
        const Floats t0 = _mm512_unpacklo_ps (r0, r1), t1 = _mm512_unpackhi_ps (r0, r1);
        const Floats t2 = _mm512_unpacklo_ps (r2, r3), t3 = _mm512_unpackhi_ps (r2, r3);
        auto low = [] (Floats a, Floats b) {
            return _mm512_castpd_ps (_mm512_unpacklo_pd (_mm512_castps_pd (a), _mm512_castps_pd (b)));
        };
        auto high = [] (Floats a, Floats b) {
            return _mm512_castpd_ps (_mm512_unpackhi_pd (_mm512_castps_pd (a), _mm512_castps_pd (b)));
        };
        p0 = low (t0, t2);
        p1 = high (t0, t2);
        p2 = low (t1, t3);
        p3 = high (t1, t3);
    }
    // Every line and allpass has its own slots: the lanes never collide.
    static void scatter (float* base, Ints index, Floats v) noexcept { _mm512_i32scatter_ps (base, index, v, 4); }
    // One butterfly stage within the vector: lane k and lane k + stride become p + q and p - q.
    static Floats butterfly (Floats v, int stride) noexcept
    {
        const Ints lane = _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const Ints strideBits = _mm512_set1_epi32 (stride);
        const Floats partner = _mm512_permutexvar_ps (_mm512_xor_si512 (lane, strideBits), v);
        const Mask isUpper = _mm512_test_epi32_mask (lane, strideBits);
        return _mm512_mask_blend_ps (isUpper, _mm512_add_ps (v, partner), _mm512_sub_ps (partner, v));
    }
};
} // namespace dsp::simd::avx512
