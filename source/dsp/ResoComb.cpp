/*
 * Runs four resonant comb lines, a fundamental and a fifth above it for each channel, each fed by
 * a band-pass excitation of the channel's input. setForBlock turns a 0..1 control into a pitch
 * snapped to semitones and detuned slightly apart for left and right. From that pitch it sets each
 * line's target loop length, the excitation band-pass, the feedback and the output gain.
 * processLine glides a line's length toward its target, reads the line with cubic interpolation,
 * damps it, removes DC, saturates it and feeds it back. prepare must run first: it sizes the rings
 * and marks the lengths as unset (-1), so the first sample starts exactly at the target.
 */
#include "ResoComb.h"

namespace dsp
{
namespace
{
constexpr float saturationKnee = 0.7f;
constexpr float saturationWidth = 0.45f;
constexpr float fifthLevel = 0.55f;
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
    filterChange.forget();
    // Fills the targets, feedback and output gain for a control of 0 before any audio runs.
    setForBlock (0.0f);
    for (auto& length : currentLength)
        length = -1.0f;
}

void ResoComb::setForBlock (float filter) noexcept
{
    if (! filterChange.changed (filter))
        return;
    const float x = std::clamp (filter, 0.0f, 1.0f);
    // The control 0 maps to 150 Hz and 1 maps to 150 * 2^2.8, about 1044 Hz.
    const float raw = std::max (150.0f * std::exp2 (2.8f * x), 20.0f);

    // Snap to the equal-tempered grid above A0 (27.5 Hz).
    const int semitone = roundHalfAway (12.0f * std::log2 (raw / 27.5f));
    const float f = 27.5f * std::exp2 ((float) semitone / 12.0f);
    // About 4 cents below and above f, so the left and right lines beat slowly against each other.
    const float fL = f * 0.99769217f;
    const float fR = f * 1.0023131f;

    // Q runs from 0.7 at 0 to 18 at 1; k = 1 / Q sets the excitation band's width.
    const float q = std::max (17.3f * x + 0.7f, 0.05f);
    const float k = 1.0f / q;

    targetLength[LA] = loopLength (fL, LA);
    targetLength[LB] = loopLength (1.5f * fL, LB);
    targetLength[RA] = loopLength (fR, RA);
    targetLength[RB] = loopLength (1.5f * fR, RB);

    tuneExcitation (excitationL, fL, k);
    tuneExcitation (excitationR, fR, k);

    // Feedback runs from 0.45 to 0.95. The output gain falls as feedback rises: about 0.48 at 0
    // and about 0.063 at 1.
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
    // At a near-zero frequency the phase terms would divide by almost nothing, so the correction
    // is skipped.
    if (w >= 0.0001f)
    {
        const float p = 1.0f - damping[line].coef;
        const float R = dc[line].R;
        const float sinW = std::sin (w);
        const float cosW = std::cos (w);
        // The lowpass's pole is p = 1 - coef. This term is its phase delay in samples at w.
        const float lowpassDelay = std::atan2 (p * sinW, 1.0f - p * cosW) / w;
        const float blockerLead = (std::atan2 (sinW, 1.0f - cosW) - std::atan2 (R * sinW, 1.0f - R * cosW)) / w;
        phaseDelay = lowpassDelay - blockerLead;
    }
    // The period minus the filters' net delay. At 146.8 Hz and 48 kHz the period alone is about
    // 327 samples.
    return fs / frequency - phaseDelay;
}

// A band-pass with unity gain at the fundamental; k sets its width.
void ResoComb::tuneExcitation (Svf& filter, float frequency, float k) noexcept
{
    const auto fs = (float) filter.getSampleRate();
    // The cutoff is kept between 20 Hz and 0.475 fs, so the tan argument stays below π/2.
    const float cutoff = frequency < 20.0f ? 20.0f : std::min (0.5f * fs * 0.95f, frequency);
    filter.setCoefficients (std::tan (pi * cutoff / fs), k);
}

float ResoComb::processLine (Line line, float excitation) noexcept
{
    auto& buffer = lines[(size_t) line];
    auto& length = currentLength[line];
    // A negative length means the line is not yet running, so it jumps to its target. After that
    // it glides one pole per sample.
    length = length < 0.0f ? targetLength[line] : length + (targetLength[line] - length) * glide;
    // The delay is kept between 4 and the ring length minus 4, so the cubic's four taps fit in the
    // ring.
    const float delay = length < 4.0f ? 4.0f : std::min (length, (float) (buffer.getLength() - 4));

    const float read = buffer.cubicReadMasked (delay);
    const float looped = dc[line].process (damping[line].process (read));
    // The excitation is added after saturation, so only the fed-back signal is shaped.
    const float written = softSaturate (looped, saturationKnee, saturationWidth) * feedback + excitation;
    buffer.write (written);
    buffer.advanceMasked();
    return written;
}

float ResoComb::processChannel (int channel, float input) noexcept
{
    auto& filter = channel == 0 ? excitationL : excitationR;
    const auto first = channel == 0 ? LA : RA;
    const auto fifth = channel == 0 ? LB : RB;

    const float excitation = filter.getK() * filter.process (input).bp;
    const float fundamental = processLine (first, excitation);
    const float upper = processLine (fifth, excitation);
    return (fundamental + fifthLevel * upper) * outputGain;
}

void ResoComb::process (ChainSignals& signals, int numSamples) noexcept
{
    // Each channel owns its own lines and filter, so running one channel's whole block before the
    // next gives the same result as interleaving them.
    for (int c = 0; c < signals.numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            signals.combs[c][i] = processChannel (c, signals.grains[c][i]);
}
} // namespace dsp
