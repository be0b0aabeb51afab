// dsp::vmath::sin against the C library's sinf, bit for bit: every float from 2^-12 to 120 of
// either sign (the one-step reduction, which holds every argument the chain uses), samples of the
// rest, special values, and the array form's edges. Every level the CPU supports runs, so a machine
// with AVX-512 checks all three.

#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using dsp::vmath::SimdLevel;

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

float librarySin (float x) { return std::sin (x); }

// One way of computing sin over an array: the scalar version or one dispatch level.
struct Variant
{
    bool isScalar;
    SimdLevel level;

    std::string name() const { return isScalar ? "scalar" : dsp::vmath::nameOf (level); }
    bool isSupported() const { return isScalar || dsp::vmath::isSupported (level); }

    void run (const float* in, float* out, int count) const
    {
        if (isScalar)
            for (int i = 0; i < count; ++i)
                out[i] = dsp::vmath::sin (in[i]);
        else
            dsp::vmath::sin (in, out, count, level);
    }

    friend void PrintTo (const Variant& variant, std::ostream* os) { *os << variant.name(); }
};

std::vector<Variant> allVariants()
{
    std::vector<Variant> variants { { true, SimdLevel::sse2 } };
    for (auto level : dsp::vmath::allSimdLevels)
        variants.push_back ({ false, level });
    return variants;
}

class VectorSin : public testing::TestWithParam<Variant>
{
protected:
    void SetUp() override
    {
        if (! GetParam().isSupported())
            GTEST_SKIP() << "this CPU has no " << GetParam().name();
    }

    // Bit patterns first, first + stride, ... below end, with both signs: compares the variant
    // with the C library chunk by chunk and reports the first few inputs that differ.
    void expectSameBitsOver (std::uint32_t first, std::uint32_t end, std::uint32_t stride)
    {
        constexpr int chunk = 1 << 16;
        std::vector<float> in (chunk), expected (chunk), actual (chunk);
        int reported = 0;
        std::uint64_t mismatches = 0;
        for (std::uint32_t sign : { 0u, 0x80000000u })
        {
            std::uint64_t bits = first;
            while (bits < end)
            {
                int count = 0;
                for (; count < chunk && bits < end; ++count, bits += stride)
                    in[(size_t) count] = fromBits ((std::uint32_t) bits | sign);
                for (int i = 0; i < count; ++i)
                    expected[(size_t) i] = librarySin (in[(size_t) i]);
                GetParam().run (in.data(), actual.data(), count);
                for (int i = 0; i < count; ++i)
                {
                    if (bitsOf (actual[(size_t) i]) == bitsOf (expected[(size_t) i]))
                        continue;
                    ++mismatches;
                    if (reported++ < 10)
                        ADD_FAILURE() << std::hexfloat << "sin (" << in[(size_t) i] << "): " << actual[(size_t) i]
                                      << ", the C library " << expected[(size_t) i];
                }
            }
        }
        EXPECT_EQ (mismatches, 0u);
    }
};

TEST_P (VectorSin, MatchesTheLibraryForEveryFloatFrom2ToTheMinus12To120)
{
    expectSameBitsOver (0x39800000u, 0x42F00000u, 1);
}

// Below 2^-12 sinf returns x; from 120 on it reduces with a 4/pi table; both are rare in the
// chain, so samples with a prime stride suffice here (tools/vmath_sweep.cpp checks every float).
TEST_P (VectorSin, MatchesTheLibraryOnSamplesOfTinyAndLargeArguments)
{
    expectSameBitsOver (0u, 0x39800000u, 1009);
    expectSameBitsOver (0x42F00000u, 0x7f800000u, 1009);
}

TEST_P (VectorSin, MatchesTheLibraryOnSpecialValues)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float cases[] {
        0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
        fromBits (0x397fffffu), fromBits (0x39800000u),   // the tiny range's end
        fromBits (0x41ffffffu), 32.0f,                     // where sse2 hands over to the scalar version
        53.4225197f, 81.6797409f, 116.23893f,              // where glibc's variant without FMA differs
        fromBits (0x42efffffu), 120.0f, -120.0f,           // the one-step reduction's end
        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), inf, -inf,
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        fromBits (0x7fa00001u), fromBits (0xffc12345u),    // a signalling NaN, a NaN with payload
    };
    const int count = (int) std::size (cases);
    std::vector<float> out ((size_t) count);
    GetParam().run (cases, out.data(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (bitsOf (out[(size_t) i]), bitsOf (librarySin (cases[i])))
            << std::hexfloat << "sin (" << cases[i] << ")";
}

// Every length up to two of the widest vectors plus one, at every alignment, in place and not:
// the tail must be computed like the rest and nothing past the end written. The inputs mix every
// path in one vector, so a lane handed to the scalar version leaves its neighbours alone.
TEST_P (VectorSin, ArrayFormComputesEveryElementAndNothingElse)
{
    const float mixed[] { 0.37f, 1e-5f, 200.0f, -2.5f, std::numeric_limits<float>::quiet_NaN(), 6.2831855f,
                          -77.7f, 11.47f, 1e7f, -0.0f, 3.1415927f, 45.0f, 0.7853982f };
    constexpr int guard = 3;
    constexpr float untouched = 12345.0f;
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
                GetParam().run (source, out.data() + offset, count);

                for (int i = 0; i < count; ++i)
                    ASSERT_EQ (bitsOf (out[(size_t) (offset + i)]), bitsOf (librarySin (in[(size_t) (offset + i)])))
                        << "element " << i << " of " << count << ", offset " << offset << (inPlace ? ", in place" : "");
                for (int i = 0; i < guard; ++i)
                    ASSERT_EQ (out[(size_t) (offset + count + i)], untouched) << "written past " << count << " elements";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Variants, VectorSin, testing::ValuesIn (allVariants()),
                          [] (const testing::TestParamInfo<Variant>& info) { return info.param.name(); });

} // namespace
