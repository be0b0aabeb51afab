// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ResoComb.h"

#include "primitives/Coefficients.h"
#include "primitives/SoftSaturate.h"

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
    for (int line = 0; line < 4; ++line)
    {
        lines[(size_t) line].allocate (lineSize);
        damping[line] = { dampingCoef, 0.0f };
        dc[line].prepare (sampleRate);
    }
    excitationL.prepare (sampleRate);
    excitationR.prepare (sampleRate);
    glide = glideCoefficient (sampleRate, 0.005f);
    shimmerChange.forget();
    setForBlock (0.0f);
    for (auto& length : currentLength)
        length = -1.0f;
}

void ResoComb::setForBlock (float shimmer) noexcept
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

    targetLength[LA] = loopLength (fL, LA);
    targetLength[LB] = loopLength (1.5f * fL, LB);
    targetLength[RA] = loopLength (fR, RA);
    targetLength[RB] = loopLength (1.5f * fR, RB);

    tuneExcitation (excitationL, fL, k);
    tuneExcitation (excitationR, fR, k);

    feedback = 0.5f * x + 0.45f;
    outputGain = 0.8f * std::pow (1.0f - feedback, 0.85f);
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
        const float p = 1.0f - damping[line].coef;
        const float R = dc[line].R;
        const float sinW = std::sin (w);
        const float cosW = std::cos (w);
        const float lowpassDelay = std::atan2 (p * sinW, 1.0f - p * cosW) / w;
        const float blockerLead = (std::atan2 (sinW, 1.0f - cosW) - std::atan2 (R * sinW, 1.0f - R * cosW)) / w;
        phaseDelay = lowpassDelay - blockerLead;
    }
    return fs / frequency - phaseDelay;
}

// A band-pass with unity gain at the fundamental; k sets its width.
void ResoComb::tuneExcitation (Svf& filter, float frequency, float k) noexcept
{
    const auto fs = (float) filter.getSampleRate();
    const float cutoff = frequency < 20.0f ? 20.0f : std::min (0.5f * fs * 0.95f, frequency);
    filter.setCoefficients (std::tan (pi * cutoff / fs), k);
}

float ResoComb::processLine (Line line, float excitation) noexcept
{
    auto& buffer = lines[(size_t) line];
    auto& length = currentLength[line];
    length = length < 0.0f ? targetLength[line] : length + (targetLength[line] - length) * glide;
    const float delay = length < 4.0f ? 4.0f : std::min (length, (float) (buffer.getLength() - 4));

    const float read = buffer.cubicReadMasked (delay);
    const float looped = dc[line].process (damping[line].process (read));
    const float written = saturateLoop (looped) * feedback + excitation;
    buffer.write (written);
    buffer.advanceMasked();
    return written;
}

float ResoComb::excite (int channel, float input) noexcept
{
    auto& filter = channel == 0 ? excitationL : excitationR;
    return filter.getK() * filter.process (input).bp;
}

float ResoComb::mix (float fundamental, float fifth) const noexcept { return (fundamental + fifthLevel * fifth) * outputGain; }

float ResoComb::processChannel (int channel, float input) noexcept
{
    const float excitation = excite (channel, input);
    const float fundamental = processLine (channel == 0 ? LA : RA, excitation);
    const float upper = processLine (channel == 0 ? LB : RB, excitation);
    return mix (fundamental, upper);
}

bool ResoComb::linesInStep() const noexcept
{
    for (const auto& line : lines)
        if (line.getWriteIndex() != lines[0].getWriteIndex())
            return false;
    return true;
}

kernels::CombLines ResoComb::vectorLines() noexcept
{
    kernels::CombLines state {};
    for (int line = 0; line < kernels::CombLines::numLines; ++line)
    {
        state.buffers[line] = lines[(size_t) line].samples();
        state.targetLength[line] = targetLength[line];
        state.currentLength[line] = currentLength[line];
        state.dampingCoef[line] = damping[line].coef;
        state.dampingState[line] = damping[line].state;
        state.blockerCoef[line] = dc[line].R;
        state.blockerInput[line] = dc[line].x1;
        state.blockerOutput[line] = dc[line].y1;
    }
    state.mask = lines[0].getLength() - 1;
    state.writeIndex = lines[0].getWriteIndex();
    state.longestDelay = (float) (lines[0].getLength() - 4);
    state.glide = glide;
    state.feedback = feedback;
    state.saturationKnee = saturationKnee;
    state.saturate = saturateLoop;
    return state;
}

void ResoComb::keep (const kernels::CombLines& state) noexcept
{
    for (int line = 0; line < kernels::CombLines::numLines; ++line)
    {
        currentLength[line] = state.currentLength[line];
        damping[line].state = state.dampingState[line];
        dc[line].x1 = state.blockerInput[line];
        dc[line].y1 = state.blockerOutput[line];
        lines[(size_t) line].moveWriteIndexTo (state.writeIndex);
    }
}

void ResoComb::processLinesSideBySide (ChainSignals& signals, int numSamples) noexcept
{
    // Both sides' filters in one loop, so that their dependent chains overlap in the CPU.
    float excitation[2][ChainSignals::maxRunLength];
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            excitation[c][i] = excite (c, signals.grains[c][i]);

    float written[kernels::CombLines::numLines][ChainSignals::maxRunLength];
    float* const writtenLines[] { written[LA], written[LB], written[RA], written[RB] };
    auto state = vectorLines();
    processLines (state, excitation[0], excitation[1], writtenLines, numSamples);
    keep (state);

    for (int i = 0; i < numSamples; ++i)
    {
        signals.combs[0][i] = mix (written[LA][i], written[LB][i]);
        signals.combs[1][i] = mix (written[RA][i], written[RB][i]);
    }
}

void ResoComb::process (ChainSignals& signals, int numSamples) noexcept
{
    // In stereo the four lines move in step; in mono the right ones stay still.
    if (processLines != nullptr && signals.numChannels == 2 && linesInStep())
    {
        processLinesSideBySide (signals, numSamples);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < signals.numChannels; ++c)
            signals.combs[c][i] = processChannel (c, signals.grains[c][i]);
}
} // namespace dsp
