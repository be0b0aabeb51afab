// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Two tuned feedback combs per channel, a fundamental and a fifth above, excited by a band-passed
// copy of the grain output. The fundamental sits on a semitone grid chosen by Shimmer; left is
// 4 cents flat and right 4 cents sharp, so the two sides beat slowly against each other.

#include <array>

#include "ChainSignals.h"
#include "kernels/KernelChoice.h"
#include "primitives/ChangeDetector.h"
#include "primitives/DcBlocker.h"
#include "primitives/OnePole.h"
#include "primitives/RingBuffer.h"
#include "primitives/Svf.h"

namespace dsp
{
class ResoComb
{
public:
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
    void setForBlock (float shimmer) noexcept;

    // Writes combs from grains, per processed channel.
    void process (ChainSignals& signals, int numSamples) noexcept;

    // In stereo the four lines run side by side with the level's kernel (every level has one),
    // else one after another in plain code (in mono, or with kernels that have none: the tests'
    // reference); both give the same bits.
    void setSimdLevel (simd::SimdLevel level) noexcept { useKernels (kernels::kernelsFor (level)); }
    void useKernels (const kernels::Kernels& kernels) noexcept { processLines = kernels.resoCombLines; }

    int getLineSize() const noexcept { return lines[0].getLength(); }
    float getTargetLength (Line line) const noexcept { return targetLength[line]; }
    float getCurrentLength (Line line) const noexcept { return currentLength[line]; }
    float getFeedback() const noexcept { return feedback; }
    float getOutputGain() const noexcept { return outputGain; }
    const Svf& getExcitationFilter (int channel) const noexcept { return channel == 0 ? excitationL : excitationR; }

private:
    float loopLength (float frequency, Line line) const noexcept;
    static void tuneExcitation (Svf& filter, float frequency, float k) noexcept;
    float excite (int channel, float input) noexcept;
    float mix (float fundamental, float fifth) const noexcept;
    float processLine (Line line, float excitation) noexcept;
    float processChannel (int channel, float input) noexcept;
    void processLinesSideBySide (ChainSignals& signals, int numSamples) noexcept;
    bool linesInStep() const noexcept;
    kernels::CombLines vectorLines() noexcept;
    void keep (const kernels::CombLines& state) noexcept;

    std::array<RingBuffer, 4> lines;
    OnePole damping[4];
    DcBlocker dc[4];
    Svf excitationL, excitationR;
    double sampleRate = 44100.0;
    float targetLength[4] {};
    float currentLength[4] { -1.0f, -1.0f, -1.0f, -1.0f };
    float glide = 0.05f;
    float feedback = 0.45f;
    float outputGain = 0.4f;
    ChangeDetector shimmerChange;
    decltype (kernels::Kernels::resoCombLines) processLines = kernels::chosenKernels().resoCombLines;
};
} // namespace dsp
