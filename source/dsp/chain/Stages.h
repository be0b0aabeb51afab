// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The chain's stages in the order they run, once for everything that names them: SignalChain
// (which runs them in this order), the benchmark's stage timing and docs/architecture.md. A
// stage's name is its class's name.

#include <array>

namespace dsp
{
enum class Stage
{
    levelFollower,
    multiTapSpace,
    reverbInputFilter,
    plateFDN,
    shimmer,
    resoComb,
    shimmerBloom,
    wetSum,
    tapeWash,
    outputStage
};

struct StageEntry
{
    Stage id;
    const char* name; // the class
    const char* does;
};

inline constexpr std::array<StageEntry, 10> stageTable { {
    { Stage::levelFollower, "LevelFollower", "makes the input safe, follows its level, ducking gain" },
    { Stage::multiTapSpace, "MultiTapSpace", "tempo-synced multi-tap delay with feedback" },
    { Stage::reverbInputFilter, "ReverbInputFilter", "mixes dry and taps, highpasses the reverb's input" },
    { Stage::plateFDN, "PlateFDN", "pre-delay, diffusers and the 32-line feedback network" },
    { Stage::shimmer, "Shimmer", "four pitch-shifting grains reading the reverb" },
    { Stage::resoComb, "ResoComb", "tuned feedback combs excited by the grains" },
    { Stage::shimmerBloom, "ShimmerBloom", "the grains' swell and tempo gate, as a gain" },
    { Stage::wetSum, "WetSum", "the wet mix and the shimmer feedback" },
    { Stage::tapeWash, "TapeWash", "wow, flutter, saturation and leveller" },
    { Stage::outputStage, "OutputStage", "compressor, width and the dry/wet mix" },
} };

inline constexpr int numStages = (int) stageTable.size();

constexpr bool stageTableFollowsTheEnum() noexcept
{
    for (int i = 0; i < numStages; ++i)
        if ((int) stageTable[(std::size_t) i].id != i)
            return false;
    return true;
}
static_assert (stageTableFollowsTheEnum(), "stageTable lists the stages in the order of Stage");
} // namespace dsp
