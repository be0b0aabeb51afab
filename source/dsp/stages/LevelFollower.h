// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Input capture and the ducking level: the host's samples are made safe, and a peak-style follower
// of the input level turns into a ducking gain for the wet path, so loud input pushes the reverb
// back by up to 10 dB and the dry signal stays in front.

#include "contract/ChainSignals.h"
#include "primitives/EnvelopeFollower.h"

namespace dsp
{
class LevelFollower
{
public:
    static constexpr const char* name = "LevelFollower";

    // Coefficients and hold length for the rate; the follower starts from silence.
    void prepare (double sampleRate) noexcept;

    // Makes dry safe in place and writes inputLevel and duckingGain.
    void process (ChainSignals& signals, int numSamples) noexcept;

    // A host sample as the chain takes it in, dry and wet alike. NaN and infinity (from a broken
    // plug-in upstream) are silence, and finite samples are limited to +-inputLimit, 120 dB above
    // full scale: beyond any real signal, yet low enough that no sum or feedback path overflows.
    static float capture (float hostSample) noexcept;
    static constexpr float inputLimit = 1.0e6f;

    // The level the follower listens to: the magnitude of the mean of the channels, so a signal
    // that is equal and opposite on the two sides reads as silence.
    static float inputLevel (const float* samples, int numChannels) noexcept;

    // Follows one sample's input level and returns this sample's ducking gain.
    float follow (float level) noexcept { return duckingGainFor (envelope.process (level)); }

    // 1 up to -36 dBFS, then 0.9 dB of cut per dB of level, never more than 10 dB.
    static float duckingGainFor (float envelopeLevel) noexcept;
    static float duckingGainFor (float envelopeLevel, float log10OfLevel) noexcept;

    float getAttack() const noexcept { return envelope.attack; }
    float getRelease() const noexcept { return envelope.release; }
    float getEnvelope() const noexcept { return envelope.envelope; }
    int getHoldLength() const noexcept { return envelope.holdLength; }

private:
    EnvelopeFollower envelope { 0.99f, 0.9999f };
};
} // namespace dsp
