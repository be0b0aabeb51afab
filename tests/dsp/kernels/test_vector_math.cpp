// SPDX-License-Identifier: AGPL-3.0-or-later
// dsp::vmath against the C library's sinf, tanhf, log10f, tanf, atanf and atan2f, bit for bit: the
// scalar versions, and the array forms on every dispatch level the CPU runs (a machine with
// AVX-512 checks them all): every float of each function's main range, samples of the rest, special
// values, the same with denormals flushed as the plug-in runs, and the array form's edges. The
// reference is x86-64's C library, so these run there (on another CPU its own library differs).

#include "dsp/kernels/VectorMath.h"
#include "dsp/simd/DenormalsFlushed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using dsp::simd::SimdLevel;

float fromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

// One function as the plug-in calls it, and its vector versions.
struct MathFunction
{
    std::string name;
    float (*library) (float);
    float (*scalar) (float);                              // our own scalar version
    void (*array) (const float*, float*, int, SimdLevel); // the array form, if there is one
    // Magnitudes (float bit patterns) checked float by float; the rest is sampled.
    std::uint32_t mainRangeFirst, mainRangeEnd;
    bool mainRangeNegativeToo = true;

    friend void PrintTo (const MathFunction& f, std::ostream* os) { *os << f.name; }
};

const MathFunction functions[] {
    // From 2^-12 to 120: the one-step reduction, which holds every argument the chain gives sin.
    { "sin", [] (float x) { return std::sin (x); }, [] (float x) { return dsp::vmath::sin (x); },
      [] (const float* in, float* out, int n, SimdLevel level) { dsp::vmath::sin (in, out, n, level); }, 0x39800000u,
      0x42F00000u },
    // From 2^-12 to 22: where tanhf computes with expm1f, all but its smallest arguments (below
    // 2^-55 it is x (1 + x), above 22 it is +-1).
    { "tanh", [] (float x) { return std::tanh (x); }, [] (float x) { return dsp::vmath::tanh (x); },
      [] (const float* in, float* out, int n, SimdLevel level) { dsp::vmath::tanh (in, out, n, level); }, 0x39800000u,
      0x41b00000u },
    // From 2^-24 to 256: envelope levels (-480 to +48 dB), the chain's arguments. Negative
    // arguments give NaN: samples suffice.
    { "log10", [] (float x) { return std::log10 (x); }, [] (float x) { return dsp::vmath::log10 (x); },
      [] (const float* in, float* out, int n, SimdLevel level) { dsp::vmath::log10 (in, out, n, level); }, 0x33800000u,
      0x43800000u, false },
    // From 2^-13 to 120: the polynomial and the one-step reduction, which hold the filters' pi fc / fs.
    { "tan", [] (float x) { return std::tan (x); }, [] (float x) { return dsp::vmath::tan (x); }, nullptr, 0x39000000u,
      0x42F00000u },
    // From 2^-12 to 64: every reduction of atanf (atan2f's y / x, below).
    { "atan", [] (float x) { return std::atan (x); }, [] (float x) { return dsp::vmath::atan (x); }, nullptr, 0x39800000u,
      0x42800000u },
};

// A way to compute the function over an array: our scalar version or one dispatch level.
struct Variant
{
    std::string name;
    std::function<void (const float*, float*, int)> run;
};

std::vector<Variant> variantsOf (const MathFunction& f)
{
    std::vector<Variant> variants;
    variants.push_back ({ "scalar", [scalar = f.scalar] (const float* in, float* out, int n) {
                             for (int i = 0; i < n; ++i)
                                 out[i] = scalar (in[i]);
                         } });
    for (auto level : dsp::simd::allSimdLevels)
        if (f.array != nullptr && dsp::simd::isSupported (level))
            variants.push_back ({ dsp::simd::nameOf (level),
                                  [array = f.array, level] (const float* in, float* out, int n) { array (in, out, n, level); } });
    return variants;
}

