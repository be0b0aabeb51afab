// SPDX-License-Identifier: AGPL-3.0-or-later
// glibc 2.36's algorithms (THIRD_PARTY.md names the files), step for step in glibc's order of
// operations and types: sinf's reductions and polynomials (fused, as its FMA variant), tanhf with
// expm1f, log10f around logf, tanf with its kernel, atan2f with atanf (float arithmetic, unfused).

#include "ScalarMath.h"

#include "VectorMathKernels.h"
#include "simd/SimdPlain.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace dsp::vmath
{
namespace
{
std::int32_t bitsOf (float x) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

float fromBits (std::int32_t bits) noexcept
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

// x * 2^k by adding k to the exponent field, as glibc does where the result stays normal.
float withExponentRaised (float x, int k) noexcept
{
    return fromBits ((std::int32_t) ((std::uint32_t) bitsOf (x) + ((std::uint32_t) k << 23)));
}

using ScalarSinf = SinfPolynomials<simd::plain::Simd>;

// The polynomial the quadrant asks for on the reduced argument r, its sign flipped when asked.
float sinInQuadrant (double r, int quadrant, bool negate) noexcept
{
    const double r2 = r * r;
    const auto value = (float) ((quadrant & 1) != 0 ? ScalarSinf::cosinePolynomial (r2) : ScalarSinf::sinePolynomial (r, r2));
    return negate ? -value : value;
}

// glibc's reduction of a large |x| (given as float bits, sign ignored): 4/pi to 192 bits, eight
// new bits per entry, and a 32 x 96 bit product that leaves the exact 2.62 fixed-point remainder.
double reduceLarge (std::uint32_t bits, int& quadrant) noexcept
{
    static constexpr std::uint32_t fourOverPi[24] { 0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44,
                                                    0x6e4e4415, 0x4e441529, 0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1,
                                                    0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0, 0x34ddc0db, 0xddc0db62,
                                                    0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041 };
    static constexpr double twoPiOver2To64 = 0x1.921FB54442D18p-62;

    const std::uint32_t* table = &fourOverPi[(bits >> 26) & 15];
    const std::uint32_t mantissa = ((bits & 0xffffff) | 0x800000) << ((bits >> 23) & 7);

    const std::uint64_t low = (std::uint32_t) (mantissa * table[0]);
    const std::uint64_t middle = (std::uint64_t) mantissa * table[4];
    const std::uint64_t high = (std::uint64_t) mantissa * table[8];
    std::uint64_t remainder = ((high >> 32) | (low << 32)) + middle;

    const std::uint64_t n = (remainder + (1ULL << 61)) >> 62;
    remainder -= n << 62;
    quadrant = (int) n;
    return (double) (std::int64_t) remainder * twoPiOver2To64;
}

// glibc's quadrant of |x| < 120: x * 2/pi scaled by 2^24, truncated, then rounded by adding half.
int quadrantOf (float x) noexcept { return ((int) ((double) x * SinfConstants::quadrantsPerRadianScaled) + 0x800000) >> 24; }

// expm1f, all of it (tanhf passes -2 <= a < 0 and 2 <= a < 44).
float expm1 (float x) noexcept
{
    using C = TanhfConstants;
    constexpr float huge = 1.0e30f, tiny = 1.0e-30f, overflowThreshold = 8.8721679688e+01f;
    const std::int32_t bits = bitsOf (x);
    const bool negative = bits < 0;
    const std::int32_t magnitude = bits & 0x7fffffff;

    if (magnitude >= 0x4195b844) // |x| >= 27 ln 2
    {
        if (magnitude >= 0x42b17218) // |x| >= 88.72
        {
            if (magnitude > C::infinityBits)
                return x + x;
            if (magnitude == C::infinityBits)
                return negative ? -1.0f : x;
            if (x > overflowThreshold)
                return huge * huge;
        }
        if (negative)
            return tiny - 1.0f;
    }

    // x = hi - lo + k ln 2, with the rounding error of hi - lo in c.
    int k = 0;
    float c = 0.0f;
    if (magnitude > C::halfLn2Bits)
    {
        float hi, lo;
        if (magnitude < C::oneAndHalfLn2Bits)
        {
            hi = negative ? x + C::ln2High : x - C::ln2High;
            lo = negative ? -C::ln2Low : C::ln2Low;
            k = negative ? -1 : 1;
        }
        else
        {
            k = (int) (C::ln2Inverse * x + (negative ? -0.5f : 0.5f));
            const auto t = (float) k;
            hi = x - t * C::ln2High;
            lo = t * C::ln2Low;
        }
        x = hi - lo;
        c = (hi - x) - lo;
    }
    else if (magnitude < C::expm1TinyBits)
    {
        const float t = huge + x;
        return x - (t - (huge + x));
    }

    const float halfX = 0.5f * x;
    const float h = x * halfX;
    const float r1 = 1.0f + h * (C::q1 + h * (C::q2 + h * (C::q3 + h * (C::q4 + h * C::q5))));
    const float t = 3.0f - r1 * halfX;
    float e = h * ((r1 - t) / (6.0f - x * t));
    if (k == 0)
        return x - (x * e - h);
    e = (x * (e - c) - c);
    e -= h;
    if (k == -1)
        return 0.5f * (x - e) - 0.5f;
    if (k == 1)
        return x < -0.25f ? -2.0f * (e - (x + 0.5f)) : 1.0f + 2.0f * (x - e);
    if (k <= -2 || k > 56)
        return withExponentRaised (1.0f - (e - x), k) - 1.0f;
    if (k < 23)
        return withExponentRaised (fromBits (0x3f800000 - (0x1000000 >> k)) - (e - x), k); // 1 - 2^-k
    return withExponentRaised ((x - (e + fromBits ((0x7f - k) << 23))) + 1.0f, k);         // 2^-k
}

// logf for a positive normal x, as its table and polynomial give it (e_logf.c).
float logOfPositiveNormal (float x) noexcept
{
    using C = Log10fConstants;
    const auto bits = (std::uint32_t) bitsOf (x);
    const std::uint32_t offset = bits - (std::uint32_t) C::subintervalsStart;
    const int subinterval = (int) ((offset >> 19) % 16);
    const int exponent = (std::int32_t) offset >> 23;
    const float reduced = fromBits ((std::int32_t) (bits - (offset & 0x1ffu << 23)));
    return (float) logfOfReduced<simd::plain::Simd> (reduced, exponent, C::inverseC[subinterval], C::logC[subinterval]);
}

// tanf's kernel (k_tanf.c): tan (x + y) for iy = 1, -1 / tan (x + y) for iy = -1, |x + y| <= pi/4
// and a little more.
float tanKernel (float x, float y, int iy) noexcept
{
    static constexpr float quarterPi = 7.8539812565e-01f, quarterPiLow = 3.7748947079e-08f;
    static constexpr float T[] { 3.3333334327e-01f, 1.3333334029e-01f,  5.3968254477e-02f, 2.1869488060e-02f, 8.8632395491e-03f,
                                 3.5920790397e-03f, 1.4562094584e-03f,  5.8804126456e-04f, 2.4646313977e-04f, 7.8179444245e-05f,
                                 7.1407252108e-05f, -1.8558637748e-05f, 2.5907305826e-05f };
    const std::int32_t hx = bitsOf (x);
    const std::int32_t ix = hx & 0x7fffffff;
    if (ix < 0x39000000) // |x| < 2^-13
    {
        if ((ix | (iy + 1)) == 0)
            return 1.0f / std::fabs (x);
        return iy == 1 ? x : -1.0f / x;
    }
    // From |x| = 0.6744 on, tan (pi/4 - x) is taken and turned around.
    const bool nearQuarterPi = ix >= 0x3f2ca140;
    const int sign = 1 - ((hx >> 30) & 2);
    if (nearQuarterPi)
    {
        if (hx < 0)
        {
            x = -x;
            y = -y;
        }
        const float z = quarterPi - x;
        const float w = quarterPiLow - y;
        x = z + w;
        y = 0.0f;
        if (std::fabs (x) < 0x1p-13f)
            return (float) (sign * iy) * (1.0f - (float) (2 * iy) * x);
    }
    const float z = x * x;
    const float w = z * z;
    float r = T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * (T[9] + w * T[11]))));
    const float v = z * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * (T[10] + w * T[12])))));
    const float s = z * x;
    r = y + z * (s * (r + v) + y);
    r += T[0] * s;
    const float sum = x + r;
    if (nearQuarterPi)
    {
        const auto turn = (float) iy;
        return (float) sign * (turn - 2.0f * (x - (sum * sum / (sum + turn) - r)));
    }
    if (iy == 1)
        return sum;
    // -1 / (x + r) to full accuracy: sum and its reciprocal split into high and low parts.
    const float sumHigh = fromBits (bitsOf (sum) & (std::int32_t) 0xfffff000);
    const float sumLow = r - (sumHigh - x);
    const float reciprocal = -1.0f / sum;
    const float reciprocalHigh = fromBits (bitsOf (reciprocal) & (std::int32_t) 0xfffff000);
    const float error = 1.0f + reciprocalHigh * sumHigh;
    return reciprocalHigh + reciprocal * (error + reciprocalHigh * sumLow);
}

} // namespace

