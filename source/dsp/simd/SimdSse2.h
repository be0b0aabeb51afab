// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Four floats per step with SSE2, which every x86-64 CPU has.

#include <cstdint>
#include <emmintrin.h>

namespace dsp::simd::sse2
{
struct Simd
{
    using Floats = __m128;
    using Doubles = __m128d;
    using Ints = __m128i;
    using Mask = __m128i;
    static constexpr int width = 4;
    // Without a fused multiply-add the products and sums round one by one. For |x| < 32 that still
    // gives glibc's fused result for every float (the first difference is at 53.42); from 32 on the
    // scalar version takes over.
    static constexpr std::int32_t polynomialEndBits = 0x42000000;

    static Floats load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void store (float* p, Floats v) noexcept { _mm_storeu_ps (p, v); }

    static Doubles broadcast (double v) noexcept { return _mm_set1_pd (v); }
    static Doubles multiply (Doubles a, Doubles b) noexcept { return _mm_mul_pd (a, b); }
    static Doubles multiplyAdd (Doubles a, Doubles b, Doubles c) noexcept { return _mm_add_pd (_mm_mul_pd (a, b), c); }

    static Doubles add (Doubles a, Doubles b) noexcept { return _mm_add_pd (a, b); }
    static Doubles subtract (Doubles a, Doubles b) noexcept { return _mm_sub_pd (a, b); }
    // table[index] for the low and the high half of the lanes (SSE2 has no gather).
    static Doubles lowGather (const double* table, Ints index) noexcept
    {
        return _mm_set_pd (table[_mm_cvtsi128_si32 (_mm_srli_si128 (index, 4))], table[_mm_cvtsi128_si32 (index)]);
    }
    static Doubles highGather (const double* table, Ints index) noexcept { return lowGather (table, _mm_srli_si128 (index, 8)); }

    static Doubles lowToDoubles (Floats v) noexcept { return _mm_cvtps_pd (v); }
    static Doubles highToDoubles (Floats v) noexcept { return _mm_cvtps_pd (_mm_movehl_ps (v, v)); }
    static Floats toFloats (Doubles low, Doubles high) noexcept
    {
        return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
    }

    static Ints truncate (Doubles low, Doubles high) noexcept
    {
        return _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (low), _mm_cvttpd_epi32 (high));
    }
    static Doubles lowIntsToDoubles (Ints v) noexcept { return _mm_cvtepi32_pd (v); }
    static Doubles highIntsToDoubles (Ints v) noexcept { return _mm_cvtepi32_pd (_mm_srli_si128 (v, 8)); }

    static Ints bitsOf (Floats v) noexcept { return _mm_castps_si128 (v); }
    static Ints add (Ints v, std::int32_t k) noexcept { return _mm_add_epi32 (v, _mm_set1_epi32 (k)); }
    static Ints bitAnd (Ints v, std::int32_t k) noexcept { return _mm_and_si128 (v, _mm_set1_epi32 (k)); }
    static Ints shiftLeft (Ints v, int n) noexcept { return _mm_slli_epi32 (v, n); }
    static Ints shiftRight (Ints v, int n) noexcept { return _mm_srai_epi32 (v, n); }
    static Floats flipSigns (Floats v, Ints signBits) noexcept
    {
        return _mm_castsi128_ps (_mm_xor_si128 (_mm_castps_si128 (v), signBits));
    }

