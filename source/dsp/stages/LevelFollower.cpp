// SPDX-License-Identifier: AGPL-3.0-or-later
#include "LevelFollower.h"

#include "kernels/VectorMath.h"
#include "primitives/Coefficients.h"

namespace dsp
{
namespace
{
constexpr float duckingThresholdDb = -36.0f;
constexpr float duckingSlope = 0.9f; // dB of cut per dB over the threshold
constexpr float mostDuckingDb = 10.0f;
} // namespace

void LevelFollower::prepare (double sampleRate) noexcept
{
    envelope.attack = decayFactor (sampleRate, 0.001f);
    envelope.release = decayFactor (sampleRate, 0.12f);
    envelope.envelope = 0.0f;
    envelope.holdLength = (int) (0.02 * sampleRate);
    envelope.holdCounter = 0;
}

void LevelFollower::process (ChainSignals& signals, int numSamples) noexcept
{
    // The envelope for the whole run, then its logarithms at once.
    const int numChannels = signals.numChannels;
    // (Zeroed: the compiler cannot see that the logarithms read only the run's part.)
    float envelopes[ChainSignals::maxRunLength] {}, logs[ChainSignals::maxRunLength];
    for (int i = 0; i < numSamples; ++i)
    {
        float dry[2] {};
        for (int c = 0; c < numChannels; ++c)
            dry[c] = signals.dry[c][i] = capture (signals.dry[c][i]);
        signals.inputLevel[i] = inputLevel (dry, numChannels);
        envelopes[i] = envelope.process (signals.inputLevel[i]);
    }
    vmath::log10 (envelopes, logs, numSamples);
    for (int i = 0; i < numSamples; ++i)
        signals.duckingGain[i] = duckingGainFor (envelopes[i], logs[i]);
}

float LevelFollower::capture (float hostSample) noexcept
{
    return std::isfinite (hostSample) ? std::clamp (hostSample, -inputLimit, inputLimit) : 0.0f;
}

float LevelFollower::inputLevel (const float* samples, int numChannels) noexcept
{
    float sum = samples[0];
    for (int c = 1; c < numChannels; ++c)
        sum += samples[c];
    return std::abs (sum / (float) numChannels);
}

float LevelFollower::duckingGainFor (float envelopeLevel) noexcept
{
    // Skipping the logarithm for a silent input keeps quiet passages cheap.
    return envelopeLevel > 0.0f ? duckingGainFor (envelopeLevel, vmath::log10 (envelopeLevel)) : 1.0f;
}

float LevelFollower::duckingGainFor (float envelopeLevel, float log10OfLevel) noexcept
{
    if (envelopeLevel <= 0.0f)
        return 1.0f;

    const float overThreshold = decibelsAboveFloor (envelopeLevel, log10OfLevel) - duckingThresholdDb;
    if (overThreshold <= 0.0f)
        return 1.0f;

    const float reductionDb = std::min (duckingSlope * overThreshold, mostDuckingDb);
    return ::exp10f (-reductionDb * 0.05f);
}
} // namespace dsp
