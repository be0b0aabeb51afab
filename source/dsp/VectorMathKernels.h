#pragma once

// glibc 2.36's sinf written once over a SIMD description (SimdSse2.h, SimdAvx2.h, SimdAvx512.h),
// for the translation unit of each level, compiled with that level's instruction set. Include it
// only there: the kernels are templates on a level's types, so no level's code leaks into another.

#include "VectorMath.h"

#include <cstdint>
#include <cstring>

namespace dsp::vmath
{
// glibc's constants (sysdeps/ieee754/flt-32/s_sincosf_data.c), as libm holds them.
struct SinfConstants
{
    static constexpr double quadrantsPerRadianScaled = 0x1.45F306DC9C883p+23; // 2/pi * 2^24
    static constexpr double halfPi = 0x1.921FB54442D18p0;
    static constexpr double sin1 = -0x1.555545995a603p-3, sin2 = 0x1.1107605230bc4p-7,
                            sin3 = -0x1.994eb3774cf24p-13;
    static constexpr double cos0 = 1.0, cos1 = -0x1.ffffffd0c621cp-2, cos2 = 0x1.55553e1068f19p-5,
                            cos3 = -0x1.6c087e89a359dp-10, cos4 = 0x1.99343027bf8c3p-16;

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

    if (Simd::anyLane (Simd::isNotLess (magnitude, Simd::polynomialEndBits)))
    {
        float in[Simd::width], out[Simd::width];
        Simd::store (in, x);
        Simd::store (out, result);
        for (int i = 0; i < Simd::width; ++i)
        {
            std::int32_t bits;
            std::memcpy (&bits, &in[i], sizeof (bits));
            if ((bits & 0x7fffffff) >= Simd::polynomialEndBits)
                out[i] = sin (in[i]);
        }
        result = Simd::load (out);
    }
    return result;
}

// Each level's array version, defined in that level's unit (VectorMathSse2.cpp and so on).
void sinSse2 (const float* in, float* out, int count) noexcept;
void sinAvx2 (const float* in, float* out, int count) noexcept;
void sinAvx512 (const float* in, float* out, int count) noexcept;

// out[i] = sin (in[i]): whole vectors, then the rest through one zero-padded vector.
template <typename Simd>
void sinArray (const float* in, float* out, int count) noexcept
{
    int i = 0;
    for (; i + Simd::width <= count; i += Simd::width)
        Simd::store (out + i, sinKernel<Simd> (Simd::load (in + i)));

    if (i < count)
    {
        float padded[Simd::width] {};
        std::memcpy (padded, in + i, sizeof (float) * (size_t) (count - i));
        Simd::store (padded, sinKernel<Simd> (Simd::load (padded)));
        std::memcpy (out + i, padded, sizeof (float) * (size_t) (count - i));
    }
}
} // namespace dsp::vmath
