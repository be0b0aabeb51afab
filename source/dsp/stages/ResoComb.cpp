// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ResoComb.h"

#include "primitives/Coefficients.h"
#include "primitives/DcBlocker.h"
#include "primitives/IndexMath.h"
#include "primitives/SoftSaturate.h"

#include "kernels/ScalarMath.h"

namespace dsp
{
namespace
{
constexpr float saturationKnee = 0.7f;
constexpr float saturationWidth = 0.45f;
constexpr float fifthLevel = 0.55f;

float saturateLoop (float looped) noexcept { return softSaturate (looped, saturationKnee, saturationWidth); }
} // namespace

void ResoComb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // Room for the lowest fundamental (about 146.5 Hz) plus the interpolation points.
    const int lineSize = powerOfTwoAbove ((int) (sampleRate / 90.0) + 7);
    const float dampingCoef = onePoleLowpassCoefficient (sampleRate, 4200.0f);
    for (int line = 0; line < kernels::CombLines::numLines; ++line)
    {
        rings[(size_t) line].assign ((size_t) lineSize, 0.0f);
        lines.writeIndex[line] = 0;
        lines.dampingCoef[line] = dampingCoef;
        lines.dampingState[line] = 0.0f;
        lines.blockerCoef[line] = DcBlocker::coefficientFor (sampleRate);
        lines.blockerInput[line] = lines.blockerOutput[line] = 0.0f;
    }
    lines.mask = lineSize - 1;
    lines.longestDelay = (float) (lineSize - 4);
    lines.glide = glideCoefficient (sampleRate, 0.005f);
    lines.saturationKnee = saturationKnee;
    lines.saturate = saturateLoop;
    excitationL.prepare (sampleRate);
    excitationR.prepare (sampleRate);
    shimmerChange.forget();
    tune (0.0f);
    for (int line = 0; line < kernels::CombLines::numLines; ++line)
        lines.currentLength[line] = -1.0f;
}

void ResoComb::tune (float shimmer) noexcept
{
    if (! shimmerChange.changed (shimmer))
        return;
    const float x = std::clamp (shimmer, 0.0f, 1.0f);
    const float raw = std::max (150.0f * std::exp2 (2.8f * x), 20.0f);

    // Snap to the equal-tempered grid above A0 (27.5 Hz).
    const int semitone = roundHalfAway (12.0f * std::log2 (raw / 27.5f));
    const float f = 27.5f * std::exp2 ((float) semitone / 12.0f);
    const float fL = f * 0.99769217f;
    const float fR = f * 1.0023131f;

    const float q = std::max (17.3f * x + 0.7f, 0.05f);
    const float k = 1.0f / q;

    lines.targetLength[LA] = loopLength (fL, LA);
    lines.targetLength[LB] = loopLength (1.5f * fL, LB);
    lines.targetLength[RA] = loopLength (fR, RA);
    lines.targetLength[RB] = loopLength (1.5f * fR, RB);

    tuneExcitation (excitationL, fL, k);
    tuneExcitation (excitationR, fR, k);

    lines.feedback = 0.5f * x + 0.45f;
    outputGain = 0.8f * std::pow (1.0f - lines.feedback, 0.85f);
}

// The delay that makes the whole loop (delay, damping lowpass, DC blocker) one period of F long:
// the lowpass adds phase delay, the blocker takes some away.
float ResoComb::loopLength (float frequency, Line line) const noexcept
{
    const auto fs = (float) sampleRate;
    const float w = twoPi * frequency / fs;
    float phaseDelay = 0.0f;
    if (w >= 0.0001f)
    {
        const float p = 1.0f - lines.dampingCoef[line];
        const float R = lines.blockerCoef[line];
        const float sinW = std::sin (w);
        const float cosW = std::cos (w);
        const float lowpassDelay = vmath::atan2 (p * sinW, 1.0f - p * cosW) / w;
        const float blockerLead = (vmath::atan2 (sinW, 1.0f - cosW) - vmath::atan2 (R * sinW, 1.0f - R * cosW)) / w;
        phaseDelay = lowpassDelay - blockerLead;
    }
    return fs / frequency - phaseDelay;
}

// A band-pass with unity gain at the fundamental; k sets its width.
void ResoComb::tuneExcitation (Svf& filter, float frequency, float k) noexcept
{
    const auto fs = (float) filter.getSampleRate();
    const float cutoff = frequency < 20.0f ? 20.0f : std::min (0.5f * fs * 0.95f, frequency);
    filter.setCoefficients (vmath::tan (pi * cutoff / fs), k);
}

float ResoComb::excite (int channel, float input) noexcept
{
    auto& filter = channel == 0 ? excitationL : excitationR;
    return filter.getK() * filter.process (input).bp;
}

float ResoComb::mix (float fundamental, float fifth) const noexcept { return (fundamental + fifthLevel * fifth) * outputGain; }

void ResoComb::process (ChainSignals& signals, int numSamples) noexcept
{
    const int numChannels = signals.numChannels;
    for (int line = 0; line < kernels::CombLines::numLines; ++line)
        lines.buffers[line] = rings[(size_t) line].data(); // where the rings are now, even if the stage has moved
    lines.numSides = numChannels;

    // Both sides' filters in one loop, so that their dependent chains overlap in the CPU; a side's
    // excitation enters its fundamental and its fifth.
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
        {
            float* lane = excitation.data() + i * numLanes + 2 * c;
            lane[0] = lane[1] = excite (c, signals.grains[c][i]);
        }

    float written[kernels::CombLines::numLines][ChainSignals::maxRunLength];
    float* const writtenLines[] { written[LA], written[LB], written[RA], written[RB] };
    processLines (lines, excitation.data(), writtenLines, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            signals.combs[c][i] = mix (written[2 * c][i], written[2 * c + 1][i]);
}
} // namespace dsp
