// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The whole effect: its stages in the order of StageObjects (Stages.h), each held to the contract
// of StageContract.h. Every stage finishes a run of samples before the next one starts it; the
// shimmer feedback from the wet sum enters the pre-delay at the next sample, the one loop across
// stages.

#include "chain/Stages.h"
#include "contract/BlockSettings.h"
#include "contract/ChainSignals.h"

#include <algorithm>
#include <tuple>

namespace dsp
{
class SignalChain
{
public:
    // The smoothed values of every knob at every sample of the block.
    using KnobStreams = KnobArray<const float*>;

    // Something that wants to know how long each stage takes (the benchmark): called after each
    // stage's share of a run of samples.
    struct StageObserver
    {
        virtual ~StageObserver() = default;
        virtual void stageDone (int stage) noexcept = 0; // the stage's place in StageObjects
    };

    // Sizes and clears every stage for the rate; allocates. maximumBlockSize is what the host
    // announced; longer blocks still work.
    void prepare (double sampleRate, int maximumBlockSize);

    // The grains' random sequence back at its first draw, as in a new instance; everything else a
    // new instance has is what prepare gives.
    void restartRandomSequences() noexcept { std::get<Shimmer> (stages).restartRandomSequence(); }

    // Once per block, before process.
    void setForBlock (const BlockSettings& settings) noexcept;

    // Processes numSamples samples of numChannels (1 or 2) host channels in place.
    void process (float* const* channels, int numChannels, int numSamples, const KnobStreams& knobs,
                  StageObserver* observer = nullptr) noexcept;

    // The longest run of samples the stages take at a time (1: each stage one sample at a time,
    // the plain way; tests compare the two). Clamped to 1..ChainSignals::maxRunLength.
    void setLongestRun (int samples) noexcept { longestRun = std::clamp (samples, 1, ChainSignals::maxRunLength); }

    // The instruction-set level of the stages' kernels (by default each kernel's fastest on this
    // CPU); every level gives the same bits.
    void setSimdLevel (simd::SimdLevel level) noexcept;

    const PlateFDN& getPlate() const noexcept { return std::get<PlateFDN> (stages); }

private:
    void processRun (float* const* channels, int start, int numSamples, const KnobStreams& knobs,
                     StageObserver* observer) noexcept;
    template <std::size_t index>
    void runStage (int numSamples, StageObserver* observer) noexcept;
    template <std::size_t... index>
    void runStages (int numSamples, StageObserver* observer, std::index_sequence<index...>) noexcept;

    StageObjects stages;
    ChainSignals signals;
    int longestRun = ChainSignals::maxRunLength;
};
} // namespace dsp
