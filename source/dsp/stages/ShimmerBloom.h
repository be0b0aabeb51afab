// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The bloom lets the shimmer swell when the input falls away and, while the host plays, pulses it
// in time with a gate whose depth and length follow "Grain".

#include "contract/BlockSettings.h"
#include "contract/ChainSignals.h"

namespace dsp
{
class ShimmerBloom
{
public:
    static constexpr const char* name = "ShimmerBloom";

    void prepare (double sampleRate) noexcept;

    // Once per block with "Grain" at the block's last sample and the host transport of the block.
    void setForBlock (const BlockSettings& block) noexcept;

    // Follows inputLevel and the gate; writes bloom.
    void process (ChainSignals& signals, int numSamples) noexcept;

    float getGateDepth() const noexcept { return gateDepth; }
    float getGateLength() const noexcept { return gateLength; }
    float getBloomGain() const noexcept { return bloomGain; }

    // The gate's pull on the bloom target at this sample of the block: 1 while stopped.
    float gateValue (int sampleIndex) const noexcept;

private:
    void followEnvelopes (float inputLevel) noexcept;
    // The bloom gain for the slow envelope's lead over the fast one, in dB.
    float swell (float leadDb, int sampleIndex) noexcept;

    int holdLength = 0;
    int holdCounter = 0;
    float fastEnvelope = 0.0f;
    float slowEnvelope = 0.0f;
    float fastRelease = 0.9f;
    float slowRelease = 0.99f;
    float bloomSmoothing = 0.01f;
    float gateDepth = 0.25f;
    float gateLength = 1.0f;
    float bloomGain = 1.0f;

    // The transport of the current block.
    float samplesPerBeat = 22050.0f;
    double ppq = 0.0;
    bool playing = false;
};
} // namespace dsp
