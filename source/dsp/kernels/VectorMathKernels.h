// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// glibc 2.36's sinf, tanhf and log10f written once over a SIMD vocabulary (SimdSse2.h,
// SimdAvx2.h, SimdAvx512.h), for the unit of each level (KernelsSse2.cpp and so on), compiled with
// that level's instruction set. The kernels are templates on a level's types, so no level's code
// leaks into another.

#include "VectorMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dsp::vmath
{
// glibc's constants (sysdeps/ieee754/flt-32/s_sincosf_data.c), as libm holds them.
struct SinfConstants
{
    static constexpr double quadrantsPerRadianScaled = 0x1.45F306DC9C883p+23; // 2/pi * 2^24
    static constexpr double halfPi = 0x1.921FB54442D18p0;
    static constexpr double sin1 = -0x1.555545995a603p-3, sin2 = 0x1.1107605230bc4p-7, sin3 = -0x1.994eb3774cf24p-13;
    static constexpr double cos0 = 1.0, cos1 = -0x1.ffffffd0c621cp-2, cos2 = 0x1.55553e1068f19p-5, cos3 = -0x1.6c087e89a359dp-10,
                            cos4 = 0x1.99343027bf8c3p-16;

    // Magnitudes as float bit patterns: below 2^-12 sinf returns x; from 120 on it reduces with
    // the 4/pi table.
    static constexpr std::int32_t tinyBits = 0x39800000;
    static constexpr std::int32_t oneStepReductionEndBits = 0x42F00000;
};

// The polynomials that follow the reduction, for one vector of doubles, in glibc's order of
// operations: the sine for even quadrants, the cosine for odd ones.
template <typename Simd>
struct SinfPolynomials
{
    using Doubles = typename Simd::Doubles;
    Doubles sine, cosine;

    static Doubles sinePolynomial (Doubles r, Doubles r2) noexcept
    {
        using C = SinfConstants;
        const Doubles r3 = Simd::multiply (r2, r);
        const Doubles r7 = Simd::multiply (r3, r2);
        const Doubles high = Simd::multiplyAdd (r2, Simd::broadcast (C::sin3), Simd::broadcast (C::sin2));
        const Doubles low = Simd::multiplyAdd (r3, Simd::broadcast (C::sin1), r);
        return Simd::multiplyAdd (high, r7, low);
    }

    static Doubles cosinePolynomial (Doubles r2) noexcept
    {
        using C = SinfConstants;
        const Doubles r4 = Simd::multiply (r2, r2);
        const Doubles r6 = Simd::multiply (r4, r2);
        const Doubles high = Simd::multiplyAdd (r2, Simd::broadcast (C::cos4), Simd::broadcast (C::cos3));
        const Doubles middle = Simd::multiplyAdd (r2, Simd::broadcast (C::cos1), Simd::broadcast (C::cos0));
        const Doubles low = Simd::multiplyAdd (r4, Simd::broadcast (C::cos2), middle);
        return Simd::multiplyAdd (high, r6, low);
    }

    static Doubles reduce (Doubles x, Doubles quadrant) noexcept
    {
        return Simd::multiplyAdd (quadrant, Simd::broadcast (-SinfConstants::halfPi), x);
    }

    // x - quadrant * pi/2, then both polynomials.
    static SinfPolynomials reduceAndEvaluate (Doubles x, Doubles quadrant) noexcept
    {
        const Doubles r = reduce (x, quadrant);
        const Doubles r2 = Simd::multiply (r, r);
        return { sinePolynomial (r, r2), cosinePolynomial (r2) };
    }
};

// The lanes whose input bits satisfy needsScalar take scalar (x) instead: the rare arguments a
// kernel leaves to scalar code.
template <typename Simd, typename NeedsScalar, typename Scalar>
typename Simd::Floats withScalarLanes (typename Simd::Floats x, typename Simd::Floats result, NeedsScalar needsScalar,
                                       Scalar scalar) noexcept
{
    float in[Simd::width], out[Simd::width];
    Simd::store (in, x);
    Simd::store (out, result);
    for (int i = 0; i < Simd::width; ++i)
    {
        std::int32_t bits;
        std::memcpy (&bits, &in[i], sizeof (bits));
        if (needsScalar (bits))
            out[i] = scalar (in[i]);
    }
    return Simd::load (out);
}

// sin of every lane. glibc negates through its tables (quadrants 2 and 3) where this flips the
// sign of the result; rounding is symmetric, so the bits are the same.
template <typename Simd>
typename Simd::Floats sinKernel (typename Simd::Floats x) noexcept
{
    using C = SinfConstants;
    using Floats = typename Simd::Floats;
    const auto scale = Simd::broadcast (C::quadrantsPerRadianScaled);
    const auto low = Simd::lowToDoubles (x);
    const auto high = Simd::highToDoubles (x);

    // glibc's quadrant: the scaled product truncated to an integer, then rounded by adding half.
    const auto scaledQuadrant = Simd::truncate (Simd::multiply (low, scale), Simd::multiply (high, scale));
    const auto quadrant = Simd::shiftRight (Simd::add (scaledQuadrant, 0x800000), 24);

    const auto lowParts = SinfPolynomials<Simd>::reduceAndEvaluate (low, Simd::lowIntsToDoubles (quadrant));
    const auto highParts = SinfPolynomials<Simd>::reduceAndEvaluate (high, Simd::highIntsToDoubles (quadrant));
    const Floats sine = Simd::toFloats (lowParts.sine, highParts.sine);
    const Floats cosine = Simd::toFloats (lowParts.cosine, highParts.cosine);

    Floats result = Simd::select (Simd::isNonZero (Simd::bitAnd (quadrant, 1)), cosine, sine);
    result = Simd::flipSigns (result, Simd::shiftLeft (Simd::bitAnd (quadrant, 2), 30));

    const auto magnitude = Simd::bitAnd (Simd::bitsOf (x), 0x7fffffff);
    result = Simd::select (Simd::isLess (magnitude, C::tinyBits), x, result);

    if (! Simd::anyLane (Simd::isNotLess (magnitude, Simd::polynomialEndBits)))
        return result;
    return withScalarLanes<Simd> (
        x, result, [] (std::int32_t bits) { return (bits & 0x7fffffff) >= Simd::polynomialEndBits; },
        [] (float v) { return sin (v); });
}

// glibc's tanhf and the expm1f it calls (sysdeps/ieee754/flt-32/s_tanhf.c, s_expm1f.c): float
// arithmetic only, one version on x86-64, built without FMA.
struct TanhfConstants
{
    static constexpr float ln2High = 6.9313812256e-01f, ln2Low = 9.0580006145e-06f, ln2Inverse = 1.4426950216e+00f;
    static constexpr float q1 = -3.3333335072e-02f, q2 = 1.5873016091e-03f, q3 = -7.9365076090e-05f, q4 = 4.0082177293e-06f,
                           q5 = -2.0109921195e-07f;

    // Magnitudes as float bit patterns, expm1f's first.
    static constexpr std::int32_t expm1TinyBits = 0x33000000;     // 2^-25: expm1 (a) = a
    static constexpr std::int32_t halfLn2Bits = 0x3eb17218;       // above: reduce by ln 2
    static constexpr std::int32_t oneAndHalfLn2Bits = 0x3F851592; // below: by exactly one ln 2
    static constexpr std::int32_t tanhTinyBits = 0x24000000;      // 2^-55: tanh (x) = x * (1 + x)
    static constexpr std::int32_t tanhOneBits = 0x3f800000;       // 1: the form of tanh changes
    static constexpr std::int32_t tanhSaturatedBits = 0x41b00000; // 22: tanh (x) = +-1
    static constexpr std::int32_t infinityBits = 0x7f800000;
};

template <typename Simd>
typename Simd::Floats negate (typename Simd::Floats v) noexcept
{
    return Simd::flipSigns (v, Simd::bitsOf (Simd::broadcastFloat (-0.0f)));
}

// expm1f for the arguments tanhf passes, -2 <= a < 0 and 2 <= a < 44; other lanes come out
// undefined. Its branches become selects: below 2^-25 a itself; the quadrant count k is 0 up to
// ln 2 / 2, -1 up to 1.5 ln 2 (only negative a get there), else rounded from a / ln 2 (-3..-2 and
// 3..63 here); then the result is rebuilt in the way k asks for.
template <typename Simd>
typename Simd::Floats expm1ForTanh (typename Simd::Floats a) noexcept
{
    using C = TanhfConstants;
    using Floats = typename Simd::Floats;
    const auto c = [] (float v) { return Simd::broadcastFloat (v); };
    const auto magnitude = Simd::bitAnd (Simd::bitsOf (a), 0x7fffffff);
    const auto negative = Simd::isLess (Simd::bitsOf (a), 0);

    Floats kEstimate = Simd::add (Simd::multiply (c (C::ln2Inverse), a), Simd::select (negative, c (-0.5f), c (0.5f)));
    kEstimate = Simd::select (Simd::isLess (magnitude, C::oneAndHalfLn2Bits), c (-1.0f), kEstimate);
    kEstimate = Simd::select (Simd::isNotLess (magnitude, C::halfLn2Bits + 1), kEstimate, c (0.0f));
    const auto k = Simd::truncate (kEstimate);
    const Floats kFloat = Simd::toFloats (k);

    // a = x + k ln 2, with x's rounding error in correction (all exact for k = 0).
    const Floats high = Simd::subtract (a, Simd::multiply (kFloat, c (C::ln2High)));
    const Floats low = Simd::multiply (kFloat, c (C::ln2Low));
    const Floats x = Simd::subtract (high, low);
    const Floats correction = Simd::subtract (Simd::subtract (high, x), low);

    // glibc's rational approximation in h = x^2 / 2, then its error term e.
    const Floats halfX = Simd::multiply (c (0.5f), x);
    const Floats h = Simd::multiply (x, halfX);
    const auto term = [&] (Floats inner, float q) { return Simd::add (c (q), Simd::multiply (h, inner)); };
    const Floats series = term (term (term (term (c (C::q5), C::q4), C::q3), C::q2), C::q1);
    const Floats r1 = Simd::add (c (1.0f), Simd::multiply (h, series));
    const Floats t = Simd::subtract (c (3.0f), Simd::multiply (r1, halfX));
    const Floats ratio = Simd::divide (Simd::subtract (r1, t), Simd::subtract (c (6.0f), Simd::multiply (x, t)));
    const Floats eUncorrected = Simd::multiply (h, ratio);
    const Floats eCorrected = Simd::subtract (Simd::multiply (x, Simd::subtract (eUncorrected, correction)), correction);
    const Floats e = Simd::subtract (eCorrected, h);

    // y * 2^k by adding k to y's exponent field.
    const auto kExponent = Simd::shiftLeft (k, 23);
    const auto scaled = [&] (Floats y) { return Simd::fromBits (Simd::add (Simd::bitsOf (y), kExponent)); };

    const auto twoToMinusK = Simd::fromBits (Simd::subtract (Simd::bitsOf (c (1.0f)), kExponent));
    const Floats kFrom23To56 = scaled (Simd::add (Simd::subtract (x, Simd::add (e, twoToMinusK)), c (1.0f)));
    const Floats kFrom2To22 = scaled (Simd::subtract (Simd::subtract (c (1.0f), twoToMinusK), Simd::subtract (e, x)));
    const Floats kOutside = Simd::subtract (scaled (Simd::subtract (c (1.0f), Simd::subtract (e, x))), c (1.0f));
    const Floats kMinusOne = Simd::subtract (Simd::multiply (c (0.5f), Simd::subtract (x, e)), c (0.5f));
    const Floats kZero = Simd::subtract (x, Simd::subtract (Simd::multiply (x, eUncorrected), h));

    Floats result = Simd::select (Simd::isLess (k, 23), kFrom2To22, kFrom23To56);
    result = Simd::select (Simd::isNotLess (k, 57), kOutside, result);
    result = Simd::select (Simd::isLess (k, -1), kOutside, result);
    result = Simd::select (Simd::isEqual (k, -1), kMinusOne, result);
    result = Simd::select (Simd::isEqual (k, 0), kZero, result);
    return Simd::select (Simd::isLess (magnitude, C::expm1TinyBits), a, result);
}

// tanh of every lane: 1 - 2 / (expm1 (2|x|) + 2) from 1 on, -t / (t + 2) with t = expm1 (-2|x|)
// below, the sign of x put back; then saturated, NaN and tiny lanes as glibc has them.
template <typename Simd>
typename Simd::Floats tanhKernel (typename Simd::Floats x) noexcept
{
    using C = TanhfConstants;
    using Floats = typename Simd::Floats;
    const auto c = [] (float v) { return Simd::broadcastFloat (v); };
    const auto bits = Simd::bitsOf (x);
    const auto magnitude = Simd::bitAnd (bits, 0x7fffffff);
    const auto negative = Simd::isLess (bits, 0);
    const auto fromOne = Simd::isNotLess (magnitude, C::tanhOneBits);

    const Floats absolute = Simd::fromBits (magnitude);
    const Floats a = Simd::select (fromOne, Simd::multiply (c (2.0f), absolute), Simd::multiply (c (-2.0f), absolute));
    const Floats t = expm1ForTanh<Simd> (a);
    // One division for both forms: 2 / (t + 2) and -t / (t + 2).
    const Floats quotient = Simd::divide (Simd::select (fromOne, c (2.0f), negate<Simd> (t)), Simd::add (t, c (2.0f)));
    Floats z = Simd::select (fromOne, Simd::subtract (c (1.0f), quotient), quotient);
    z = Simd::select (Simd::isNotLess (magnitude, C::tanhSaturatedBits), c (1.0f), z);
    z = Simd::select (negative, negate<Simd> (z), z);

    // glibc returns 1 / x +- 1 for infinities (the +-1 above) and NaNs: x, quietened, as x + x is.
    z = Simd::select (Simd::isNotLess (magnitude, C::infinityBits + 1), Simd::add (x, x), z);
    z = Simd::select (Simd::isLess (magnitude, C::tanhTinyBits), Simd::multiply (x, Simd::add (c (1.0f), x)), z);
    return Simd::select (Simd::isEqual (magnitude, 0), x, z);
}

// glibc's log10f (e_log10f.c: float arithmetic, one version) around the logf it calls
// (e_logf.c, e_logf_data.c). logf has FMA and SSE2 variants, but they return the same float for
// every input, so every level evaluates it unfused, as the SSE2 variant does.
struct Log10fConstants
{
    // logf: 1/c and log (c) for 16 subintervals of [0x3f330000, 2 * that), then log1p's polynomial.
    static constexpr double inverseC[16] {
        0x1.661ec79f8f3bep+0, 0x1.571ed4aaf883dp+0, 0x1.49539f0f010bp+0,  0x1.3c995b0b80385p+0, 0x1.30d190c8864a5p+0,
        0x1.25e227b0b8eap+0,  0x1.1bb4a4a1a343fp+0, 0x1.12358f08ae5bap+0, 0x1.0953f419900a7p+0, 0x1p+0,
        0x1.e608cfd9a47acp-1, 0x1.ca4b31f026aap-1,  0x1.b2036576afce6p-1, 0x1.9c2d163a1aa2dp-1, 0x1.886e6037841edp-1,
        0x1.767dcf5534862p-1
    };
    static constexpr double logC[16] {
        -0x1.57bf7808caadep-2, -0x1.2bef0a7c06ddbp-2, -0x1.01eae7f513a67p-2, -0x1.b31d8a68224e9p-3, -0x1.6574f0ac07758p-3,
        -0x1.1aa2bc79c81p-3,   -0x1.a4e76ce8c0e5ep-4, -0x1.1973c5a611cccp-4, -0x1.252f438e10c1ep-5, 0x0p+0,
        0x1.aa5aa5df25984p-5,  0x1.c5e53aa362eb4p-4,  0x1.526e57720db08p-3,  0x1.bc2860d22477p-3,   0x1.1058bc8a07ee1p-2,
        0x1.4043057b6ee09p-2
    };
    static constexpr double ln2 = 0x1.62e42fefa39efp-1;
    static constexpr double a0 = -0x1.00ea348b88334p-2, a1 = 0x1.5575b0be00b6ap-2, a2 = -0x1.ffffef20a4123p-2;
    static constexpr std::int32_t subintervalsStart = 0x3f330000;

    // log10f: log10 (x) = e log10 (2) + log (m) / ln (10), log10 (2) split in two.
    static constexpr float log10Of2High = 3.0102920532e-01f, log10Of2Low = 7.9034151668e-07f, inverseLn10 = 4.3429449201e-01f;
    static constexpr std::int32_t smallestNormalBits = 0x00800000, infinityBits = 0x7f800000;
};

// logf's polynomial for m = 2^k z with z near its subinterval's c: log1p (z / c - 1) + log (c)
// + k ln 2, in double precision, unfused.
template <typename Simd>
typename Simd::Doubles logfOfReduced (typename Simd::Doubles z, typename Simd::Doubles k, typename Simd::Doubles inverseC,
                                      typename Simd::Doubles logC) noexcept
{
    using C = Log10fConstants;
    const auto c = [] (double v) { return Simd::broadcast (v); };
    const auto r = Simd::subtract (Simd::multiply (z, inverseC), c (1.0));
    const auto y0 = Simd::add (logC, Simd::multiply (k, c (C::ln2)));
    const auto r2 = Simd::multiply (r, r);
    auto y = Simd::add (Simd::multiply (c (C::a1), r), c (C::a2));
    y = Simd::add (Simd::multiply (c (C::a0), r2), y);
    return Simd::add (Simd::multiply (y, r2), Simd::add (y0, r));
}

// log10 of every lane: x = 2^e m with m in [1, 2) (in [0.5, 1) for negative e, glibc's split),
// logf (m) by its table, then the float sum. Zeros give -Inf; negative, subnormal, infinite and
// NaN lanes go to the scalar log10 (ScalarMath.h).
template <typename Simd>
typename Simd::Floats log10Kernel (typename Simd::Floats x) noexcept
{
    using C = Log10fConstants;
    using Floats = typename Simd::Floats;
    const auto c = [] (float v) { return Simd::broadcastFloat (v); };
    const auto bits = Simd::bitsOf (x);

    const auto exponent = Simd::add (Simd::shiftRight (bits, 23), -127);
    const auto belowOne = Simd::bitAnd (Simd::shiftRight (exponent, 31), 1);
    const auto mantissaBits = Simd::subtract (Simd::add (Simd::bitAnd (bits, 0x7fffff), 0x3f800000),
                                              Simd::shiftLeft (belowOne, 23));
    const Floats e = Simd::toFloats (Simd::add (exponent, belowOne));

    // logf's own split of m: subinterval i, exponent k and m / 2^k.
    const auto offset = Simd::add (mantissaBits, -C::subintervalsStart);
    const auto subinterval = Simd::bitAnd (Simd::shiftRight (offset, 19), 15);
    const auto logfExponent = Simd::shiftRight (offset, 23);
    const auto reducedBits = Simd::subtract (mantissaBits, Simd::bitAnd (offset, (std::int32_t) 0xff800000));
    const Floats reduced = Simd::fromBits (reducedBits);
    const auto lowLog = logfOfReduced<Simd> (Simd::lowToDoubles (reduced), Simd::lowIntsToDoubles (logfExponent),
                                             Simd::lowGather (C::inverseC, subinterval), Simd::lowGather (C::logC, subinterval));
    const auto highLog = logfOfReduced<Simd> (Simd::highToDoubles (reduced), Simd::highIntsToDoubles (logfExponent),
                                              Simd::highGather (C::inverseC, subinterval),
                                              Simd::highGather (C::logC, subinterval));
    const Floats logOfMantissa = Simd::toFloats (lowLog, highLog);

    const Floats sum = Simd::add (Simd::multiply (e, c (C::log10Of2Low)), Simd::multiply (c (C::inverseLn10), logOfMantissa));
    Floats result = Simd::add (sum, Simd::multiply (e, c (C::log10Of2High)));

    const auto magnitude = Simd::bitAnd (bits, 0x7fffffff);
    result = Simd::select (Simd::isEqual (magnitude, 0), c (-HUGE_VALF), result);

    const auto subnormalOrNegative = Simd::both (Simd::isLess (bits, C::smallestNormalBits), Simd::isNonZero (magnitude));
    if (! Simd::anyLane (subnormalOrNegative) && ! Simd::anyLane (Simd::isNotLess (bits, C::infinityBits)))
        return result;
    return withScalarLanes<Simd> (
        x, result, [] (std::int32_t b) { return (b & 0x7fffffff) != 0 && (b < C::smallestNormalBits || b >= C::infinityBits); },
        [] (float v) { return log10 (v); });
}

// out[i] = kernel (in[i]): whole vectors, then the rest through one zero-padded vector.
template <typename Simd, typename Kernel>
void applyToArray (const float* in, float* out, int count, Kernel kernel) noexcept
{
    int i = 0;
    for (; i + Simd::width <= count; i += Simd::width)
        Simd::store (out + i, kernel (Simd::load (in + i)));

    if (i < count)
    {
        float padded[Simd::width] {};
        std::memcpy (padded, in + i, sizeof (float) * (size_t) (count - i));
        Simd::store (padded, kernel (Simd::load (padded)));
        std::memcpy (out + i, padded, sizeof (float) * (size_t) (count - i));
    }
}

// The array versions of a level, for its kernel table (Kernels.h).
template <typename Simd>
void sinArray (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (typename Simd::Floats x) { return sinKernel<Simd> (x); });
}

template <typename Simd>
void tanhArray (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (typename Simd::Floats x) { return tanhKernel<Simd> (x); });
}

template <typename Simd>
void log10Array (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (typename Simd::Floats x) { return log10Kernel<Simd> (x); });
}
} // namespace dsp::vmath
