// The network's step with sixteen lanes of AVX-512 (see PlateNetwork.h).

#include "PlateNetwork.h"

#include <immintrin.h>

namespace dsp::plate_network_avx512
{
// The vector description that PlateNetworkSimd.h is written against, with sixteen floats or int32s
// per vector and a 16-bit mask for choices per lane. The include that follows it sits in this
// namespace, so the plateNetworkStep and plateLfoAdvance it defines are the AVX-512 ones.
struct Lanes
{
    using Floats = __m512;
    using Ints = __m512i;
    using Mask = __mmask16;
    static constexpr int width = 16;

    static Floats load (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static void store (float* p, Floats v) noexcept { _mm512_storeu_ps (p, v); }
    static Ints loadInt (const int* p) noexcept { return _mm512_loadu_si512 (p); }
    static void storeInt (int* p, Ints v) noexcept { _mm512_storeu_si512 (p, v); }
    static Floats broadcast (float v) noexcept { return _mm512_set1_ps (v); }
    static Ints broadcastInt (int v) noexcept { return _mm512_set1_epi32 (v); }
    static Floats alternate (float even, float odd) noexcept
    {
        // Mask 0xaaaa sets the odd lanes, so the blend puts `odd` in lanes 1, 3, 5 and so on and
        // `even` in lanes 0, 2, 4 and so on.
        return _mm512_mask_blend_ps ((Mask) 0xaaaa, _mm512_set1_ps (even), _mm512_set1_ps (odd));
    }

    static Floats add (Floats a, Floats b) noexcept { return _mm512_add_ps (a, b); }
    static Floats sub (Floats a, Floats b) noexcept { return _mm512_sub_ps (a, b); }
    static Floats mul (Floats a, Floats b) noexcept { return _mm512_mul_ps (a, b); }
    // std::max (a, b): a unless a < b.
    static Floats maxLikeStd (Floats a, Floats b) noexcept
    {
        // The ordered less-than is false when either lane is NaN, so a NaN in a keeps a, the same
        // choice as std::max's (a < b) ? b : a.
        return _mm512_mask_blend_ps (_mm512_cmp_ps_mask (a, b, _CMP_LT_OQ), a, b);
    }
    static Mask greater (Floats a, Floats b) noexcept { return _mm512_cmp_ps_mask (a, b, _CMP_GT_OQ); }
    static Floats select (Mask mask, Floats ifSet, Floats ifClear) noexcept
    {
        // The blend takes its second operand where the mask bit is set, hence ifClear before
        // ifSet.
        return _mm512_mask_blend_ps (mask, ifClear, ifSet);
    }
    // Truncates toward zero like a C cast; callers that need a floor correct the result
    // themselves.
    static Ints truncate (Floats v) noexcept { return _mm512_cvttps_epi32 (v); }
    static Floats toFloat (Ints v) noexcept { return _mm512_cvtepi32_ps (v); }

    static Ints addInt (Ints a, Ints b) noexcept { return _mm512_add_epi32 (a, b); }
    static Ints subInt (Ints a, Ints b) noexcept { return _mm512_sub_epi32 (a, b); }
    static Ints andInt (Ints a, Ints b) noexcept { return _mm512_and_si512 (a, b); }
    static Mask equalInt (Ints a, Ints b) noexcept { return _mm512_cmpeq_epi32_mask (a, b); }
    static Ints selectInt (Mask mask, Ints ifSet, Ints ifClear) noexcept
    {
        return _mm512_mask_blend_epi32 (mask, ifClear, ifSet);
    }
    static Floats gather (const float* base, Ints index) noexcept { return _mm512_i32gather_ps (index, base, 4); }
    // Every line and allpass has its own slots: the lanes never collide.
    static void scatter (float* base, Ints index, Floats v) noexcept { _mm512_i32scatter_ps (base, index, v, 4); }

    // One butterfly stage within the vector: lane k and lane k + stride become p + q and p - q.
    static Floats butterfly (Floats v, int stride) noexcept
    {
        const Ints lane = _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const Ints strideBits = _mm512_set1_epi32 (stride);
        // Lane XOR stride is the partner lane. With stride 4, lane 1 pairs with lane 5 and lane 5
        // pairs with lane 1.
        const Floats partner = _mm512_permutexvar_ps (_mm512_xor_si512 (lane, strideBits), v);
        const Mask isUpper = _mm512_test_epi32_mask (lane, strideBits);
        // In a lower lane v is p and partner is q, giving p + q. In an upper lane partner is p and
        // v is q, giving p - q, the same operands in the same order as the scalar butterfly.
        return _mm512_mask_blend_ps (isUpper, _mm512_add_ps (v, partner), _mm512_sub_ps (partner, v));
    }
};

#include "PlateNetworkSimd.h"
} // namespace dsp::plate_network_avx512

namespace dsp
{
// This level's entry in the kernel table: the step and the LFO advance from the namespace above.
PlateNetworkKernels plateNetworkKernelsAvx512() noexcept
{
    return { plate_network_avx512::plateNetworkStep, plate_network_avx512::plateLfoAdvance };
}
} // namespace dsp
