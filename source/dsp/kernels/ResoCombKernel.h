// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The resonant combs' four lines, a lane each, over a run of samples: glide, clamp, cubic read,
// damping, DC blocker, saturation and feedback. Written once over a SIMD vocabulary: the plain
// instance (width 1) is the reference, the SSE2 and AVX2 ones run the four lines side by side
// (AVX2's lanes past the fourth carry zeros). Lane by lane the same operations in the same order:
// the same bits.

#include "KernelLanes.h"
#include "simd/Interpolation.h"

namespace dsp::kernels
{
struct CombLines
{
    static constexpr int numLines = 4; // left fundamental, left fifth, right fundamental, right fifth
    static constexpr int numLanes = 8; // room for the widest vector the lines run in

    float* buffers[numLines]; // power-of-two rings of one length
    int mask;                 // that length less one
    int numSides;             // 1: only the left side's lines run (mono), the right ones stand still
    float longestDelay;
    float glide;
    float feedback;
    float saturationKnee;
    float (*saturate) (float) noexcept; // above the knee (rare), the stage's own curve

    // Each line's state and constants, lane by lane; the lanes past the lines hold zeros.
    alignas (32) int writeIndex[numLanes] {};
    alignas (32) float targetLength[numLanes] {};
    alignas (32) float currentLength[numLanes] {};
    alignas (32) float dampingCoef[numLanes] {};
    alignas (32) float dampingState[numLanes] {};
    alignas (32) float blockerCoef[numLanes] {};
    alignas (32) float blockerInput[numLanes] {};
    alignas (32) float blockerOutput[numLanes] {};
};

// Above the knee (or NaN) a lane goes through the stage's curve; below it passes unchanged.
template <typename V>
typename V::Floats saturateLines (const CombLines& lines, typename V::Floats looped) noexcept
{
    constexpr int width = V::width;
    constexpr int lanesWithLines = width < CombLines::numLines ? width : CombLines::numLines;
    const int above = V::laneBits (V::isGreaterOrUnordered (V::magnitude (looped), V::broadcastFloat (lines.saturationKnee)))
                      & ((1 << lanesWithLines) - 1);
    if (above == 0)
        return looped;
    alignas (64) float values[width];
    V::store (values, looped);
    for (int lane = 0; lane < lanesWithLines; ++lane)
        if ((above >> lane) & 1)
            values[lane] = lines.saturate (values[lane]);
    return V::load (values);
}

// Runs the lines numSamples samples; excitation[i * CombLines::numLanes + line] is what enters
// each line at sample i (zeros in the lanes past the lines), and written[line][i] gets what the
// line writes into its ring. The lines are independent of each other: a vector of them runs the
// whole run, then the next.
template <typename V>
void processCombLines (CombLines& lines, const float* excitation, float* const* written, int numSamples) noexcept
{
    using F = typename V::Floats;
    using I = typename V::Ints;
    constexpr int width = V::width;
    static_assert (width <= CombLines::numLanes && (width >= CombLines::numLines || CombLines::numLines % width == 0));
    constexpr int lanesWithLines = width < CombLines::numLines ? width : CombLines::numLines;
    // A vector holds all four lines (in mono the right ones run too but keep nothing); narrower
    // ones run only the lines that move.
    const int numLiveLines = lines.numSides * CombLines::numLines / 2;
    const int numLanesToRun = width >= CombLines::numLines ? width : numLiveLines;

    const F zero = V::broadcastFloat (0.0f);
    const F shortest = V::broadcastFloat (4.0f);
    const F longest = V::broadcastFloat (lines.longestDelay);
    const F glide = V::broadcastFloat (lines.glide);
    const F feedback = V::broadcastFloat (lines.feedback);
    for (int lane = 0; lane < numLanesToRun; lane += width)
    {
        const F target = V::load (lines.targetLength + lane);
        const F dampingCoef = V::load (lines.dampingCoef + lane);
        const F blockerCoef = V::load (lines.blockerCoef + lane);
        F length = V::load (lines.currentLength + lane);
        F damped = V::load (lines.dampingState + lane);
        F blockerInput = V::load (lines.blockerInput + lane);
        F blockerOutput = V::load (lines.blockerOutput + lane);
        I writeIndex = V::loadInts (lines.writeIndex + lane);

        for (int i = 0; i < numSamples; ++i)
        {
            // A line not yet running starts at its target; then it glides there.
            const F glided = V::add (length, V::multiply (V::subtract (target, length), glide));
            length = V::select (V::isLess (length, zero), target, glided);
            const F delay = V::select (V::isLess (length, shortest), shortest, V::minLikeStd (length, longest));

            const F position = V::subtract (V::toFloats (writeIndex), delay);
            const F floored = simd::floorOf<V> (position);
            F points[4];
            readFourInRows<V> (lines.buffers, CombLines::numLines, lines.mask, lane, V::truncate (floored), points);
            const F read = simd::cubicInterpolate<V> (points[0], points[1], points[2], points[3],
                                                      V::subtract (position, floored));

            damped = V::add (damped, V::multiply (V::subtract (read, damped), dampingCoef));
            blockerOutput = V::add (V::subtract (damped, blockerInput), V::multiply (blockerCoef, blockerOutput));
            blockerInput = damped;

            const F out = V::add (V::multiply (saturateLines<V> (lines, blockerOutput), feedback),
                                  V::load (excitation + i * CombLines::numLanes + lane));

            alignas (64) float values[width];
            alignas (64) int at[width];
            V::store (values, out);
            V::storeInts (at, writeIndex);
            for (int l = 0; l < lanesWithLines; ++l)
            {
                if (lane + l < numLiveLines)
                {
                    lines.buffers[lane + l][at[l]] = values[l];
                    written[lane + l][i] = values[l];
                }
            }
            writeIndex = V::bitAnd (V::add (writeIndex, 1), lines.mask);
        }

        storeLiveLanes<V> (lines.currentLength, lane, numLiveLines, length);
        storeLiveLanes<V> (lines.dampingState, lane, numLiveLines, damped);
        storeLiveLanes<V> (lines.blockerInput, lane, numLiveLines, blockerInput);
        storeLiveLanes<V> (lines.blockerOutput, lane, numLiveLines, blockerOutput);
        storeLiveLanes<V> (lines.writeIndex, lane, numLiveLines, writeIndex);
    }
}
} // namespace dsp::kernels
