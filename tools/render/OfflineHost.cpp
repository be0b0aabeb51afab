// SPDX-License-Identifier: AGPL-3.0-or-later
#include "OfflineHost.h"

namespace tools
{
// Each knob starts at the default that vellomire::knobs gives for it.
KnobSettings defaultKnobSettings()
{
    KnobSettings settings;
    for (const auto& knob : vellomire::knobs)
        settings[knob.knob] = knob.defaultValue;
    return settings;
}

OfflinePlayHead::OfflinePlayHead (TransportSettings settings, double rate) : transport (settings), sampleRate (rate) {}

juce::Optional<juce::AudioPlayHead::PositionInfo> OfflinePlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (transport.playing);
    info.setTimeInSamples (samplesPlayed);
    info.setTimeInSeconds ((double) samplesPlayed / sampleRate);
    if (transport.bpm)
        info.setBpm (*transport.bpm);

    // Without a tempo of its own the transport counts beats at the plug-in's fallback tempo.
    const double bpm = transport.bpm.value_or (120.0);
    // Beats follow elapsed time: 48000 samples at 48 kHz and 120 BPM give 1 s × 2 beats per
    // second, a PPQ position of 2.
    info.setPpqPosition ((double) samplesPlayed / sampleRate * bpm / 60.0);
    return info;
}

void OfflinePlayHead::advance (int numSamples) noexcept
{
    // A stopped transport stays at sample 0, so every block reports the same position.
    if (transport.playing)
        samplesPlayed += numSamples;
}

OfflineHost::OfflineHost (int numChannels, double sampleRate, int blockSize, const KnobSettings& knobs,
                          const TransportSettings& transport)
    : playHead (transport, sampleRate)
{
    // Any channel count other than 1 is given a stereo layout.
    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    // Records whether the processor took the layout; construction goes on either way.
    layoutAccepted = processor.setBusesLayout (layout);

    for (const auto& knob : vellomire::knobs)
    {
        auto* parameter = processor.valueTreeState.getParameter (knob.id);
        // Knob values are in the parameter's own range and are converted to the normalised 0..1
        // value the parameter expects.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (knobs[knob.knob]));
    }

    // The play head, non-realtime flag and rate are all set before prepareToPlay, in the order a
    // host prepares a plug-in.
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

OfflineHost::~OfflineHost()
{
    processor.releaseResources();
    processor.setPlayHead (nullptr);
}

void OfflineHost::process (juce::AudioBuffer<float>& block)
{
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        // Runs under the processor's callback lock, as a host calls it.
        processor.processBlock (block, midi);
    }
    // The play head advances only after the block, so each block sees the position where it
    // starts.
    playHead.advance (block.getNumSamples());
}
} // namespace tools
