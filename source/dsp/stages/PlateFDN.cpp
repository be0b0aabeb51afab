// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PlateFDN.h"

#include "kernels/VectorMath.h"
#include "primitives/IndexMath.h"

namespace dsp
{
namespace
{
constexpr float injectGain = 0.4f;
constexpr float outputTapGain = 0.177f;
constexpr float directGain = 0.7f;
constexpr float modulationDepthAt44k = 45.0f;

// Signed sum of every other line from 'first' on: +, -, +, ... so that the lines' common
// component cancels and the stereo image stays wide.
float alternatingSum (const float* reads, int first) noexcept
{
    float sum = reads[first];
    for (int k = first + 2; k < PlateFDN::numLines; k += 4)
    {
        sum -= reads[k];
        if (k + 2 < PlateFDN::numLines)
            sum += reads[k + 2];
    }
    return sum;
}

int atLeastFiveOrFour (int samples) noexcept { return samples < 5 ? 4 : samples; }
} // namespace

void PlateFDN::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const double ratio = sampleRate / 44100.0;
    const int depth0 = (int) ((float) ratio * modulationDepthAt44k);

    // Every line and loop allpass back to back in one pool each.
    int linesSize = 0, allpassesSize = 0;
    for (int i = 0; i < numLines; ++i)
    {
        length[(size_t) i] = roundHalfAway (baseLength[i] * ratio * (double) 0.4f);
        const int lineSize = powerOfTwoAbove (length[(size_t) i] + depth0 + 7);
        network.length[i] = (float) length[(size_t) i];
        network.lineOffset[i] = linesSize;
        network.lineMask[i] = lineSize - 1;
        network.lineWrite[i] = 0;
        linesSize += lineSize;

        network.allpassLength[i] = atLeastFiveOrFour (roundHalfAway (loopApBase[i] * ratio));
        network.allpassOffset[i] = allpassesSize;
        network.allpassIndex[i] = 0;
        allpassesSize += network.allpassLength[i];

        network.damping[i] = 0.0f;
        network.injectLevel[i] = injectGain * injectSign[i];
        lfoPhase[(size_t) i] = 0.37f * (float) i;
        lfoStep[(size_t) i] = lfoRate[i] * (twoPi / (float) sampleRate);
    }
    network.linePool.assign ((size_t) linesSize, 0.0f);
    network.allpassPool.assign ((size_t) allpassesSize, 0.0f);
    network.modulationDepth = (float) (sampleRate / 44100.0) * modulationDepthAt44k;

    for (auto& blocker : dcBlocker)
        blocker.prepare (sampleRate);

    decayChange.forget();
    prepareInputSection();
}

void PlateFDN::prepareInputSection()
{
    for (size_t c = 0; c < 2; ++c)
    {
        for (size_t j = 0; j < (size_t) numDiffusers; ++j)
            diffusers[c][j].allocate (
                atLeastFiveOrFour (roundHalfAway ((double) allpassMs[c * numDiffusers + j] * 0.001 * sampleRate)));
    }

    for (auto& buffer : preDelay)
        buffer.allocate (powerOfTwoAbove (roundHalfAway (0.07 * sampleRate) + 7));

    glideCoefficient = dsp::glideCoefficient (sampleRate, 0.05f);
    // Zero marks both glides as unset: the first block's targets are taken at once.
    preDelayTime = 0.0f;
    sizeScale = 0.0f;
}

void PlateFDN::setForBlock (const BlockSettings& block) noexcept
{
    const float space = block.knobs[Knob::space];
    // The loop gains use the size the network has now, before the new size target is set.
    updateDecay (space);
    updateTargets (space);
}

void PlateFDN::updateDecay (float space) noexcept
{
    if (! decayChange.changed (space, sizeScale))
        return;
    const auto fs = (float) sampleRate;
    const float t60Seconds = std::clamp (0.4f + 3.2f * ::powf (space, 1.4f), 0.1f, 30.0f);
    const float t60Samples = t60Seconds * fs;

    float cutoffHz = std::min (18000.0f - 4000.0f * space, 0.45f * fs);
    if (cutoffHz < 10.0f)
        cutoffHz = 10.0f;
    const float dampingCoefficient = 1.0f - std::exp (-twoPi * cutoffHz / fs);

    // 60 dB of loss per T60 for one trip round each line's nominal loop.
    network.dampingCoefficient = dampingCoefficient;
    for (int i = 0; i < numLines; ++i)
    {
        const float loopSamples = (float) length[(size_t) i] * sizeScale + (float) network.allpassLength[i];
        network.gain[i] = ::exp10f (-3.0f * loopSamples / t60Samples);
    }
}

