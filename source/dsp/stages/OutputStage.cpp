// SPDX-License-Identifier: AGPL-3.0-or-later
#include "OutputStage.h"

#include "primitives/Coefficients.h"
#include "primitives/SoftSaturate.h"

#include "kernels/VectorMath.h"

namespace dsp
{
namespace
{
// Compressor: -20 dBFS threshold, 2.2:1, 20 ms attack, 220 ms release.
constexpr float thresholdDb = -20.0f;
constexpr float reductionPerDbOver = -0.54545456f; // -(1 - 1 / 2.2) dB per dB
constexpr float makeup = 1.45f;
constexpr float deepestReductionDb = -100.0f; // beyond this the gain is 0
} // namespace

void OutputStage::prepare (double sampleRate) noexcept
{
    const float coef = onePoleLowpassCoefficient (sampleRate, 120.0f);
    for (auto& lane : wetLowBand)
        lane = { coef, 0.0f };
    compressor.attack = decayFactor (sampleRate, 0.02f);
    compressor.release = decayFactor (sampleRate, 0.22f);
    compressor.envelope = 0.0f;
    knobChange.forget();
}

float OutputStage::compressorGainFor (float level) noexcept
{
    const float envelope = compressor.process (level);
    return envelope > 0.0f ? gainForEnvelope (envelope, vmath::log10 (envelope)) : makeup;
}

float OutputStage::gainForEnvelope (float envelope, float log10OfEnvelope) noexcept
{
    float gain = makeup;
    if (envelope > 0.0f)
    {
        const float overThreshold = decibelsAboveFloor (envelope, log10OfEnvelope) - thresholdDb;
        if (overThreshold > 0.0f)
        {
            const float reductionDb = overThreshold * reductionPerDbOver;
            gain = reductionDb > deepestReductionDb ? ::exp10f (reductionDb * 0.05f) * makeup : 0.0f;
        }
    }
    return gain;
}

OutputStage::MixGains OutputStage::mixGains (float space, float wash) noexcept
{
    const float wet = (wash * 1.25f + 0.45f) * (std::pow (space, 0.5f) * 0.95f);
    const float t = std::clamp ((wash - 0.65f) / (1.0f - 0.65f), 0.0f, 1.0f);
    const float dry = 1.0f + t * -0.82f * t * std::sqrt (std::max (space, 0.0f));
    return { wet, dry };
}

// Mid/side width from WASH, with the level pulled back as the side grows.
float OutputStage::widthFor (float wash) noexcept { return 1.0f + (1.55f - 1.0f) * wash; }

float OutputStage::widthCompensationFor (float wash) noexcept
{
    const float width = widthFor (wash);
    return std::pow (2.0f / (1.0f + width * width), 0.35f);
}

const OutputStage::KnobGains& OutputStage::gainsFor (float space, float wash) noexcept
{
    if (knobChange.changed (space, wash))
        knobGains = { mixGains (space, wash), widthCompensationFor (wash) };
    return knobGains;
}

void OutputStage::widen (float* v, float width, float compensation) noexcept
{
    const float mid = (v[0] + v[1]) * 0.5f;
    const float side = (v[0] - v[1]) * 0.5f * width;
    v[0] = (mid + side) * compensation;
    v[1] = (mid - side) * compensation;
}

void OutputStage::process (ChainSignals& signals, int numSamples) noexcept
{
    const int numChannels = signals.numChannels;
    const bool stereo = numChannels >= 2;

    // The clipped wet signal (kept in output for now) and the compressor's envelope for the whole
    // run, then the envelope's logarithms at once. (Zeroed: the compiler cannot see that the
    // logarithms read only the run's part.)
    float envelopes[ChainSignals::maxRunLength] {}, logs[ChainSignals::maxRunLength];
    for (int i = 0; i < numSamples; ++i)
    {
        float v[2] {};
        for (int c = 0; c < numChannels; ++c)
        {
            const float tape = signals.tape[c][i];
            const float low = wetLowBand[c].process (tape);
            v[c] = signals.output[c][i] = softSaturate ((tape - low) * signals.duckingGain[i] * wetDrive, clipKnee, clipWidth);
        }

        // The mid signal drives the compressor: a side-only wet signal does not.
        const float level = stereo ? std::abs ((v[0] + v[1]) * 0.5f) : std::abs (v[0]);
        envelopes[i] = compressor.process (level);
    }
    vmath::log10 (envelopes, logs, numSamples);

    const float* space = signals.knobs[Knob::space];
    const float* wash = signals.knobs[Knob::wash];
    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = gainForEnvelope (envelopes[i], logs[i]);
        float v[2] {};
        for (int c = 0; c < numChannels; ++c)
            v[c] = signals.output[c][i] * gain;

        const auto& gains = gainsFor (space[i], wash[i]);
        if (stereo)
            widen (v, widthFor (wash[i]), gains.widthCompensation);

        for (int c = 0; c < numChannels; ++c)
            signals.output[c][i] = signals.dry[c][i] * gains.mix.dry + v[c] * gains.mix.wet;
    }
}
} // namespace dsp