float sin (float x) noexcept
{
    using C = SinfConstants;
    const std::int32_t bits = bitsOf (x);
    const std::int32_t magnitude = bits & 0x7fffffff;
    if (magnitude < C::tinyBits)
        return x;

    if (magnitude < C::oneStepReductionEndBits)
    {
        const int quadrant = quadrantOf (x);
        return sinInQuadrant (ScalarSinf::reduce (x, quadrant), quadrant, (quadrant & 2) != 0);
    }

    if (magnitude < 0x7f800000)
    {
        int quadrant = 0;
        const double reduced = reduceLarge ((std::uint32_t) bits, quadrant);
        // The reduction took |x|: sin (-x) = -sin (x).
        return sinInQuadrant (reduced, quadrant, ((quadrant & 2) != 0) != (bits < 0));
    }

    return (x - x) / (x - x);
}

float tanh (float x) noexcept
{
    using C = TanhfConstants;
    const std::int32_t bits = bitsOf (x);
    const std::int32_t magnitude = bits & 0x7fffffff;
    if (magnitude >= C::infinityBits)
        return bits >= 0 ? 1.0f / x + 1.0f : 1.0f / x - 1.0f; // +-1, or NaN
    float z;
    if (magnitude < C::tanhSaturatedBits)
    {
        if (magnitude == 0)
            return x;
        if (magnitude < C::tanhTinyBits)
            return x * (1.0f + x);
        if (magnitude >= C::tanhOneBits)
            z = 1.0f - 2.0f / (expm1 (2.0f * std::fabs (x)) + 2.0f);
        else
        {
            const float t = expm1 (-2.0f * std::fabs (x));
            z = -t / (t + 2.0f);
        }
    }
    else
        z = 1.0f - 1.0e-30f;
    return bits >= 0 ? z : -z;
}

