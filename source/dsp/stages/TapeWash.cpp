// SPDX-License-Identifier: AGPL-3.0-or-later
#include "TapeWash.h"

#include "primitives/Coefficients.h"
#include "primitives/IndexMath.h"

#include "kernels/VectorMath.h"

namespace dsp
{
namespace
{
constexpr float startPhase[2][4] { { 0.21f, 0.42f, 0.63f, 0.84f }, { 0.42f, 0.84f, 1.26f, 1.68f } };
constexpr float bumpK = 1.1111112f; // Q 0.9
} // namespace

void TapeWash::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const float crossoverCoef = onePoleLowpassCoefficient (sampleRate, 2500.0f);
    for (int c = 0; c < 2; ++c)
    {
        delayBuffer[(size_t) c].allocate (powerOfTwoAtLeast ((int) (0.06 * sampleRate)));
        outputLowpass[c].state = 0.0f;
        crossover[c] = { crossoverCoef, 0.0f };
        bump[c].prepare (sampleRate);
        bump[c].setCutoff (150.0f, bumpK);
        dc[c].prepare (sampleRate);
        for (int k = 0; k < 4; ++k)
            lfoPhase[c][k] = startPhase[c][k];
        drift[c] = driftTarget[c] = 0.0f;
        driftCountdown[c] = 0;
        stageOutput[c] = 0.0f;
    }
    driftHold = std::max (1, (int) (0.045 * sampleRate));
    driftSmoothing = glideCoefficient (sampleRate, 0.09f);
    leveller.envelope = 0.0f;
    leveller.attack = decayFactor (sampleRate, 0.006f);
    washChange.forget();
    tune (0.0f);
    // The same drift sequence after every prepare, so a render repeats exactly.
    random.setSeed (20260901);
}

void TapeWash::tune (float newWash) noexcept
{
    if (! washChange.changed (newWash))
        return;
    const float w = std::clamp (newWash, 0.0f, 1.0f);
    wash = w;
    const float cutoff = std::max (19000.0f - 12500.0f * w, 10.0f);
    const float lowpassCoef = onePoleLowpassCoefficient (sampleRate, cutoff);
    outputLowpass[0].coef = lowpassCoef;
    outputLowpass[1].coef = lowpassCoef;
    lowDrive = 2.2f * w + 1.0f;
    highDrive = lowDrive * (2.6f * w + 1.0f);
    bumpGain = 0.5f * w;
    rateScale = 1.0f - 0.45f * w;
    levellerDepth = 3.3f * w;
    leveller.release = std::exp (-1.0f / ((0.2f * w + 0.16f) * (float) sampleRate));
    levellerMakeup = levellerDepth * 0.1f + 1.0f;
}

// Every LFO phase of the processed channels for each sample of the run, then their sines.
void TapeWash::advanceLfos (int numChannels, int numSamples) noexcept
{
    const float phaseStep = twoPi / (float) sampleRate;
    for (int c = 0; c < numChannels; ++c)
    {
        auto* phase = lfoPhase[c];
        auto& sines = lfoSine[(size_t) c];
        float step[4];
        for (int k = 0; k < 4; ++k)
            step[k] = rate[c][k] * phaseStep * rateScale;
        for (int i = 0; i < numSamples; ++i)
        {
            for (int k = 0; k < 4; ++k)
            {
                phase[k] = phase[k] + step[k];
                if (phase[k] > twoPi)
                    phase[k] = phase[k] - twoPi;
                sines[(size_t) (4 * i + k)] = phase[k];
            }
        }
        vmath::sin (sines.data(), sines.data(), 4 * numSamples);
    }
}

// Wow, flutter and drift as a delay offset in seconds per unit of WASH.
float TapeWash::modulation (int channel, int sampleInRun) noexcept
{
    const float* sine = lfoSine[(size_t) channel].data() + 4 * sampleInRun;
    const float lfo = depth[0] * sine[0] + depth[1] * sine[1] + depth[2] * sine[2] + depth[3] * sine[3];

    const int countdown = driftCountdown[channel];
    driftCountdown[channel] = countdown - 1;
    if (countdown < 2)
    {
        driftTarget[channel] = 2.0f * random.nextFloat() - 1.0f;
        driftCountdown[channel] = driftHold;
    }
    drift[channel] = drift[channel] + (driftTarget[channel] - drift[channel]) * driftSmoothing;
    return drift[channel] * 0.0026f + lfo;
}

// Writes before reading, so the delay counts from this very sample.
float TapeWash::delayed (int channel, float input, float mod) noexcept
{
    const auto fs = (float) sampleRate;
    auto& buffer = delayBuffer[(size_t) channel];
    buffer.write (input);
    float delay = fs * 0.008f + mod * wash * fs;
    delay = delay < 4.0f ? 4.0f : std::min (delay, (float) (buffer.getLength() - 4));
    const float out = buffer.cubicReadMasked (delay);
    buffer.advanceMasked();
    return out;
}

// Head bump, then the split at 2.5 kHz: the arguments of the two bands' saturators. The low band
// gets an even-harmonic bend; each band is later divided by its drive, which keeps small signals
// at unity.
void TapeWash::splitBands (int channel, float input, int sampleInRun) noexcept
{
    const float bumped = input + bump[channel].process (input).bp * bumpK * bumpGain;
    const float lo = crossover[channel].process (bumped);
    const float hi = bumped - lo;
    const float u = lo * lowDrive;
    lowBand[(size_t) channel][(size_t) sampleInRun] = u + 0.18f * wash * u * u;
    highBand[(size_t) channel][(size_t) sampleInRun] = hi * highDrive;
}

float TapeWash::levellerGain() const noexcept { return levellerMakeup / (leveller.envelope * levellerDepth + 1.0f); }

void TapeWash::process (ChainSignals& signals, int numSamples) noexcept
{
    const int numChannels = signals.numChannels;
    advanceLfos (numChannels, numSamples);

    // Both bands' saturator inputs for the whole run (the drift draws its random numbers sample by
    // sample, left then right), then all their tanh at once.
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            splitBands (c, delayed (c, signals.wet[c][i], modulation (c, i)), i);
    for (int c = 0; c < numChannels; ++c)
    {
        vmath::tanh (lowBand[(size_t) c].data(), lowBand[(size_t) c].data(), numSamples);
        vmath::tanh (highBand[(size_t) c].data(), highBand[(size_t) c].data(), numSamples);
    }

    // Each band back at unity and the two summed, for the whole run in a loop that vectorises
    // (the divisions are the costly part).
    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        auto& sum = highBand[c];
        const auto& low = lowBand[c];
        for (size_t i = 0; i < (size_t) numSamples; ++i)
            sum[i] = sum[i] / highDrive + low[i] / lowDrive;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
            stageOutput[c] = highBand[(size_t) c][(size_t) i];

        // Linked: both sides ride on the mean of their magnitudes.
        const float level = numChannels >= 2 ? (std::abs (stageOutput[0]) + std::abs (stageOutput[1])) * 0.5f
                                             : std::abs (stageOutput[0]);
        leveller.process (level);
        const float gain = levellerGain();

        for (int c = 0; c < numChannels; ++c)
            signals.tape[c][i] = outputLowpass[c].process (dc[c].process (stageOutput[c] * gain));
    }
}
} // namespace dsp
