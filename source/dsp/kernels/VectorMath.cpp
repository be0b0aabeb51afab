// SPDX-License-Identifier: AGPL-3.0-or-later
#include "VectorMath.h"

#include "KernelChoice.h"
#include "Kernels.h"
#include "VectorMathKernels.h"
#include "simd/SimdPlain.h"

#include <cmath>

namespace dsp::vmath
{
namespace
{
std::uint32_t bitsOf (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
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

} // namespace

float sin (float x) noexcept
{
    using C = SinfConstants;
    const std::uint32_t bits = bitsOf (x);
    const auto magnitude = (std::int32_t) (bits & 0x7fffffff);
    if (magnitude < C::tinyBits)
        return x;

    if (magnitude < C::oneStepReductionEndBits)
    {
        const int quadrant = ((int) ((double) x * C::quadrantsPerRadianScaled) + 0x800000) >> 24;
        return sinInQuadrant (ScalarSinf::reduce (x, quadrant), quadrant, (quadrant & 2) != 0);
    }

    if (magnitude < 0x7f800000)
    {
        int quadrant = 0;
        const double reduced = reduceLarge (bits, quadrant);
        // The reduction took |x|: sin (-x) = -sin (x).
        return sinInQuadrant (reduced, quadrant, ((quadrant & 2) != 0) != ((bits >> 31) != 0));
    }

    return (x - x) / (x - x);
}

void sin (const float* in, float* out, int count) noexcept { kernels::chosenKernels().sin (in, out, count); }

void sin (const float* in, float* out, int count, simd::SimdLevel level) noexcept
{
    kernels::kernelsFor (level).sin (in, out, count);
}

void tanh (const float* in, float* out, int count) noexcept { kernels::chosenKernels().tanh (in, out, count); }

void tanh (const float* in, float* out, int count, simd::SimdLevel level) noexcept
{
    kernels::kernelsFor (level).tanh (in, out, count);
}

void log10 (const float* in, float* out, int count) noexcept { kernels::chosenKernels().log10 (in, out, count); }

void log10 (const float* in, float* out, int count, simd::SimdLevel level) noexcept
{
    kernels::kernelsFor (level).log10 (in, out, count);
}
} // namespace dsp::vmath