float log10 (float x) noexcept
{
    using C = Log10fConstants;
    constexpr float two25 = 3.3554432000e+07f;
    std::int32_t bits = bitsOf (x);
    int k = 0;
    if (bits < C::smallestNormalBits)
    {
        // A comparison, not the bits, as the C library's code on x86-64 does: with denormals
        // flushed a subnormal is a zero there too and gives -Inf.
        if (x == 0.0f)
            return -two25 / std::fabs (x); // -Inf
        // The C library's wrapper answers a negative argument with its NaN; a NaN stays itself.
        if (bits < 0)
            return std::isnan (x) ? (x - x) / (x - x) : std::numeric_limits<float>::quiet_NaN();
        // A subnormal, scaled up by 2^25.
        k -= 25;
        x *= two25;
        bits = bitsOf (x);
    }
    if (bits >= C::infinityBits)
        return x + x;
    // x = 2^e m, m in [1, 2), or in [0.5, 1) where e would be negative.
    k += (bits >> 23) - 127;
    const int belowOne = (int) (((std::uint32_t) k & 0x80000000u) >> 31);
    const float mantissa = fromBits ((bits & 0x007fffff) | ((0x7f - belowOne) << 23));
    const auto e = (float) (k + belowOne);
    const float z = e * C::log10Of2Low + C::inverseLn10 * logOfPositiveNormal (mantissa);
    return z + e * C::log10Of2High;
}

float tan (float x) noexcept
{
    const std::int32_t bits = bitsOf (x);
    const std::int32_t magnitude = bits & 0x7fffffff;
    if (magnitude <= 0x3f490fda) // |x| <= pi/4
        return tanKernel (x, 0.0f, 1);
    if (magnitude >= 0x7f800000)
        return x - x; // NaN

    // x = n pi/2 + reduced, |reduced| <= pi/4; in double precision, handed on as a float and the
    // float remainder.
    int quadrant = 0;
    double reduced;
    if (magnitude < SinfConstants::oneStepReductionEndBits)
    {
        quadrant = quadrantOf (x);
        reduced = (double) x - (double) quadrant * SinfConstants::halfPi;
    }
    else
    {
        reduced = reduceLarge ((std::uint32_t) bits, quadrant);
        reduced = bits < 0 ? -reduced : reduced;
    }
    const auto high = (float) reduced;
    const auto low = (float) (reduced - (double) high);
    return tanKernel (high, low, 1 - ((quadrant & 1) << 1));
}

