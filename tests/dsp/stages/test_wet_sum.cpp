// SPDX-License-Identifier: AGPL-3.0-or-later
#include <gtest/gtest.h>

#include "StageHarness.h"
#include "dsp/stages/WetSum.h"

// Each case feeds one sample of equal stereo inputs through a fresh WetSum and checks the summed
// wet output and the feedback bus against hand-worked values.
TEST (WetSum, WeightsReverbTapsAndShimmerBus)
{
    auto& h = StageHarness::shared (2);
    // Set once and left at 1 for every case; the expected values below assume it.
    h.signals.bloom[0] = 1.0f;
    struct Case
    {
        float grain, comb, reverb, taps, shimmerAmount, space;
        float feedback, wet;
    };
    // Worked numbers: feedback is shimmer × grain × 0.35, so 0.2 × −0.5 × 0.35 = −0.035, and the
    // comb case gives 26 × 0.5 × 0.5 = 6.5.
    const Case cases[] {
        { 0.0f, 0.0f, 1.0f, 0.0f, 0.35f, 0.0f, 0.0f, 0.45f },       // reverb from 0.45 ...
        { 0.0f, 0.0f, 1.0f, 0.0f, 0.35f, 1.0f, 0.0f, 1.45f },       // ... to 1.45 of its level
        { 0.0f, 0.0f, 0.0f, 1.0f, 0.35f, 0.0f, 0.0f, 0.85f },       // taps from 0.85 ...
        { 0.0f, 0.0f, 0.0f, 1.0f, 0.35f, 1.0f, 0.0f, 0.4f },        // ... down to 0.4
        { 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f },         // FILTER 0: no shimmer at all
        { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.35f, 3.375f },      // grains: 4.5 * 0.75
        { 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 6.5f },         // combs: 26 * s * s
        { -0.5f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f, -0.035f, -0.4275f }, // feedback s * g * 0.35
    };
    for (const auto& c : cases)
    {
        const float g[2] { c.grain, c.grain }, r[2] { c.comb, c.comb }, y[2] { c.reverb, c.reverb }, taps[2] { c.taps, c.taps };
        StageHarness::set (h.signals.grains, g);
        StageHarness::set (h.signals.combs, r);
        StageHarness::set (h.signals.reverb, y);
        StageHarness::set (h.signals.taps, taps);
        h.shimmer = c.shimmerAmount;
        h.space = c.space;
        // A new stage per case, so only the shared harness signals carry over between cases.
        dsp::WetSum {}.process (h.signals, 1);
        float wet[2] {};
        StageHarness::get (h.signals.wet, wet);
        EXPECT_NEAR (h.signals.feedback[0][0], c.feedback, 1e-6f);
        EXPECT_NEAR (wet[0], c.wet, 1e-5f);
        // Both channels get identical inputs, so their outputs must match exactly, not just
        // closely.
        EXPECT_EQ (wet[1], wet[0]);
    }
}
