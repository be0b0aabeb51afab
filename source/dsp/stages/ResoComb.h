// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Two tuned feedback combs per channel, a fundamental and a fifth above, excited by a band-passed
// copy of the grain output. The fundamental sits on a semitone grid chosen by Shimmer; left is
// 4 cents flat and right 4 cents sharp, so the two sides beat slowly against each other.

#include "contract/BlockSettings.h"
#include "contract/ChainSignals.h"
#include "kernels/KernelChoice.h"
#include "primitives/ChangeDetector.h"
#include "primitives/Svf.h"

#include <array>
#include <vector>

namespace dsp
{
class ResoComb
{
public:
    static constexpr const char* name = "ResoComb";

    // The four lines: left fundamental, left fifth, right fundamental, right fifth.
    enum Line
    {
        LA = 0,
        LB,
        RA,
        RB
    };

    void prepare (double newSampleRate);

    // Retunes for the Shimmer value at the block's last sample; the lines keep ringing.
    void setForBlock (const BlockSettings& block) noexcept { tune (block.knobs[Knob::shimmer]); }

    // Writes combs from grains, per processed channel.
    void process (ChainSignals& signals, int numSamples) noexcept;

    // The lines with the level's kernel (every level gives the same bits), or a table's.
    void setSimdLevel (simd::SimdLevel level) noexcept { useKernels (kernels::kernelsFor (level)); }
    void useKernels (const kernels::Kernels& table) noexcept { processLines = table.resoCombLines; }

    int getLineSize() const noexcept { return (int) rings[0].size(); }
    float getTargetLength (Line line) const noexcept { return lines.targetLength[line]; }
    float getCurrentLength (Line line) const noexcept { return lines.currentLength[line]; }
    float getFeedback() const noexcept { return lines.feedback; }
    float getOutputGain() const noexcept { return outputGain; }
    const Svf& getExcitationFilter (int channel) const noexcept { return channel == 0 ? excitationL : excitationR; }

private:
    static constexpr int numLanes = kernels::CombLines::numLanes;

    void tune (float shimmer) noexcept;
    float loopLength (float frequency, Line line) const noexcept;
    static void tuneExcitation (Svf& filter, float frequency, float k) noexcept;
    float excite (int channel, float input) noexcept;
    float mix (float fundamental, float fifth) const noexcept;

    // The lines' state lane by lane, as the kernel runs them, and their rings.
    kernels::CombLines lines {};
    std::array<std::vector<float>, kernels::CombLines::numLines> rings;
    Svf excitationL, excitationR;
    double sampleRate = 44100.0;
    float outputGain = 0.4f;
    ChangeDetector shimmerChange;
    // What enters each line at each sample of a run, lane by lane (the lanes past the lines stay 0).
    std::array<float, ChainSignals::maxRunLength * numLanes> excitation {};
    decltype (kernels::Kernels::resoCombLines) processLines = kernels::chosenKernels().resoCombLines;
};
} // namespace dsp
