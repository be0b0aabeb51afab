// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Worn tape, in proportion to WASH: a short delay wobbled by wow, flutter and a slow random
// drift, a head bump at 150 Hz, a split at 2.5 kHz with an asymmetric (even-harmonic) low-band
// saturator and a harder symmetric one above, a linked leveller and a closing lowpass. At WASH 0
// it is a clean 8 ms delay.

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

#include "contract/BlockSettings.h"
#include "contract/ChainSignals.h"
#include "kernels/KernelChoice.h"
#include "primitives/ChangeDetector.h"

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

    int getBufferSize() const noexcept { return (int) rings[0].size(); }
    float getLowDrive() const noexcept { return sides.lowDrive; }
    float getHighDrive() const noexcept { return sides.highDrive; }
    float getLevellerGain() const noexcept;

    // The sides' kernels of a level (every level gives the same bits), or a table's.
    void setSimdLevel (simd::SimdLevel level) noexcept { useKernels (kernels::kernelsFor (level)); }
    void useKernels (const kernels::Kernels& table) noexcept
    {
        delayAndBands = table.tapeDelayAndBands;
        levelAndFilters = table.tapeLevelAndFilters;
    }

private:
    static constexpr int numSides = kernels::TapeSides::numSides;

    void tune (float newWash) noexcept;
    void advanceLfos (int numChannels, int numSamples) noexcept;
    void advanceDrift (int numChannels, int numSamples) noexcept;

    // Both sides' state lane by lane, as the kernels run them, and their delays' rings.
    kernels::TapeSides sides {};
    std::array<std::vector<float>, numSides> rings;
    juce::Random random { 20260901 };
    double sampleRate = 44100.0;
    float lfoPhase[numSides][4] {};
    float drift[numSides] {};
    float driftTarget[numSides] {};
    int driftCountdown[numSides] {};
    int driftHold = 1;
    float driftSmoothing = 0.01f;
    float rateScale = 1.0f;
    ChangeDetector washChange;
    // The run's signals, both sides side by side (TapeWashKernel.h): the input, the LFOs' sines
    // (they do not depend on the signal, so a whole run's are taken at once), the drift, the two
    // bands (the saturators' arguments, then their tanh, all taken at once) and the output.
    std::array<float, numSides * ChainSignals::maxRunLength> input {}, driftRun {}, output {};
    std::array<float, 4 * numSides * ChainSignals::maxRunLength> lfoSine {};
    std::array<float, 2 * numSides * ChainSignals::maxRunLength> bands {};
    decltype (kernels::Kernels::tapeDelayAndBands) delayAndBands = kernels::chosenKernels().tapeDelayAndBands;
    decltype (kernels::Kernels::tapeLevelAndFilters) levelAndFilters = kernels::chosenKernels().tapeLevelAndFilters;
};
} // namespace dsp
