// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The resonant combs' four lines as the kernel takes them (one lane a line, the state of each in
// plain arrays), and the lines run side by side over a SIMD vocabulary: glide, clamp, cubic read,
// damping, DC blocker, saturation and feedback, lane by lane ResoComb's plain operations in its
// order, so the same bits. Lanes beyond the fourth carry zeros.

#include "simd/Interpolation.h"

namespace dsp::kernels
{
struct CombLines
{
    static constexpr int numLines = 4;

    float* buffers[numLines]; // power-of-two rings of one length, written at one index
    int mask;
    int writeIndex;
    float longestDelay;
    float glide;
    float feedback;
    float saturationKnee;
    float (*saturate) (float) noexcept; // above the knee (rare), the plain code's own curve

    float targetLength[numLines];
    float currentLength[numLines];
    float dampingCoef[numLines], dampingState[numLines];
    float blockerCoef[numLines], blockerInput[numLines], blockerOutput[numLines];
};

// Each line's four points around its read position, as four vectors of one point each: a line's
// points sit side by side in its ring except where the read wraps round the end.
template <typename V>
void combReadPoints (const CombLines& lines, typename V::Floats floored, typename V::Floats (&points)[4]) noexcept
{
    alignas (64) int start[V::width];
    V::storeInts (start, V::truncate (floored));
    float wrapped[CombLines::numLines][4];
    const float* rows[CombLines::numLines];
    for (int line = 0; line < CombLines::numLines; ++line)
    {
        const float* ring = lines.buffers[line];
        const int first = (start[line] - 1) & lines.mask;
        rows[line] = ring + first;
        if (first > lines.mask - 3)
        {
            for (int k = 0; k < 4; ++k)
                wrapped[line][k] = ring[(first + k) & lines.mask];
            rows[line] = wrapped[line];
        }
    }
    V::transposeFour (rows, points);
}

// Above the knee (or NaN) a lane goes through the plain code's curve; below it passes unchanged.
template <typename V>
typename V::Floats saturateLines (const CombLines& lines, typename V::Floats looped) noexcept
{
    const int above = V::laneBits (V::isGreaterOrUnordered (V::magnitude (looped), V::broadcastFloat (lines.saturationKnee)))
                      & ((1 << CombLines::numLines) - 1);
    if (above == 0)
        return looped;
    float values[CombLines::numLines];
    V::storeFour (values, looped);
    for (int line = 0; line < CombLines::numLines; ++line)
        if ((above >> line) & 1)
            values[line] = lines.saturate (values[line]);
    return V::loadFour (values);
}

// Runs the lines numSamples samples, the left excitation into lines 0 and 1 and the right one into
// lines 2 and 3, and writes what each line writes into its ring to written[line].
template <typename V>
void processCombLines (CombLines& lines, const float* excitationLeft, const float* excitationRight, float* const* written,
                       int numSamples) noexcept
{
    const auto zero = V::broadcastFloat (0.0f);
    const auto shortest = V::broadcastFloat (4.0f);
    const auto longest = V::broadcastFloat (lines.longestDelay);
    const auto glide = V::broadcastFloat (lines.glide);
    const auto feedback = V::broadcastFloat (lines.feedback);
    const auto target = V::loadFour (lines.targetLength);
    const auto dampingCoef = V::loadFour (lines.dampingCoef);
    const auto blockerCoef = V::loadFour (lines.blockerCoef);
    auto length = V::loadFour (lines.currentLength);
    auto damped = V::loadFour (lines.dampingState);
    auto blockerInput = V::loadFour (lines.blockerInput);
    auto blockerOutput = V::loadFour (lines.blockerOutput);
    int writeIndex = lines.writeIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        // A line not yet running starts at its target; then it glides there.
        const auto glided = V::add (length, V::multiply (V::subtract (target, length), glide));
        length = V::select (V::isLess (length, zero), target, glided);
        const auto delay = V::select (V::isLess (length, shortest), shortest, V::minLikeStd (length, longest));

        const auto position = V::subtract (V::broadcastFloat ((float) writeIndex), delay);
        const auto floored = simd::floorOf<V> (position);
        typename V::Floats points[4];
        combReadPoints<V> (lines, floored, points);
        const auto read = simd::cubicInterpolate<V> (points[0], points[1], points[2], points[3], V::subtract (position, floored));

        damped = V::add (damped, V::multiply (V::subtract (read, damped), dampingCoef));
        blockerOutput = V::add (V::subtract (damped, blockerInput), V::multiply (blockerCoef, blockerOutput));
        blockerInput = damped;

        const auto excitation = V::four (excitationLeft[i], excitationLeft[i], excitationRight[i], excitationRight[i]);
        const auto out = V::add (V::multiply (saturateLines<V> (lines, blockerOutput), feedback), excitation);

        float values[CombLines::numLines];
        V::storeFour (values, out);
        for (int line = 0; line < CombLines::numLines; ++line)
        {
            lines.buffers[line][writeIndex] = values[line];
            written[line][i] = values[line];
        }
        writeIndex = (writeIndex + 1) & lines.mask;
    }

    V::storeFour (lines.currentLength, length);
    V::storeFour (lines.dampingState, damped);
    V::storeFour (lines.blockerInput, blockerInput);
    V::storeFour (lines.blockerOutput, blockerOutput);
    lines.writeIndex = writeIndex;
}
} // namespace dsp::kernels