class VectorMath : public testing::TestWithParam<MathFunction>
{
protected:
    // Compares every variant with the C library on the given inputs, chunk by chunk; reports the
    // first few that differ and a count per variant.
    template <typename FillChunk>
    void expectSameBits (FillChunk fill)
    {
        constexpr int chunk = 1 << 16;
        const auto& f = GetParam();
        const auto variants = variantsOf (f);
        std::vector<float> in (chunk), expected (chunk), actual (chunk);
        std::vector<std::uint64_t> mismatches (variants.size());
        for (int count; (count = fill (in.data(), chunk)) > 0;)
        {
            for (int i = 0; i < count; ++i)
                expected[(size_t) i] = f.library (in[(size_t) i]);
            for (size_t v = 0; v < variants.size(); ++v)
            {
                variants[v].run (in.data(), actual.data(), count);
                for (int i = 0; i < count; ++i)
                    if (bitsOf (actual[(size_t) i]) != bitsOf (expected[(size_t) i]) && mismatches[v]++ < 5)
                        ADD_FAILURE() << std::hexfloat << variants[v].name << ": " << f.name << " (" << in[(size_t) i]
                                      << ") = " << actual[(size_t) i] << ", the C library " << expected[(size_t) i];
            }
        }
        for (size_t v = 0; v < variants.size(); ++v)
            EXPECT_EQ (mismatches[v], 0u) << variants[v].name;
    }

    // Bit patterns first, first + stride, ... below end, each also negated unless asked not to.
    void expectSameBitsOver (std::uint32_t first, std::uint32_t end, std::uint32_t stride, bool negativeToo = true)
    {
        std::uint64_t next = first;
        expectSameBits ([&] (float* in, int capacity) {
            int count = 0;
            for (; count + 2 <= capacity && next < end; next += stride)
            {
                in[count++] = fromBits ((std::uint32_t) next);
                if (negativeToo)
                    in[count++] = fromBits ((std::uint32_t) next | 0x80000000u);
            }
            return count;
        });
    }

    void expectSameBitsOn (const std::vector<float>& cases)
    {
        bool done = false;
        expectSameBits ([&] (float* in, int) {
            if (done)
                return 0;
            std::copy (cases.begin(), cases.end(), in);
            done = true;
            return (int) cases.size();
        });
    }
};

TEST_P (VectorMath, MatchesTheLibraryForEveryFloatOfTheMainRange)
{
    expectSameBitsOver (GetParam().mainRangeFirst, GetParam().mainRangeEnd, 1, GetParam().mainRangeNegativeToo);
}

// Tiny and large arguments are rare in the chain: samples with a prime stride suffice here
// (vellomire-vmath-sweep checks every float).
TEST_P (VectorMath, MatchesTheLibraryOnSamplesOfTheRest)
{
    expectSameBitsOver (0u, GetParam().mainRangeFirst, 1009);
    expectSameBitsOver (GetParam().mainRangeEnd, 0x7f800000u, 1009);
}

const std::vector<float> specialValues {
    0.0f,
    -0.0f,
    std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::denorm_min(),
    fromBits (0x007fffffu),
    std::numeric_limits<float>::min(),
    fromBits (0x23ffffffu),
    fromBits (0x24000000u), // tanh: x (1 + x) ends
    fromBits (0x397fffffu),
    fromBits (0x39800000u), // sin: x itself ends
    0.17328679f,
    0.17328680f,
    0.5198603f,
    0.5198604f, // tanh: expm1 (-2x) changes its reduction
    1.0f,
    fromBits (0x3f7fffffu), // tanh: the formula changes; log10: exactly 0
    0.69921875f,
    1.3984375f,
    10.0f,
    1e-3f, // log10: logf's table starts and ends; powers of 10
    fromBits (0x41ffffffu),
    32.0f, // sin: sse2 hands over to the scalar version
    53.4225197f,
    81.6797409f,
    116.23893f, // sin: glibc's variant without FMA differs
    fromBits (0x41afffffu),
    22.0f, // tanh: saturates
    fromBits (0x42efffffu),
    120.0f,
    -120.0f, // sin: the one-step reduction ends
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    fromBits (0x7fa00001u),
    fromBits (0xffc12345u), // a signalling NaN, a NaN with payload
    fromBits (0x38ffffffu),
    fromBits (0x39000000u), // tan: x itself ends
    fromBits (0x3f2ca13fu),
    fromBits (0x3f2ca140u), // tan: from 0.6744 on, tan (pi/4 - x)
    fromBits (0x3f490fdau),
    fromBits (0x3f490fdbu), // tan: the reduction starts above pi/4
    1.4922565f,             // tan: the filters' largest argument, pi 0.475
    fromBits (0x3edfffffu),
    0.4375f,
    0.6875f,
    1.1875f,
    2.4375f,
    fromBits (0x4bffffffu),
    33554432.0f, // atan: its reductions change
};

