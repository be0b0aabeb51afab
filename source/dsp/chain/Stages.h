// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The chain's stages in the order they run, one of each class: the one list of them. SignalChain
// holds and runs them in this order; the benchmark's stage timing and docs/architecture.md name
// them by their classes' names.

#include "contract/StageContract.h"
#include "stages/LevelFollower.h"
#include "stages/MultiTapSpace.h"
#include "stages/OutputStage.h"
#include "stages/PlateFDN.h"
#include "stages/ResoComb.h"
#include "stages/ReverbInputFilter.h"
#include "stages/Shimmer.h"
#include "stages/ShimmerBloom.h"
#include "stages/TapeWash.h"
#include "stages/WetSum.h"

#include <array>
#include <tuple>

namespace dsp
{
using StageObjects = std::tuple<LevelFollower, MultiTapSpace, ReverbInputFilter, PlateFDN, Shimmer, ResoComb, ShimmerBloom,
                                WetSum, TapeWash, OutputStage>;

static_assert (AllChainStages<StageObjects>::value, "every stage keeps the contract of StageContract.h");

inline constexpr int numStages = (int) std::tuple_size_v<StageObjects>;

template <typename Stages>
struct StageNames;

template <typename... Stage>
struct StageNames<std::tuple<Stage...>>
{
    static constexpr std::array<const char*, sizeof...(Stage)> names { Stage::name... };
};

// Each stage's class name, in the chain's order.
inline constexpr const auto& stageNames = StageNames<StageObjects>::names;
} // namespace dsp