void PlateFDN::updateTargets (float space) noexcept
{
    const auto fs = (float) sampleRate;

    preDelayTarget = std::clamp (8.0f + 47.0f * space, 1.0f, 69.0f) * 0.001f * fs;
    if (preDelayTime <= 0.0f)
        preDelayTime = preDelayTarget;

    sizeScaleTarget = space < 0.0f ? 0.38f : 0.38f + 0.62f * std::min (space, 1.0f);
    if (sizeScale <= 0.0f)
        sizeScale = sizeScaleTarget;
}

void PlateFDN::process (ChainSignals& signals, int numSamples) noexcept
{
    const int numChannels = signals.numChannels;
    runStartIndex = preDelay[0].getWriteIndex();
    network.lines = network.linePool.data(); // where the pools are now, even if the plate has moved
    network.allpasses = network.allpassPool.data();
    advanceLfos (numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        float signal[2] {};
        for (int c = 0; c < numChannels; ++c)
            signal[c] = i == 0 ? signals.reverbInput[c][i] + signals.shimmerFeedback[c] : signals.reverbInput[c][i];
        processInput (signal, numChannels);
        processNetwork (signal, numChannels, lfoSine.data() + i * numLines);
        signals.reverb[0][i] = signal[0];
        signals.reverb[1][i] = signal[1];
    }
}

void PlateFDN::addShimmerFeedback (ChainSignals& signals, int numSamples) noexcept
{
    const bool stereo = signals.numChannels == 2;
    for (int i = 1; i < numSamples; ++i)
    {
        const int slot = runStartIndex + i;
        preDelay[0].addAt (slot, signals.feedback[0][i - 1]);
        preDelay[1].addAt (slot, signals.feedback[stereo ? 1 : 0][i - 1]);
    }
    for (int c = 0; c < signals.numChannels; ++c)
        signals.shimmerFeedback[c] = signals.feedback[c][numSamples - 1];
}

// Pre-delay and diffusion: signal[c] holds the reverb input for c < numChannels and is replaced
// by the diffused pair (signal[1] = signal[0] in mono). Also advances both glides.
void PlateFDN::processInput (float* signal, int numChannels) noexcept
{
    const bool stereo = numChannels == 2;
    const int delaySamples = (int) preDelayTime;

    preDelay[0].write (signal[0]);
    preDelay[1].write (stereo ? signal[1] : signal[0]);
    const float delayedL = preDelay[0].readMasked (delaySamples);
    const float delayedR = preDelay[1].readMasked (delaySamples);
    preDelay[0].advanceMasked();
    preDelay[1].advanceMasked();

    // The read above used the pre-delay from before this step; the network reads the new size.
    preDelayTime += (preDelayTarget - preDelayTime) * glideCoefficient;
    sizeScale += (sizeScaleTarget - sizeScale) * glideCoefficient;

    signal[0] = diffuse (0, delayedL);
    signal[1] = stereo ? diffuse (1, delayedR) : signal[0];
}

float PlateFDN::diffuse (int channel, float x) noexcept
{
    auto& stages = diffusers[(size_t) channel];
    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
        x = stages[j].process (x, diffuserGain[j]);
    return x;
}

// Every line's LFO phase for each sample of the run, then all their sines at once.
void PlateFDN::advanceLfos (int numSamples) noexcept
{
    networkKernels->plateLfoAdvance (lfoPhase.data(), lfoStep.data(), lfoSine.data(), numSamples);
    vmath::sin (lfoSine.data(), lfoSine.data(), numSamples * numLines);
}

// One step of the network: signal[0..1] holds the diffused pair and is replaced by the reverb
// output (signal[1] = signal[0] in mono); lfo holds the sine of each line's LFO.
void PlateFDN::processNetwork (float* signal, int numChannels, const float* lfo) noexcept
{
    const float inL = signal[0];
    const float inR = signal[1];
    alignas (64) float reads[numLines];
    network.sizeScale = sizeScale;
    networkKernels->plateNetworkStep (network, lfo, inL, inR, reads);

    const float outL = dcBlocker[0].process (outputTapGain * alternatingSum (reads, 0) + directGain * inL);
    const float outR = numChannels == 2 ? dcBlocker[1].process (outputTapGain * alternatingSum (reads, 1) + directGain * inR)
                                        : outL;
    signal[0] = outL;
    signal[1] = outR;
}
} // namespace dsp
