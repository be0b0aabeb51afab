// The network's step with eight lanes of AVX2 (see PlateNetwork.h).

#include "PlateNetwork.h"

#include <immintrin.h>

namespace dsp::plate_network_avx2
{
// The eight-lane AVX2 operations for the step and LFO code that PlateNetworkSimd.h brings into
// this namespace below.
struct Lanes
{
    using Floats = __m256;
    using Ints = __m256i;
    // 32 lines make four vectors of eight.
    static constexpr int width = 8;

    static Floats load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, Floats v) noexcept { _mm256_storeu_ps (p, v); }
    static Ints loadInt (const int* p) noexcept { return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)); }
    static void storeInt (int* p, Ints v) noexcept { _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), v); }
    static Floats broadcast (float v) noexcept { return _mm256_set1_ps (v); }
    static Ints broadcastInt (int v) noexcept { return _mm256_set1_epi32 (v); }
    // Because eight is even, a vector whose first line index is a multiple of eight has each
    // line's parity in its own lane.
    static Floats alternate (float even, float odd) noexcept
    {
        return _mm256_setr_ps (even, odd, even, odd, even, odd, even, odd);
    }

    static Floats add (Floats a, Floats b) noexcept { return _mm256_add_ps (a, b); }
    static Floats sub (Floats a, Floats b) noexcept { return _mm256_sub_ps (a, b); }
    static Floats mul (Floats a, Floats b) noexcept { return _mm256_mul_ps (a, b); }
    // std::max (a, b): a unless a < b.
    static Floats maxLikeStd (Floats a, Floats b) noexcept { return _mm256_max_ps (b, a); }
    // Ordered compare: a lane holding NaN yields false.
    static Floats greater (Floats a, Floats b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
    // blendv picks by each lane's sign bit, so masks from the compares here (all ones or all zeros
    // per lane) select whole lanes.
    static Floats select (Floats mask, Floats ifSet, Floats ifClear) noexcept { return _mm256_blendv_ps (ifClear, ifSet, mask); }
    static Ints truncate (Floats v) noexcept { return _mm256_cvttps_epi32 (v); }
    static Floats toFloat (Ints v) noexcept { return _mm256_cvtepi32_ps (v); }

    static Ints addInt (Ints a, Ints b) noexcept { return _mm256_add_epi32 (a, b); }
    static Ints subInt (Ints a, Ints b) noexcept { return _mm256_sub_epi32 (a, b); }
    static Ints andInt (Ints a, Ints b) noexcept { return _mm256_and_si256 (a, b); }
    static Ints equalInt (Ints a, Ints b) noexcept { return _mm256_cmpeq_epi32 (a, b); }
    // A byte-wise blend, which still selects whole lanes because the compare masks fill each
    // 32-bit lane.
    static Ints selectInt (Ints mask, Ints ifSet, Ints ifClear) noexcept { return _mm256_blendv_epi8 (ifClear, ifSet, mask); }
    // Scale 4 is sizeof (float), so indices count floats, not bytes.
    static Floats gather (const float* base, Ints index) noexcept { return _mm256_i32gather_ps (base, index, 4); }
    // AVX2 has no scatter: one store per lane.
    static void scatter (float* base, Ints index, Floats v) noexcept
    {
        // Lanes are stored in order 0 to 7, so if two lanes share an index, the higher lane's
        // value is the one left.
        alignas (32) int at[width];
        alignas (32) float values[width];
        storeInt (at, index);
        store (values, v);
        for (int k = 0; k < width; ++k)
            base[at[k]] = values[k];
    }

    // One butterfly stage within the vector: lane k and lane k + stride become p + q and p - q.
    static Floats butterfly (Floats v, int stride) noexcept
    {
        // Example with stride 2: lane 1's partner is lane 3, lane 1 gets v1 + v3 and lane 3 gets
        // v1 - v3 (partner minus self), so the lower lane's value is always the minuend.
        const Ints lane = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
        const Ints strideBits = _mm256_set1_epi32 (stride);
        const Floats partner = _mm256_permutevar8x32_ps (v, _mm256_xor_si256 (lane, strideBits));
        const Ints isUpper = _mm256_cmpeq_epi32 (_mm256_and_si256 (lane, strideBits), strideBits);
        return _mm256_blendv_ps (_mm256_add_ps (v, partner), _mm256_sub_ps (partner, v), _mm256_castsi256_ps (isUpper));
    }
};

#include "PlateNetworkSimd.h"
} // namespace dsp::plate_network_avx2

namespace dsp
{
// Read by plateNetworkKernelsFor when the level is avx2.
PlateNetworkKernels plateNetworkKernelsAvx2() noexcept
{
    return { plate_network_avx2::plateNetworkStep, plate_network_avx2::plateLfoAdvance };
}
} // namespace dsp