    static Mask isNonZero (Ints v) noexcept
    {
        return _mm_xor_si128 (_mm_cmpeq_epi32 (v, _mm_setzero_si128()), _mm_set1_epi32 (-1));
    }
    static Mask isLess (Ints v, std::int32_t k) noexcept { return _mm_cmplt_epi32 (v, _mm_set1_epi32 (k)); }
    static Mask isNotLess (Ints v, std::int32_t k) noexcept { return _mm_cmpgt_epi32 (v, _mm_set1_epi32 (k - 1)); }
    static Mask both (Mask a, Mask b) noexcept { return _mm_and_si128 (a, b); }
    static bool anyLane (Mask m) noexcept { return _mm_movemask_epi8 (m) != 0; }
    static Floats select (Mask m, Floats ifSet, Floats ifClear) noexcept
    {
        const __m128 mask = _mm_castsi128_ps (m);
        return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear));
    }

    // Single precision, lane by lane.
    static Floats broadcastFloat (float v) noexcept { return _mm_set1_ps (v); }
    static Floats add (Floats a, Floats b) noexcept { return _mm_add_ps (a, b); }
    static Floats subtract (Floats a, Floats b) noexcept { return _mm_sub_ps (a, b); }
    static Floats multiply (Floats a, Floats b) noexcept { return _mm_mul_ps (a, b); }
    static Floats divide (Floats a, Floats b) noexcept { return _mm_div_ps (a, b); }
    static Ints truncate (Floats v) noexcept { return _mm_cvttps_epi32 (v); }
    static Floats toFloats (Ints v) noexcept { return _mm_cvtepi32_ps (v); }
    static Floats fromBits (Ints v) noexcept { return _mm_castsi128_ps (v); }
    static Ints add (Ints a, Ints b) noexcept { return _mm_add_epi32 (a, b); }
    static Ints subtract (Ints a, Ints b) noexcept { return _mm_sub_epi32 (a, b); }
    static Mask isEqual (Ints v, std::int32_t k) noexcept { return _mm_cmpeq_epi32 (v, _mm_set1_epi32 (k)); }

    // Whole lanes of ints, comparisons of floats, reads and writes at indices: four comb lines,
    // plate lines or taps at a time (the stages' kernels).
    static Ints loadInts (const int* p) noexcept { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)); }
    static void storeInts (int* p, Ints v) noexcept { _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), v); }
    static Ints broadcastInt (int v) noexcept { return _mm_set1_epi32 (v); }
    static Floats alternate (float even, float odd) noexcept { return _mm_setr_ps (even, odd, even, odd); }
    // std::max (a, b) and std::min (a, b), NaN included: a unless b wins the comparison.
    static Floats maxLikeStd (Floats a, Floats b) noexcept { return _mm_max_ps (b, a); }
    static Floats minLikeStd (Floats a, Floats b) noexcept { return _mm_min_ps (b, a); }
    static Mask isGreater (Floats a, Floats b) noexcept { return _mm_castps_si128 (_mm_cmpgt_ps (a, b)); }
    static Mask isLess (Floats a, Floats b) noexcept { return _mm_castps_si128 (_mm_cmplt_ps (a, b)); }
    // ! (a <= b): greater, or either is NaN.
    static Mask isGreaterOrUnordered (Floats a, Floats b) noexcept { return _mm_castps_si128 (_mm_cmpnle_ps (a, b)); }
    static Floats magnitude (Floats v) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); }
    static int laneBits (Mask m) noexcept { return _mm_movemask_ps (_mm_castsi128_ps (m)); }
    static bool allLanes (Mask m) noexcept { return laneBits (m) == 0xf; }
    static Ints bitAnd (Ints a, Ints b) noexcept { return _mm_and_si128 (a, b); }
    static Mask isEqual (Ints a, Ints b) noexcept { return _mm_cmpeq_epi32 (a, b); }
    static Mask isLess (Ints a, Ints b) noexcept { return _mm_cmplt_epi32 (a, b); }
    static Ints selectInts (Mask m, Ints ifSet, Ints ifClear) noexcept
    {
        return _mm_or_si128 (_mm_and_si128 (m, ifSet), _mm_andnot_si128 (m, ifClear));
    }
    // SSE2 has neither gathers nor scatters: one load or store per lane.
    static Floats gather (const float* base, Ints index) noexcept
    {
        alignas (16) int at[width];
        storeInts (at, index);
        return _mm_setr_ps (base[at[0]], base[at[1]], base[at[2]], base[at[3]]);
    }
    static void scatter (float* base, Ints index, Floats v) noexcept
    {
        alignas (16) int at[width];
        alignas (16) float values[width];
        storeInts (at, index);
        store (values, v);
        for (int k = 0; k < width; ++k)
            base[at[k]] = values[k];
    }
    // Lane j of p0..p3: base[index_j + 0..3], one 4-float load per lane and a transpose.
    static void loadFourInARow (const float* base, Ints index, Floats& p0, Floats& p1, Floats& p2, Floats& p3) noexcept
    {
        alignas (16) int at[width];
        storeInts (at, index);
        p0 = _mm_loadu_ps (base + at[0]);
        p1 = _mm_loadu_ps (base + at[1]);
        p2 = _mm_loadu_ps (base + at[2]);
        p3 = _mm_loadu_ps (base + at[3]);
        _MM_TRANSPOSE4_PS (p0, p1, p2, p3);
    }
    // One butterfly stage within the vector: lane k and lane k + stride become p + q and p - q.
    static Floats butterfly (Floats v, int stride) noexcept
    {
        const Floats partner = stride == 1 ? _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1))
                                           : _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2));
        const Mask isUpper = stride == 1 ? _mm_setr_epi32 (0, -1, 0, -1) : _mm_setr_epi32 (0, 0, -1, -1);
        return select (isUpper, _mm_sub_ps (partner, v), _mm_add_ps (v, partner));
    }
    // The lowest two lanes, or the lowest alone, from and to memory; zeros above (the tape's two
    // sides, or its left side alone).
    static Floats loadPair (const float* p) noexcept { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))); }
    static void storePair (float* p, Floats v) noexcept { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }
    static Floats loadFirst (const float* p) noexcept { return _mm_load_ss (p); }
    static void storeFirst (float* p, Floats v) noexcept { _mm_store_ss (p, v); }
    // columns[k] gets rows[0][k] .. rows[3][k].
    static void transposeFour (const float* const (&rows)[4], Floats (&columns)[4]) noexcept
    {
        columns[0] = _mm_loadu_ps (rows[0]);
        columns[1] = _mm_loadu_ps (rows[1]);
        columns[2] = _mm_loadu_ps (rows[2]);
        columns[3] = _mm_loadu_ps (rows[3]);
        _MM_TRANSPOSE4_PS (columns[0], columns[1], columns[2], columns[3]);
    }
};
} // namespace dsp::simd::sse2
