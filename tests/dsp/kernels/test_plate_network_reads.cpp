// SPDX-License-Identifier: AGPL-3.0-or-later
// The network step that reads its lines' four cubic points by loads and a transpose gives the bits
// of the one that gathers them, and of the plain reference, at every vector level this CPU runs:
// reads, line contents, damping and allpass states, step after step, with the reads both inside
// a line and wrapping past its end.

#include "kernels/Kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using dsp::kernels::PlateNetworkState;
using dsp::simd::SimdLevel;

namespace
{
constexpr int numLines = PlateNetworkState::numLines;

// Lines of 128 to 1024 samples (a read wraps past a line's end in about one vector of 16 lines in
// ten), random contents, delays, gains and allpasses.
PlateNetworkState makeNetwork (std::mt19937& random)
{
    PlateNetworkState s;
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    int lineTotal = 0, allpassTotal = 0;
    for (int i = 0; i < numLines; ++i)
    {
        const int size = 128 << (random() % 4);
        s.lineOffset[i] = lineTotal;
        s.lineMask[i] = size - 1;
        s.lineWrite[i] = (int) (random() % (unsigned) size);
        s.length[i] = 8.0f + (float) (random() % (unsigned) (size - 16)) + 0.5f * unit (random);
        s.gain[i] = 0.6f + 0.3f * unit (random);
        s.injectLevel[i] = (i % 3 == 0 ? -0.5f : 0.5f);
        s.allpassOffset[i] = allpassTotal;
        s.allpassLength[i] = 3 + (int) (random() % 20u);
        s.allpassIndex[i] = (int) (random() % (unsigned) s.allpassLength[i]);
        lineTotal += size;
        allpassTotal += s.allpassLength[i];
    }
    s.linePool.resize ((size_t) lineTotal);
    s.allpassPool.resize ((size_t) allpassTotal);
    for (auto& x : s.linePool)
        x = unit (random);
    for (auto& x : s.allpassPool)
        x = 0.1f * unit (random);
    s.dampingCoefficient = 0.45f;
    s.sizeScale = 0.93f;
    s.modulationDepth = 4.5f;
    return s;
}

void pointIntoPools (PlateNetworkState& s)
{
    s.lines = s.linePool.data();
    s.allpasses = s.allpassPool.data();
}

bool sameBits (const float* a, const float* b, size_t count) { return std::memcmp (a, b, count * sizeof (float)) == 0; }
} // namespace

TEST (PlateNetworkReads, FoursGiveTheGathersBitsOnEveryVectorLevel)
{
    const auto step = dsp::kernels::kernelsFor (SimdLevel::plain).plateNetworkStep;
    for (auto level : { SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512 })
    {
        if (! dsp::simd::isSupported (level))
        {
            std::cout << "this CPU does not run " << dsp::simd::nameOf (level) << ": not tested\n";
            continue;
        }
        const auto& kernels = dsp::kernels::kernelsFor (level);
        ASSERT_NE (kernels.plateNetworkStepReadingFours, nullptr) << dsp::simd::nameOf (level);

        std::mt19937 random (1234);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        auto plain = makeNetwork (random);
        auto gathering = plain, fours = plain;
        for (auto* s : { &plain, &gathering, &fours })
            pointIntoPools (*s);

        alignas (64) float lfo[numLines];
        alignas (64) float expected[numLines], gathered[numLines], read[numLines];
        for (int n = 0; n < 3000; ++n)
        {
            for (auto& x : lfo)
                x = unit (random);
            const float inL = unit (random), inR = unit (random);
            step (plain, lfo, inL, inR, expected);
            kernels.plateNetworkStep (gathering, lfo, inL, inR, gathered);
            kernels.plateNetworkStepReadingFours (fours, lfo, inL, inR, read);
            ASSERT_TRUE (sameBits (expected, gathered, numLines)) << dsp::simd::nameOf (level) << ", step " << n;
            ASSERT_TRUE (sameBits (expected, read, numLines)) << dsp::simd::nameOf (level) << ", step " << n;
        }
        for (const auto* s : { &gathering, &fours })
        {
            EXPECT_TRUE (sameBits (plain.linePool.data(), s->linePool.data(), plain.linePool.size()));
            EXPECT_TRUE (sameBits (plain.allpassPool.data(), s->allpassPool.data(), plain.allpassPool.size()));
            EXPECT_TRUE (sameBits (plain.damping, s->damping, numLines));
            EXPECT_EQ (std::memcmp (plain.lineWrite, s->lineWrite, sizeof (plain.lineWrite)), 0);
            EXPECT_EQ (std::memcmp (plain.allpassIndex, s->allpassIndex, sizeof (plain.allpassIndex)), 0);
        }
    }
}
