// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ClapPlayHead.h"

namespace vellomire::clap
{
namespace
{
double beatsOf (clap_beattime time) noexcept { return (double) time / (double) CLAP_BEATTIME_FACTOR; }
double secondsOf (clap_sectime time) noexcept { return (double) time / (double) CLAP_SECTIME_FACTOR; }
} // namespace

void HostPlayHead::report (const clap_event_transport_t* transport, std::uint32_t atSample) noexcept
{
    // With a null transport, getPosition returns nothing until the next report brings one.
    hasTransport = transport != nullptr;
    if (hasTransport)
        reported = *transport;
    reportedAt = atSample;
    // moveTo measures from the report's sample. Resetting to 0 means that, until the next moveTo,
    // the position is the reported one.
    samplesSinceReport = 0;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    if (! hasTransport)
        return {};

    const auto flags = reported.flags;
    const bool playing = (flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    const bool hasTempo = (flags & CLAP_TRANSPORT_HAS_TEMPO) != 0;
    // The position only moves on while the transport plays. A stopped transport is given exactly
    // as reported.
    const double secondsSinceReport = playing ? (double) samplesSinceReport / sampleRate : 0.0;

    PositionInfo info;
    info.setIsPlaying (playing);
    info.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
    if (hasTempo)
        info.setBpm (reported.tempo);
    if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0)
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { reported.tsig_num, reported.tsig_denom });
    if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        double beats = beatsOf (reported.song_pos_beats);
        if (hasTempo)
            beats += secondsSinceReport * reported.tempo / 60.0;
        info.setPpqPosition (beats);
        // The bar start, bar number and loop points are given as reported, without moving on.
        info.setPpqPositionOfLastBarStart (beatsOf (reported.bar_start));
        info.setBarCount (reported.bar_number);
        info.setLoopPoints (
            juce::AudioPlayHead::LoopPoints { beatsOf (reported.loop_start_beats), beatsOf (reported.loop_end_beats) });
    }
    if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        const double seconds = secondsOf (reported.song_pos_seconds) + secondsSinceReport;
        info.setTimeInSeconds (seconds);
        // The time in samples is derived from the seconds timeline. A host that reports no seconds
        // timeline therefore gets no sample position.
        info.setTimeInSamples ((juce::int64) std::llround (seconds * sampleRate));
    }
    return info;
}
} // namespace vellomire::clap
