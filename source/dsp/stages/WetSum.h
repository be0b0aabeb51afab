// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Where the shimmer meets the rest of the wet signal: the grains go back into the reverb in
// proportion to "Shimmer", and grains and combs, swelled by the bloom, join the reverb and the
// multi-tap output on the bus to the tape. "Space" moves the balance from taps to reverb.

#include "contract/ChainSignals.h"

namespace dsp
{
struct WetSum
{
    static constexpr const char* name = "WetSum";

    static constexpr float feedbackLevel = 0.35f; // grains back into the reverb, at full Shimmer
    static constexpr float grainLevel = 4.5f;
    static constexpr float grainDuckByShimmer = 0.25f; // combs take over from grains as Shimmer rises
    static constexpr float combLevel = 26.0f;
    static constexpr float reverbLevel = 0.45f; // plus "Space"
    static constexpr float tapsLevelAtNoSpace = 0.85f;
    static constexpr float tapsLevelAtFullSpace = 0.4f;

    // Writes feedback and wet, per processed channel.
    void process (ChainSignals& signals, int numSamples) const noexcept;
};
} // namespace dsp