// atanf (s_atanf.c): a reduction to |x| < 0.4375 around atan (0.5), atan (1), atan (1.5) or
// atan (inf), and an odd polynomial.
float atan (float x) noexcept
{
    static constexpr float atanHigh[] { 4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f };
    static constexpr float atanLow[] { 5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f };
    static constexpr float aT[] { 3.3333334327e-01f, -2.0000000298e-01f, 1.4285714924e-01f, -1.1111110449e-01f,
                                  9.0908870101e-02f, -7.6918758452e-02f, 6.6610731184e-02f, -5.8335702866e-02f,
                                  4.9768779427e-02f, -3.6531571299e-02f, 1.6285819933e-02f };
    const std::int32_t hx = bitsOf (x);
    const std::int32_t ix = hx & 0x7fffffff;
    if (ix >= 0x4c000000) // |x| >= 2^25
    {
        if (ix > 0x7f800000)
            return x + x;
        return hx > 0 ? atanHigh[3] + atanLow[3] : -atanHigh[3] - atanLow[3];
    }
    int id = -1;
    if (ix < 0x3ee00000) // |x| < 0.4375
    {
        if (ix < 0x31000000) // |x| < 2^-29
            return x;
    }
    else
    {
        x = std::fabs (x);
        if (ix < 0x3f980000) // |x| < 1.1875
        {
            if (ix < 0x3f300000) // 7/16 <= |x| < 11/16
            {
                id = 0;
                x = (2.0f * x - 1.0f) / (2.0f + x);
            }
            else
            {
                id = 1;
                x = (x - 1.0f) / (x + 1.0f);
            }
        }
        else if (ix < 0x401c0000) // |x| < 2.4375
        {
            id = 2;
            x = (x - 1.5f) / (1.0f + 1.5f * x);
        }
        else
        {
            id = 3;
            x = -1.0f / x;
        }
    }
    const float z = x * x;
    const float w = z * z;
    const float s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const float s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0)
        return x - x * (s1 + s2);
    const float result = atanHigh[id] - ((x * (s1 + s2) - atanLow[id]) - x);
    return hx < 0 ? -result : result;
}

float atan2 (float y, float x) noexcept
{
    constexpr float tiny = 1.0e-30f, quarterPi = 7.8539818525e-01f, halfPi = 1.5707963705e+00f, pi = 3.1415927410e+00f,
                    piLow = -8.7422776573e-08f;
    const std::int32_t hx = bitsOf (x);
    const std::int32_t ix = hx & 0x7fffffff;
    const std::int32_t hy = bitsOf (y);
    const std::int32_t iy = hy & 0x7fffffff;
    // A NaN in: the C library's x + y gives x's NaN when x is one, else y's. Spelt out, because a
    // compiler may swap the operands of an addition, and with them which NaN comes out.
    if (ix > 0x7f800000)
        return x + x;
    if (iy > 0x7f800000)
        return y + y;
    if (hx == 0x3f800000)
        return atan (y);
    const int quadrant = ((hy >> 31) & 1) | ((hx >> 30) & 2); // 2 sign (x) + sign (y)

    if (iy == 0)
        return quadrant < 2 ? y : quadrant == 2 ? pi + tiny : -pi - tiny;
    if (ix == 0)
        return hy < 0 ? -halfPi - tiny : halfPi + tiny;
    if (ix == 0x7f800000)
    {
        if (iy == 0x7f800000)
        {
            switch (quadrant)
            {
                case 0: return quarterPi + tiny;
                case 1: return -quarterPi - tiny;
                case 2: return 3.0f * quarterPi + tiny;
                default: return -3.0f * quarterPi - tiny;
            }
        }
        switch (quadrant)
        {
            case 0: return 0.0f;
            case 1: return -0.0f;
            case 2: return pi + tiny;
            default: return -pi - tiny;
        }
    }
    if (iy == 0x7f800000)
        return hy < 0 ? -halfPi - tiny : halfPi + tiny;

    const int k = (iy - ix) >> 23;
    float z;
    if (k > 60) // |y / x| > 2^60
        z = halfPi + 0.5f * piLow;
    else if (hx < 0 && k < -60)
        z = 0.0f;
    else
        z = atan (std::fabs (y / x));
    switch (quadrant)
    {
        case 0: return z;
        case 1: return fromBits (bitsOf (z) ^ (std::int32_t) 0x80000000);
        case 2: return pi - (z - piLow);
        default: return (z - piLow) - pi;
    }
}
} // namespace dsp::vmath
