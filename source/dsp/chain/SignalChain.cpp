#include "SignalChain.h"

#include <algorithm>

namespace dsp
{
void SignalChain::prepare (double sampleRate, int)
{
    levelFollower.prepare (sampleRate);
    multiTap.prepare (sampleRate);
    reverbInputFilter.prepare (sampleRate);
    plate.prepare (sampleRate);
    shimmer.prepare (sampleRate);
    resoComb.prepare (sampleRate);
    bloom.prepare (sampleRate);
    tapeWash.prepare (sampleRate);
    outputStage.prepare (sampleRate);
    signals = {};
}

void SignalChain::setForBlock (const BlockSettings& settings) noexcept
{
    plate.setForBlock (settings.space);
    tapeWash.setForBlock (settings.wash);
    resoComb.setForBlock (settings.shimmer);
    multiTap.setForBlock (settings.samplesPerBeat);
    shimmer.setForBlock (settings.grain, settings.samplesPerBeat);
    bloom.setForBlock (settings.grain, settings.samplesPerBeat, settings.ppqPosition, settings.isPlaying);
}

void SignalChain::process (float* const* channels, int numChannels, int numSamples, const KnobStreams& knobs,
                           StageObserver* observer) noexcept
{
    signals.numChannels = numChannels;
    // Stage by stage over runs of samples: the shimmer feedback is the only value one sample
    // hands back to an earlier stage, and it is read a whole pre-delay later.
    const int runLength = std::clamp (plate.shortestPreDelay(), 1, longestRun);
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

    auto run = [&] (auto& stage, Stage stageId) {
        stage.process (s, numSamples);
        if (observer != nullptr)
            observer->stageDone (stageId);
    };
    run (levelFollower, Stage::input);
    run (multiTap, Stage::multiTap);
    run (reverbInputFilter, Stage::reverbInput);
    run (plate, Stage::plate);
    run (shimmer, Stage::grains);
    run (resoComb, Stage::combs);
    run (bloom, Stage::bloom);
    run (wetSum, Stage::wetSum);
    plate.addShimmerFeedback (s, numSamples);
    run (tapeWash, Stage::tape);
    run (outputStage, Stage::output);

    for (int c = 0; c < s.numChannels; ++c)
        std::copy (s.output[c], s.output[c] + numSamples, channels[c] + start);
}
} // namespace dsp
