// SPDX-License-Identifier: AGPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "StageHarness.h"
#include "dsp/stages/ShimmerBloom.h"

namespace
{
constexpr double rate = 44100.0;
constexpr float beatAt120 = 22050.0f;

// One sample of input level into the bloom, at this sample of the block.
void bloomStep (dsp::ShimmerBloom& bloom, float inputLevel, int sampleIndex)
{
    auto& h = StageHarness::shared (2);
    h.signals.inputLevel[0] = inputLevel;
    h.signals.blockOffset = sampleIndex;
    h.step (bloom);
    h.signals.blockOffset = 0;
}
} // namespace

TEST (ShimmerBloom, SettlesAtSixtyFivePercentInSilence)
{
    dsp::ShimmerBloom bloom;
    bloom.prepare (rate);
    bloom.setForBlock (blockWith (dsp::Knob::grain, 0.25f, beatAt120, 0.0, false));
    EXPECT_EQ (bloom.getBloomGain(), 1.0f);
    for (int t = 0; t < 44100; ++t)
        bloomStep (bloom, 0.0f, t);
    // The float smoother stalls once (target - gain) * 0.0015 is below half an ulp of the gain,
    // that is within about 2e-5 of the target.
    EXPECT_NEAR (bloom.getBloomGain(), 0.65f, 5e-5f);
}

TEST (ShimmerBloom, BloomsOnlyAfterTheHoldOnceTheInputStops)
{
    dsp::ShimmerBloom bloom;
    bloom.prepare (rate);
    bloom.setForBlock (blockWith (dsp::Knob::grain, 0.25f, beatAt120, 0.0, false));
    // A slowly rising input keeps both envelopes on the level and restarts the hold every sample.
    for (int t = 0; t < 44100; ++t)
        bloomStep (bloom, 0.4f + 0.1f * (float) t / 44100.0f, t);
    // Within the float smoother's stall distance (about 2e-5, see above).
    EXPECT_NEAR (bloom.getBloomGain(), 0.65f, 5e-5f); // no lead of the slow envelope

    const int hold = (int) (0.025 * rate);
    for (int t = 0; t < hold; ++t)
        bloomStep (bloom, 0.0f, t);
    EXPECT_NEAR (bloom.getBloomGain(), 0.65f, 5e-5f); // both envelopes still held

    // 16 dB of lead takes about 0.18 s after the hold; then the gain smooths up to 1.
    for (int t = 0; t < (int) (0.1 * rate); ++t)
        bloomStep (bloom, 0.0f, t);
    const float midway = bloom.getBloomGain();
    EXPECT_GT (midway, 0.7f);
    EXPECT_LT (midway, 0.95f);
    for (int t = 0; t < (int) (0.3 * rate); ++t)
        bloomStep (bloom, 0.0f, t);
    EXPECT_NEAR (bloom.getBloomGain(), 1.0f, 5e-5f);
}

TEST (ShimmerBloom, GateOpensOverATenthOfAStepThenDecays)
{
    struct Case
    {
        float grain;
        double ppq;
        double beatsIn; // position of the sample within the block, in beats
        float expected;
    };
    const float decayed = std::exp (-4.5f * 0.8f);
    const Case cases[] {
        { 0.25f, 0.0, 0.0, 0.0f },                    // closed at the beat
        { 0.25f, 0.0, 0.05, 0.5f },                   // halfway up the opening ramp
        { 0.25f, 0.0, 0.1, 1.0f },                    // fully open
        { 0.25f, 2.0, 0.9, decayed },                 // late in the step
        { 0.25f, 3.5, 0.0, std::exp (-4.5f * 0.4f) }, // ppq carries the phase
        { 0.5f, 0.0, 0.025, 0.5f },                   // half-beat steps: halfway up the ramp
        { 1.0f, 0.0, 0.0125, 0.5f },                  // quarter-beat steps: halfway up the ramp
        { 1.0f, 0.0, 0.25, 0.0f },                    // quarter-beat steps: closed again
    };
    for (const auto& c : cases)
    {
        dsp::ShimmerBloom bloom;
        bloom.prepare (rate);
        bloom.setForBlock (blockWith (dsp::Knob::grain, c.grain, 20000.0f, c.ppq, true)); // beat positions fall on whole samples
        const int index = (int) std::lround (c.beatsIn * 20000.0);
        EXPECT_NEAR (bloom.gateValue (index), c.expected, 1e-4f) << c.grain << " " << c.ppq << " " << c.beatsIn;
    }
    dsp::ShimmerBloom stopped;
    stopped.prepare (rate);
    stopped.setForBlock (blockWith (dsp::Knob::grain, 1.0f, beatAt120, 0.0, false));
    EXPECT_EQ (stopped.gateValue (0), 1.0f);
}

TEST (ShimmerBloom, GateDepthAndStepFollowGrain)
{
    struct Case
    {
        float grain, depth, length;
    };
    for (const auto& c : { Case { 0.0f, 0.25f, 1.0f }, Case { 0.25f, 0.4f, 1.0f }, Case { 0.5f, 0.55f, 0.5f },
                           Case { 0.7f, 0.67f, 0.25f }, Case { 1.0f, 0.85f, 0.25f } })
    {
        dsp::ShimmerBloom bloom;
        bloom.prepare (rate);
        bloom.setForBlock (blockWith (dsp::Knob::grain, c.grain, beatAt120, 0.0, true));
        EXPECT_NEAR (bloom.getGateDepth(), c.depth, 1e-6f);
        EXPECT_EQ (bloom.getGateLength(), c.length);
    }
}

TEST (ShimmerBloom, PlayingGateDipsTheBloomBeforeEachBeat)
{
    dsp::ShimmerBloom bloom;
    bloom.prepare (rate);
    bloom.setForBlock (blockWith (dsp::Knob::grain, 0.25f, beatAt120, 0.0, true));
    float lowest = 1.0f, highest = 0.0f;
    for (int t = 0; t < 4 * 22050; ++t)
    {
        bloomStep (bloom, 0.0f, t);
        if (t > 22050)
        {
            lowest = std::min (lowest, bloom.getBloomGain());
            highest = std::max (highest, bloom.getBloomGain());
        }
    }
    // Target 0.65 * (0.6 + 0.4 q): 0.65 when open, 0.39 when closed. The 15 ms smoothing lags the
    // 50 ms opening ramp, so the peak stays below 0.65; the slow decay it follows closely.
    EXPECT_GT (highest, 0.55f);
    EXPECT_LE (highest, 0.65f);
    EXPECT_GE (lowest, 0.389f);
    EXPECT_LT (lowest, 0.40f);
}
