// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// For the stages whose kernels run at an instruction-set level: a render in runs as the chain
// hands them over, and the check that every level this CPU runs gives the bits of the kernels'
// width-1 instances.

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "StageHarness.h"
#include "dsp/kernels/Kernels.h"

struct BurstsInRuns
{
    StageHarness::Slot from, to; // the slot the stage reads and the one it writes
    dsp::Knob knob;              // the knob that moves from run to run
    int seed;                    // the noise's
};

// The stage's output in runs of every length up to the chain's longest: noise bursts at `level`
// with silences between, the knob moving every run. The channels one after the other; a mono
// render turns stereo for its last quarter, so the right side, which stood still, joins in again.
template <typename Stage>
std::vector<float> renderBurstsInRuns (Stage& stage, const BurstsInRuns& how, double sampleRate, float level, int numChannels)
{
    juce::ScopedNoDenormals noDenormals;
    stage.prepare (sampleRate);
    auto signals = std::make_unique<dsp::ChainSignals>();
    juce::Random noise (how.seed);
    std::vector<float> output;
    const int length = (int) (0.75 * sampleRate);
    for (int done = 0, run = 0; done < length; ++run)
    {
        const int n = std::min (1 + (run * 37) % dsp::ChainSignals::maxRunLength, length - done);
        stage.setForBlock (blockWith (how.knob, (float) ((run * 13) % 101) / 100.0f));
        signals->numChannels = done < length * 3 / 4 ? numChannels : 2;
        for (int i = 0; i < n; ++i)
        {
            const bool burst = (done + i) % 6000 < 2500;
            for (auto& in : (*signals).*how.from)
                in[i] = burst ? level * (2.0f * noise.nextFloat() - 1.0f) : 0.0f;
        }
        stage.process (*signals, n);
        const auto& out = (*signals).*how.to;
        for (int c = 0; c < signals->numChannels; ++c)
            output.insert (output.end(), out[c], out[c] + n);
        done += n;
    }
    return output;
}

struct LevelBitsCase
{
    double sampleRate;
    float level;
    int numChannels;
};

// Each case rendered at every level this CPU runs and with the plain level's kernels (the width-1
// instances, the reference): the same bits.
template <typename Stage>
void expectEveryLevelGivesTheOneLaneBits (const BurstsInRuns& how, std::initializer_list<LevelBitsCase> cases)
{
    const auto& oneLane = dsp::kernels::kernelsFor (dsp::simd::SimdLevel::plain);
    for (const auto& c : cases)
    {
        Stage reference;
        reference.useKernels (oneLane);
        const auto expected = renderBurstsInRuns (reference, how, c.sampleRate, c.level, c.numChannels);
        for (auto level : dsp::simd::allSimdLevels)
        {
            if (! dsp::simd::isSupported (level))
                continue;
            Stage lanes;
            lanes.setSimdLevel (level);
            const auto actual = renderBurstsInRuns (lanes, how, c.sampleRate, c.level, c.numChannels);
            ASSERT_EQ (expected.size(), actual.size());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ (std::memcmp (&expected[i], &actual[i], sizeof (float)), 0)
                    << dsp::simd::nameOf (level) << ", " << c.sampleRate << " Hz, " << c.numChannels << " channels, level "
                    << c.level << ": sample " << i << " is " << actual[i] << " instead of " << expected[i];
        }
    }
}
