// SPDX-License-Identifier: AGPL-3.0-or-later
#include "MultiTapSpace.h"

#include "primitives/Coefficients.h"
#include "primitives/SoftSaturate.h"

namespace dsp
{
namespace
{
constexpr int feedbackTap = 5;
constexpr float unsetTapTime = -1.0f;
constexpr float outputGain = 0.42553192f;
constexpr float saturationKnee = 0.7f;
constexpr float saturationWidth = 0.45f;
} // namespace

void MultiTapSpace::prepare (double newSampleRate)
{
    for (auto& channel : delay)
        channel.allocate ((int) (6.0 * newSampleRate) + 8);

    sampleRate = newSampleRate;
    for (auto& lowpass : feedbackLowpass)
        lowpass = { onePoleLowpassCoefficient (sampleRate, 5200.0f), 0.0f };
    for (size_t j = 0; j < (size_t) numTaps; ++j)
    {
        const auto coefficient = onePoleLowpassCoefficient (sampleRate, tapCutoffHz[j]);
        lanes.lowpassCoefficient[j] = lanes.lowpassCoefficient[j + numTaps] = coefficient;
    }
    tapLowpassState.fill (0.0f);

    timeCoefficient = glideCoefficient (sampleRate, 0.15f);

    tapTime.fill (unsetTapTime);
}

void MultiTapSpace::process (ChainSignals& signals, int numSamples) noexcept
{
    const int numChannels = signals.numChannels;

    // What stays put for the run, set once; each sample sets its write index and knob values.
    // Field by field: a brace initialiser would also clear the result arrays.
    kernels::TapLanes taps;
    taps.buffer[0] = delay[0].getData().data();
    taps.buffer[1] = delay[1].getData().data();
    taps.length = delay[0].getLength();
    taps.numSides = numChannels == 2 ? 2 : 1;
    taps.beats = lanes.beats.data();
    taps.weightOffset = lanes.weightOffset.data();
    taps.lowpassCoefficient = lanes.lowpassCoefficient.data();
    taps.gain = lanes.gain.data();
    taps.pan = lanes.pan.data();
    taps.samplesPerBeat = samplesPerBeat;
    taps.timeCoefficient = timeCoefficient;
    taps.time = tapTime.data();
    taps.lowpassState = tapLowpassState.data();

    for (int i = 0; i < numSamples; ++i)
    {
        float signal[2] { signals.dry[0][i], signals.dry[1][i] };
        processSample (signal, signals.knobs[Knob::space][i], taps);
        for (int c = 0; c < numChannels; ++c)
            signals.taps[c][i] = signal[c];
    }
}

// Reads the delay input from signal[c] and replaces it with the multi-tap output.
void MultiTapSpace::processSample (float* signal, float space, kernels::TapLanes& taps) noexcept
{
    const float feedbackGain = 0.05f + 0.4f * space;
    const bool stereo = taps.numSides == 2;

    taps.writeIndex = delay[0].getWriteIndex();
    taps.timeScale = 0.35f + 0.75f * space;
    taps.density = 0.3f + 1.4f * space;
    processTaps (taps);

    // The left side's taps, then the right side's, into both sums; a silent tap adds 0, which
    // leaves a sum that starts at +0 as it is.
    float sumL = 0.0f, sumR = 0.0f;
    const int numLiveLanes = taps.numSides * numTaps;
    for (int j = 0; j < numLiveLanes; ++j)
    {
        sumL += taps.toLeft[j];
        sumR += taps.toRight[j];
    }
    const float readL = taps.read[feedbackTap];
    const float readR = stereo ? taps.read[numTaps + feedbackTap] : readL;

    // All reads of this sample are done; now the feedback goes in with the new input.
    const float sourceL = 0.8f * readL + 0.2f * readR;
    delay[0].write (signal[0]
                    + feedbackGain * softSaturate (feedbackLowpass[0].process (sourceL), saturationKnee, saturationWidth));
    signal[0] = outputGain * sumL;

    if (stereo)
    {
        const float sourceR = 0.8f * readR + 0.2f * readL;
        delay[1].write (signal[1]
                        + feedbackGain * softSaturate (feedbackLowpass[1].process (sourceR), saturationKnee, saturationWidth));
        signal[1] = outputGain * sumR;
    }

    // Both sides move on together, the right one also in mono.
    delay[0].advanceWrapped();
    delay[1].advanceWrapped();
}
} // namespace dsp
