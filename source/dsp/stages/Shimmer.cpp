// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Shimmer.h"

#include "primitives/Coefficients.h"
#include "primitives/IndexMath.h"
#include "primitives/SoftSaturate.h"

#include "kernels/VectorMath.h"

namespace dsp
{
namespace
{
constexpr float startPhase[Shimmer::numGrains] { 1.0f, 0.75f, 0.5f, 0.25f };
constexpr float lowpassHz = 7000.0f;
constexpr float saturationKnee = 0.7f;
constexpr float saturationWidth = 0.45f;

struct GrainLimits
{
    int minimum, maximum;
};

// Grains shorter than 7 ms buzz; longer than 0.32 s they no longer fit three times in the buffer.
GrainLimits grainLimits (double sampleRate) noexcept
{
    const int minimum = std::max (64, (int) (0.007 * sampleRate));
    return { minimum, std::max (minimum + 1, (int) (0.32 * sampleRate)) };
}

int limitedGrainLength (float lengthInSamples, double sampleRate) noexcept
{
    const auto limits = grainLimits (sampleRate);
    const int length = roundHalfAway (lengthInSamples);
    return length < limits.minimum ? limits.minimum : std::min (limits.maximum, length);
}
} // namespace

void Shimmer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const int longestGrain = std::max (256, roundHalfAway (0.32 * sampleRate));
    for (auto& side : input)
        side.allocate (powerOfTwoAtLeast (3 * longestGrain));
    const float lowpassCoef = onePoleLowpassCoefficient (sampleRate, lowpassHz);
    lowpassL = { lowpassCoef, 0.0f };
    lowpassR = { lowpassCoef, 0.0f };
    dcL.prepare (sampleRate);
    dcR.prepare (sampleRate);

    // A quarter second: the first step's half beat at 120 BPM, until the first block says more.
    grainLength = limitedGrainLength (0.5f * (float) (0.5 * sampleRate), sampleRate);
    grainAmount = 0.0f;
    oddGrainGain = 1.0f;
    normalisation = 0.5f;
    for (int j = 0; j < numGrains; ++j)
    {
        phase[j] = startPhase[j];
        ratio[j] = 2.0f;
        offset[j] = 0.0f;
    }
}

void Shimmer::setForBlock (const BlockSettings& block) noexcept
{
    const float x = std::clamp (block.knobs[Knob::grain], 0.0f, 1.0f);
    grainAmount = x;
    const int step = std::clamp ((int) (x * 7.0f * 0.999f), 0, 6);
    grainLength = limitedGrainLength (stepBeats[step] * block.samplesPerBeat, sampleRate);
    oddGrainGain = 1.0f - 0.84f * x;
    normalisation = 1.0f / (1.0f + oddGrainGain);
}

void Shimmer::process (ChainSignals& signals, int numSamples) noexcept
{
    advanceGrains (numSamples);
    const float longestDelay = windowsAndDelays (numSamples);

    // In mono the right lanes read the left side.
    kernels::GrainReads reads;
    reads.numSides = signals.numChannels == 2 ? 2 : 1;
    reads.buffer[0] = input[0].getData().data();
    reads.buffer[1] = input[(size_t) reads.numSides - 1].getData().data();
    reads.mask = input[0].getLength() - 1;

    // Each sample's input goes in before its grains read. Where no grain of the run reaches back
    // to a slot the run's later samples overwrite (a read spans two samples either side of its
    // delay), the whole run's input goes in first and one call reads every grain of the run;
    // otherwise sample by sample.
    const bool readWholeRun = longestDelay < (float) (input[0].getLength() - numSamples - 2);
    const int runLength = readWholeRun ? numSamples : 1;
    for (int first = 0; first < numSamples; first += runLength)
    {
        reads.writeIndex[0] = input[0].getWriteIndex();
        reads.writeIndex[1] = input[(size_t) reads.numSides - 1].getWriteIndex();
        reads.numSamples = runLength;
        reads.delay = runDelay.data() + first * numGrains;
        for (int i = first; i < first + runLength; ++i)
            for (int c = 0; c < reads.numSides; ++c)
            {
                input[(size_t) c].write (signals.reverb[c][i]);
                input[(size_t) c].advanceMasked();
            }
        readGrains (reads, runReads.data() + first * kernels::GrainReads::numLanes);
    }

    const bool stereo = reads.numSides == 2;
    for (int i = 0; i < numSamples; ++i)
    {
        const float* amplitude = runAmplitude.data() + i * numGrains;
        const float* read = runReads.data() + i * kernels::GrainReads::numLanes;
        float sumL = 0.0f, sumR = 0.0f;
        for (int j = 0; j < numGrains; ++j)
        {
            sumL = sumL + amplitude[j] * read[j];
            if (stereo)
                sumR = sumR + amplitude[j] * read[numGrains + j];
        }
        signals.grains[0][i] = processLane (sumL, lowpassL, dcL);
        signals.grains[1][i] = stereo ? processLane (sumR, lowpassR, dcR) : signals.grains[0][i];
    }
}

// A new grain: ratio first, then the offset, both from the shared generator.
void Shimmer::restartGrain (int j) noexcept
{
    phase[j] = phase[j] + 1.0f;
    const float u = random.nextFloat();
    ratio[j] = u < 0.34f * grainAmount ? 1.5f : (u < 0.6f * grainAmount ? 3.0f : 2.0f);
    const float v = random.nextFloat();
    offset[j] = v * grainAmount * (float) grainLength * 2.6f;
}

// Every grain's phase and offset for each sample of the run (restarting grains as they run out,
// in the order the samples need them), then the sines of their windows.
void Shimmer::advanceGrains (int numSamples) noexcept
{
    const float length = (float) grainLength;
    for (int i = 0; i < numSamples; ++i)
    {
        for (int j = 0; j < numGrains; ++j)
        {
            phase[j] = phase[j] - (ratio[j] - 1.0f) / length;
            if (phase[j] < 0.0f)
                restartGrain (j);
            const auto k = (size_t) (i * numGrains + j);
            runPhase[k] = phase[j];
            runOffset[k] = offset[j];
            runSine[k] = pi * phase[j];
        }
    }
    vmath::sin (runSine.data(), runSine.data(), numSamples * numGrains);
}

// Each grain's window (its gain) and delay for every sample of the run; returns the longest delay.
float Shimmer::windowsAndDelays (int numSamples) noexcept
{
    const float length = (float) grainLength;
    const float longestDelay = (float) input[0].getLength() - 4.0f;
    float longest = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        for (int j = 0; j < numGrains; ++j)
        {
            const auto k = (size_t) (i * numGrains + j);
            const float sine = runSine[k];
            const float window = sine * sine;
            runAmplitude[k] = (j & 1) != 0 ? window * oddGrainGain : window;
            const float delay = length * runPhase[k] + runOffset[k];
            runDelay[k] = delay < 2.0f ? 2.0f : std::min (delay, longestDelay);
            longest = std::max (longest, runDelay[k]);
        }
    }
    return longest;
}

// Normalise, soften the aliasing of the fast reads above 7 kHz, drop DC, keep peaks in bounds.
float Shimmer::processLane (float sum, OnePole& lowpass, DcBlocker& dc) const noexcept
{
    const float smoothed = lowpass.process (sum * normalisation);
    return softSaturate (dc.process (smoothed), saturationKnee, saturationWidth);
}
} // namespace dsp
