// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Eight floats per step with AVX2 and FMA. Include only in code compiled with -mavx2 -mfma.

#include <cstdint>

// GCC 12's AVX2 gathers start from a self-initialised "undefined" vector, which -Wuninitialized
// reports wherever they are inlined (GCC bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

namespace dsp::simd::avx2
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
        return _mm256_set_m128 (_mm256_cvtpd_ps (high), _mm256_cvtpd_ps (low));
    }

    static Ints truncate (Doubles low, Doubles high) noexcept
    {
        return _mm256_set_m128i (_mm256_cvttpd_epi32 (high), _mm256_cvttpd_epi32 (low));
    }
    static Doubles lowIntsToDoubles (Ints v) noexcept { return _mm256_cvtepi32_pd (_mm256_castsi256_si128 (v)); }
    static Doubles highIntsToDoubles (Ints v) noexcept { return _mm256_cvtepi32_pd (_mm256_extracti128_si256 (v, 1)); }

    static Ints bitsOf (Floats v) noexcept { return _mm256_castps_si256 (v); }
    static Ints add (Ints v, std::int32_t k) noexcept { return _mm256_add_epi32 (v, _mm256_set1_epi32 (k)); }
    static Ints bitAnd (Ints v, std::int32_t k) noexcept { return _mm256_and_si256 (v, _mm256_set1_epi32 (k)); }
    static Ints shiftLeft (Ints v, int n) noexcept { return _mm256_slli_epi32 (v, n); }
    static Ints shiftRight (Ints v, int n) noexcept { return _mm256_srai_epi32 (v, n); }
    static Floats flipSigns (Floats v, Ints signBits) noexcept
    {
        return _mm256_castsi256_ps (_mm256_xor_si256 (_mm256_castps_si256 (v), signBits));
    }

    static Mask isNonZero (Ints v) noexcept
    {
        return _mm256_xor_si256 (_mm256_cmpeq_epi32 (v, _mm256_setzero_si256()), _mm256_set1_epi32 (-1));
    }
    static Mask isLess (Ints v, std::int32_t k) noexcept { return _mm256_cmpgt_epi32 (_mm256_set1_epi32 (k), v); }
    static Mask isNotLess (Ints v, std::int32_t k) noexcept { return _mm256_cmpgt_epi32 (v, _mm256_set1_epi32 (k - 1)); }
    static Mask both (Mask a, Mask b) noexcept { return _mm256_and_si256 (a, b); }
    static bool anyLane (Mask m) noexcept { return ! _mm256_testz_si256 (m, m); }
    static Floats select (Mask m, Floats ifSet, Floats ifClear) noexcept
    {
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

    // Whole lanes of ints, comparisons of floats, reads and writes at indices (the stages' kernels).
    static Ints loadInts (const int* p) noexcept { return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)); }
    static void storeInts (int* p, Ints v) noexcept { _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), v); }
    // Set lanes as -1, clear ones as 0.
    static Ints broadcastInt (int v) noexcept { return _mm256_set1_epi32 (v); }
    static Floats alternate (float even, float odd) noexcept
    {
        return _mm256_setr_ps (even, odd, even, odd, even, odd, even, odd);
    }
    // std::max (a, b) and std::min (a, b), NaN included: a unless b wins the comparison.
    static Floats maxLikeStd (Floats a, Floats b) noexcept { return _mm256_max_ps (b, a); }
    static Floats minLikeStd (Floats a, Floats b) noexcept { return _mm256_min_ps (b, a); }
    static Mask isGreater (Floats a, Floats b) noexcept { return _mm256_castps_si256 (_mm256_cmp_ps (a, b, _CMP_GT_OQ)); }
    static Mask isLess (Floats a, Floats b) noexcept { return _mm256_castps_si256 (_mm256_cmp_ps (a, b, _CMP_LT_OQ)); }
    // ! (a <= b): greater, or either is NaN.
    static Mask isGreaterOrUnordered (Floats a, Floats b) noexcept
    {
        return _mm256_castps_si256 (_mm256_cmp_ps (a, b, _CMP_NLE_UQ));
    }
    static Floats magnitude (Floats v) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), v); }
    static int laneBits (Mask m) noexcept { return _mm256_movemask_ps (_mm256_castsi256_ps (m)); }
    static Ints bitAnd (Ints a, Ints b) noexcept { return _mm256_and_si256 (a, b); }
    static Mask isEqual (Ints a, Ints b) noexcept { return _mm256_cmpeq_epi32 (a, b); }
    static Mask isLess (Ints a, Ints b) noexcept { return _mm256_cmpgt_epi32 (b, a); }
    static Ints selectInts (Mask m, Ints ifSet, Ints ifClear) noexcept { return _mm256_blendv_epi8 (ifClear, ifSet, m); }
    static Floats gather (const float* base, Ints index) noexcept { return _mm256_i32gather_ps (base, index, 4); }
    static bool allLanes (Mask m) noexcept { return laneBits (m) == 0xff; }
    // Lane j of p0..p3: base[index_j + 0..3], with one 4-float load per lane and a transpose
    // instead of four gathers (slow on some CPUs).
    static void loadFourInARow (const float* base, Ints index, Floats& p0, Floats& p1, Floats& p2, Floats& p3) noexcept
    {
        alignas (32) int at[width];
        storeInts (at, index);
        // Row m holds lane m's four in its low half and lane m + 4's in its high half.
        auto row = [&] (int m) {
            return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (base + at[m])), _mm_loadu_ps (base + at[m + 4]),
                                         1);
        };
        const Floats r0 = row (0), r1 = row (1), r2 = row (2), r3 = row (3);
        const Floats t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
        const Floats t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
        auto low = [] (Floats a, Floats b) {
            return _mm256_castpd_ps (_mm256_unpacklo_pd (_mm256_castps_pd (a), _mm256_castps_pd (b)));
        };
        auto high = [] (Floats a, Floats b) {
            return _mm256_castpd_ps (_mm256_unpackhi_pd (_mm256_castps_pd (a), _mm256_castps_pd (b)));
        };
        p0 = low (t0, t2);
        p1 = high (t0, t2);
        p2 = low (t1, t3);
        p3 = high (t1, t3);
    }
    // AVX2 has no scatter: one store per lane.
    static void scatter (float* base, Ints index, Floats v) noexcept
    {
        alignas (32) int at[width];
        alignas (32) float values[width];
        storeInts (at, index);
        store (values, v);
        for (int k = 0; k < width; ++k)
            base[at[k]] = values[k];
    }
    // One butterfly stage within the vector: lane k and lane k + stride become p + q and p - q.
    static Floats butterfly (Floats v, int stride) noexcept
    {
        const Ints lane = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
        const Ints strideBits = _mm256_set1_epi32 (stride);
        const Floats partner = _mm256_permutevar8x32_ps (v, _mm256_xor_si256 (lane, strideBits));
        const Ints isUpper = _mm256_cmpeq_epi32 (_mm256_and_si256 (lane, strideBits), strideBits);
        return _mm256_blendv_ps (_mm256_add_ps (v, partner), _mm256_sub_ps (partner, v), _mm256_castsi256_ps (isUpper));
    }

    // columns[k] gets rows[0][k] .. rows[3][k] in its low four lanes, zeros above (the combs' four lines).
    static void transposeFour (const float* const (&rows)[4], Floats (&columns)[4]) noexcept
    {
        __m128 r0 = _mm_loadu_ps (rows[0]), r1 = _mm_loadu_ps (rows[1]), r2 = _mm_loadu_ps (rows[2]), r3 = _mm_loadu_ps (rows[3]);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        columns[0] = _mm256_zextps128_ps256 (r0);
        columns[1] = _mm256_zextps128_ps256 (r1);
        columns[2] = _mm256_zextps128_ps256 (r2);
        columns[3] = _mm256_zextps128_ps256 (r3);
    }

    // Two groups of four lanes (the grains' two sides): a value for each half, four values in
    // both halves, and gathers of the halves from their own arrays.
    static Floats halves (float low, float high) noexcept { return _mm256_set_m128 (_mm_set1_ps (high), _mm_set1_ps (low)); }
    static Floats fourTwice (const float* p) noexcept
    {
        const __m128 v = _mm_loadu_ps (p);
        return _mm256_set_m128 (v, v);
    }
    static Floats gatherHalves (const float* lowBase, const float* highBase, Ints index) noexcept
    {
        return _mm256_set_m128 (_mm_i32gather_ps (highBase, _mm256_extracti128_si256 (index, 1), 4),
                                _mm_i32gather_ps (lowBase, _mm256_castsi256_si128 (index), 4));
    }
};
} // namespace dsp::simd::avx2
