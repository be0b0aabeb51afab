// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The last step of every sample: the wet signal is highpassed, ducked, driven into a soft clipper,
// squeezed by a linked compressor, widened (stereo) and mixed with the untouched dry input.

#include "contract/ChainSignals.h"
#include "primitives/ChangeDetector.h"
#include "primitives/EnvelopeFollower.h"
#include "primitives/OnePole.h"

namespace dsp
{
class OutputStage
{
public:
    static constexpr const char* name = "OutputStage";

    static constexpr float wetDrive = 2.8f; // into the soft clipper, after ducking
    static constexpr float clipKnee = 0.55f;
    static constexpr float clipWidth = 0.28f;

    void prepare (double sampleRate) noexcept;

    // Writes output from tape, dry, duckingGain, "Space" and "Wash", per processed channel.
    void process (ChainSignals& signals, int numSamples) noexcept;

    struct MixGains
    {
        float wet, dry;
    };

    // SPACE sets the wet level, WASH lifts it and, above 0.65, turns the dry signal down.
    static MixGains mixGains (float space, float wash) noexcept;

    // The linked wet compressor: follows the level and returns the gain, makeup included.
    float compressorGainFor (float level) noexcept;
    // The gain, makeup included, for an envelope and its log10.
    static float gainForEnvelope (float envelope, float log10OfEnvelope) noexcept;

    float getCompressorEnvelope() const noexcept { return compressor.envelope; }
    float getCompressorAttack() const noexcept { return compressor.attack; }
    float getCompressorRelease() const noexcept { return compressor.release; }

private:
    // What the knob values make of the mix: the powers cost more than the rest of the stage, and
    // the knobs stand still most of the time.
    struct KnobGains
    {
        MixGains mix { 0.0f, 1.0f };
        float widthCompensation = 1.0f;
    };

    const KnobGains& gainsFor (float space, float wash) noexcept;
    static float widthFor (float wash) noexcept;
    static float widthCompensationFor (float wash) noexcept;
    static void widen (float* v, float width, float compensation) noexcept;

    OnePole wetLowBand[2]; // a 120 Hz one-pole per channel, taken away from the wet signal
    EnvelopeFollower compressor { 0.99f, 0.9999f };
    KnobGains knobGains;
    ChangeDetector knobChange;
};
} // namespace dsp
