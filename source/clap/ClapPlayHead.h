// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The host's transport as the processor's play head. CLAP reports it with each block, and again
// with an event where it changes inside one; the processor asks at the start of every piece the
// wrapper runs, so a position moves on from the report at the host's tempo while it plays.

#include "ClapApi.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellomire::clap
{
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    void setSampleRate (double rate) noexcept { sampleRate = rate; }
    // The transport as reported (null: the host reports none), at a sample of the block.
    void report (const clap_event_transport_t* transport, std::uint32_t atSample) noexcept;
    // The processor is about to run from this sample of the block.
    void moveTo (std::uint32_t sample) noexcept { samplesSinceReport = sample - reportedAt; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    clap_event_transport_t reported {};
    bool hasTransport = false;
    std::uint32_t reportedAt = 0, samplesSinceReport = 0;
    double sampleRate = 44100.0;
};
} // namespace vellomire::clap
