// SPDX-License-Identifier: AGPL-3.0-or-later
#include "SignalChain.h"

#include <algorithm>

namespace dsp
{
namespace
{
// Calls visit on every stage, in the chain's order.
template <typename Visit>
void forEachStage (StageObjects& stages, Visit&& visit)
{
    std::apply ([&visit] (auto&... stage) { (visit (stage), ...); }, stages);
}
} // namespace

template <std::size_t index>
void SignalChain::runStage (int numSamples, StageObserver* observer) noexcept
{
    std::get<index> (stages).process (signals, numSamples);
    if (observer != nullptr)
        observer->stageDone ((int) index);
    // The one value handed back to an earlier stage: the wet sum's shimmer feedback goes into the
    // plate's pre-delay, read a whole pre-delay later.
    if constexpr (std::is_same_v<std::tuple_element_t<index, StageObjects>, WetSum>)
        std::get<PlateFDN> (stages).addShimmerFeedback (signals, numSamples);
}

template <std::size_t... index>
void SignalChain::runStages (int numSamples, StageObserver* observer, std::index_sequence<index...>) noexcept
{
    (runStage<index> (numSamples, observer), ...);
}

void SignalChain::prepare (double sampleRate, int)
{
    forEachStage (stages, [sampleRate] (auto& stage) {
        if constexpr (stageHasPrepare<std::decay_t<decltype (stage)>>)
            stage.prepare (sampleRate);
    });
    signals = {};
}

void SignalChain::setForBlock (const BlockSettings& settings) noexcept
{
    forEachStage (stages, [&settings] (auto& stage) noexcept {
        if constexpr (stageHasSetForBlock<std::decay_t<decltype (stage)>>)
            stage.setForBlock (settings);
    });
}

void SignalChain::setSimdLevel (simd::SimdLevel level) noexcept
{
    forEachStage (stages, [level] (auto& stage) noexcept {
        if constexpr (stageHasSetSimdLevel<std::decay_t<decltype (stage)>>)
            stage.setSimdLevel (level);
    });
}

void SignalChain::process (float* const* channels, int numChannels, int numSamples, const KnobStreams& knobs,
                           StageObserver* observer) noexcept
{
    signals.numChannels = numChannels;
    // Stage by stage over runs of samples: the shimmer feedback is the only value one sample
    // hands back to an earlier stage, and it is read a whole pre-delay later.
    const int runLength = std::clamp (getPlate().shortestPreDelay(), 1, longestRun);
    for (int start = 0; start < numSamples; start += runLength)
        processRun (channels, start, std::min (runLength, numSamples - start), knobs, observer);
}

void SignalChain::processRun (float* const* channels, int start, int numSamples, const KnobStreams& knobs,
                              StageObserver* observer) noexcept
{
    auto& s = signals;
    s.blockOffset = start;
    for (const auto knob : allKnobs)
        s.knobs[knob] = knobs[knob] + start;
    for (int c = 0; c < s.numChannels; ++c)
        std::copy (channels[c] + start, channels[c] + start + numSamples, s.dry[c]);

    runStages (numSamples, observer, std::make_index_sequence<numStages>());

    for (int c = 0; c < s.numChannels; ++c)
        std::copy (s.output[c], s.output[c] + numSamples, channels[c] + start);
}
} // namespace dsp
