// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Worn tape, in proportion to WASH: a short delay wobbled by wow, flutter and a slow random
// drift, a head bump at 150 Hz, a split at 2.5 kHz with an asymmetric (even-harmonic) low-band
// saturator and a harder symmetric one above, a linked leveller and a closing lowpass. At WASH 0
// it is a clean 8 ms delay.

#include <juce_core/juce_core.h>

#include <array>

#include "contract/BlockSettings.h"
#include "contract/ChainSignals.h"
#include "primitives/ChangeDetector.h"
#include "primitives/DcBlocker.h"
#include "primitives/EnvelopeFollower.h"
#include "primitives/OnePole.h"
#include "primitives/RingBuffer.h"
#include "primitives/Svf.h"

namespace dsp
{
class TapeWash
{
public:
    static constexpr const char* name = "TapeWash";

    // LFO rates in Hz, per channel: two slow wow LFOs, then two flutter LFOs.
    static constexpr float rate[2][4] { { 0.31f, 0.47f, 4.9f, 7.3f }, { 0.37f, 0.53f, 5.7f, 8.1f } };
    // Delay swing of each LFO in seconds at full WASH.
    static constexpr float depth[4] { 0.003f, 0.0016f, 0.00024f, 0.00014f };

    void prepare (double newSampleRate);

    // Once per block with WASH at the block's last sample.
    void setForBlock (const BlockSettings& block) noexcept { tune (block.knobs[Knob::wash]); }

    // Writes tape from wet, per processed channel.
    void process (ChainSignals& signals, int numSamples) noexcept;

    int getBufferSize() const noexcept { return delayBuffer[0].getLength(); }
    float getLowDrive() const noexcept { return lowDrive; }
    float getHighDrive() const noexcept { return highDrive; }
    float getLevellerGain() const noexcept { return levellerGain(); }

private:
    void tune (float newWash) noexcept;
    void advanceLfos (int numChannels, int numSamples) noexcept;
    float modulation (int channel, int sampleInRun) noexcept;
    float delayed (int channel, float input, float mod) noexcept;
    void splitBands (int channel, float input, int sampleInRun) noexcept;
    float levellerGain() const noexcept;

    std::array<RingBuffer, 2> delayBuffer;
    OnePole outputLowpass[2];
    OnePole crossover[2];
    Svf bump[2];
    DcBlocker dc[2];
    juce::Random random { 20260901 };
    double sampleRate = 44100.0;
    float lfoPhase[2][4] {};
    // The sines of the LFOs for each sample of the run, four per sample and channel: they do not
    // depend on the signal, so a whole run's are taken at once.
    std::array<std::array<float, 4 * ChainSignals::maxRunLength>, 2> lfoSine {};
    float drift[2] {};
    float driftTarget[2] {};
    int driftCountdown[2] {};
    int driftHold = 1;
    float driftSmoothing = 0.01f;
    float stageOutput[2] {};
    // The saturators' arguments, then their tanh, for every sample of the run.
    std::array<std::array<float, ChainSignals::maxRunLength>, 2> lowBand {}, highBand {};
    EnvelopeFollower leveller;
    float wash = 0.0f;
    float lowDrive = 1.0f;
    float highDrive = 1.0f;
    float bumpGain = 0.0f;
    float rateScale = 1.0f;
    float levellerDepth = 0.0f;
    float levellerMakeup = 1.0f;
    ChangeDetector washChange;
};
} // namespace dsp
