// SPDX-License-Identifier: AGPL-3.0-or-later
#include "SignalChain.h"

#include <algorithm>

namespace dsp
{
template <std::size_t index>
void SignalChain::runStage (int numSamples, StageObserver* observer) noexcept
{
    static_assert (isChainStage<std::tuple_element_t<index, StageObjects>>, "a stage's process, see StageContract.h");
    std::get<index> (stages).process (signals, numSamples);
    if (observer != nullptr)
        observer->stageDone (stageTable[index].id);
    // The one value handed back to an earlier stage: the wet sum's shimmer feedback goes into the
    // plate's pre-delay, read a whole pre-delay later.
    if constexpr (stageTable[index].id == Stage::wetSum)
        std::get<PlateFDN> (stages).addShimmerFeedback (signals, numSamples);
}

template <std::size_t... index>
void SignalChain::runStages (int numSamples, StageObserver* observer, std::index_sequence<index...>) noexcept
{
    (runStage<index> (numSamples, observer), ...);
}

void SignalChain::prepare (double sampleRate, int)
{
    std::apply (
        [sampleRate] (auto&... stage) {
        auto prepareStage = [sampleRate] (auto& each) {
            if constexpr (HasStagePrepare<std::decay_t<decltype (each)>>::value)
                each.prepare (sampleRate);
        };
        (prepareStage (stage), ...);
        },
        stages);
    signals = {};
}

void SignalChain::setForBlock (const BlockSettings& settings) noexcept
{
    std::get<PlateFDN> (stages).setForBlock (settings.space);
    std::get<TapeWash> (stages).setForBlock (settings.wash);
    std::get<ResoComb> (stages).setForBlock (settings.shimmer);
    std::get<MultiTapSpace> (stages).setForBlock (settings.samplesPerBeat);
    std::get<Shimmer> (stages).setForBlock (settings.grain, settings.samplesPerBeat);
    std::get<ShimmerBloom> (stages).setForBlock (settings.grain, settings.samplesPerBeat, settings.ppqPosition,
                                                 settings.isPlaying);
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
    s.space = knobs.space + start;
    s.shimmer = knobs.shimmer + start;
    s.wash = knobs.wash + start;
    for (int c = 0; c < s.numChannels; ++c)
        std::copy (channels[c] + start, channels[c] + start + numSamples, s.dry[c]);

    runStages (numSamples, observer, std::make_index_sequence<numStages>());

    for (int c = 0; c < s.numChannels; ++c)
        std::copy (s.output[c], s.output[c] + numSamples, channels[c] + start);
}
} // namespace dsp