TEST_P (VectorMath, MatchesTheLibraryOnSpecialValues) { expectSameBitsOn (specialValues); }

// The plug-in computes with denormals flushed: denormal inputs read as zero and tiny intermediate
// results become zero, in the library and in the kernels alike.
TEST_P (VectorMath, MatchesTheLibraryWithDenormalsFlushed)
{
    const dsp::simd::DenormalsFlushed flushed;
    expectSameBitsOn (specialValues);
    expectSameBitsOver (0u, 0x7f800000u, 251);
}

// Every length up to two of the widest vectors plus one, at every alignment, in place and not:
// the tail must be computed like the rest and nothing past the end written. The inputs mix every
// path in one vector, so a lane that takes another path leaves its neighbours alone.
TEST_P (VectorMath, ArrayFormComputesEveryElementAndNothingElse)
{
    const float mixed[] { 0.37f,      1e-5f,  200.0f,     -2.5f, std::numeric_limits<float>::quiet_NaN(),
                          6.2831855f, -77.7f, 11.47f,     1e7f,  -0.0f,
                          3.1415927f, 45.0f,  0.7853982f, -0.2f, 1e-20f,
                          30.0f };
    constexpr int guard = 3;
    constexpr float untouched = 12345.0f;
    for (const auto& variant : variantsOf (GetParam()))
    {
        for (int count = 0; count <= 33; ++count)
        {
            for (int offset = 0; offset < 4; ++offset)
            {
                for (bool inPlace : { false, true })
                {
                    std::vector<float> in ((size_t) (offset + count)), out ((size_t) (offset + count + guard), untouched);
                    for (int i = 0; i < count; ++i)
                        in[(size_t) (offset + i)] = mixed[(size_t) ((i * 5 + count) % (int) std::size (mixed))];
                    if (inPlace)
                        std::copy (in.begin(), in.end(), out.begin());

                    const float* source = (inPlace ? out.data() : in.data()) + offset;
                    variant.run (source, out.data() + offset, count);

                    const auto where = variant.name + ", " + std::to_string (count) + " elements at offset "
                                       + std::to_string (offset) + (inPlace ? ", in place" : "");
                    for (int i = 0; i < count; ++i)
                        ASSERT_EQ (bitsOf (out[(size_t) (offset + i)]), bitsOf (GetParam().library (in[(size_t) (offset + i)])))
                            << where << " (element " << i << ")";
                    for (int i = 0; i < guard; ++i)
                        ASSERT_EQ (out[(size_t) (offset + count + i)], untouched) << where << ": written past the end";
                }
            }
        }
    }
}

// atan2 (y, x) on a grid of every sign, zeros, infinities, NaN and magnitudes across the exponent
// range, so every case of atan2f meets every reduction of atanf.
TEST (VectorMath, Atan2MatchesTheLibraryOnAGridOfArguments)
{
    std::vector<float> values { 0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.0f,
                                std::numeric_limits<float>::denorm_min() };
    for (std::uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 0x00077777u)
        values.push_back (fromBits (bits));
    for (std::uint32_t bits = 0x3e000000u; bits < 0x40800000u; bits += 0x00003333u) // 0.125 to 4, densely
        values.push_back (fromBits (bits));
    const auto count = values.size();
    for (size_t i = 0; i < count; ++i)
        values.push_back (-values[i]);

    std::uint64_t mismatches = 0;
    for (float y : values)
        for (float x : values)
        {
            const float expected = std::atan2 (y, x), actual = dsp::vmath::atan2 (y, x);
            if (bitsOf (actual) != bitsOf (expected) && mismatches++ < 5)
                ADD_FAILURE() << std::hexfloat << "atan2 (" << y << ", " << x << ") = " << actual << ", the C library "
                              << expected;
        }
    EXPECT_EQ (mismatches, 0u) << "of " << values.size() * values.size() << " pairs";
}

INSTANTIATE_TEST_SUITE_P (Functions, VectorMath, testing::ValuesIn (functions),
                          [] (const testing::TestParamInfo<MathFunction>& info) { return info.param.name; });
} // namespace
