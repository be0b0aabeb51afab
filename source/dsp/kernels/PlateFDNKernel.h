// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The plate's 32 delay lines as one structure of arrays, a lane per line for every quantity, and
// one step of its feedback network written once over a SIMD vocabulary: the plain instance
// (width 1) is the reference, the AVX2 and AVX-512 ones run 8 and 16 lines at a time. Lane by
// lane the same operations in the same order, never fused or reassociated: the same bits.

#include "simd/Interpolation.h"

#include <vector>

namespace dsp::kernels
{
struct PlateNetworkState
{
    static constexpr int numLines = 32;

    alignas (64) float length[numLines] {};      // nominal delay in samples, before the size scale
    alignas (64) float gain[numLines] {};        // loss per trip for the decay time
    alignas (64) float damping[numLines] {};     // one-pole lowpass state
    alignas (64) float injectLevel[numLines] {}; // how much input a line takes, with its sign
    alignas (64) int lineOffset[numLines] {};    // where a line starts in linePool
    alignas (64) int lineMask[numLines] {};      // its length (a power of two) less one
    alignas (64) int lineWrite[numLines] {};
    alignas (64) int allpassOffset[numLines] {}; // where a line's loop allpass starts in allpassPool
    alignas (64) int allpassLength[numLines] {};
    alignas (64) int allpassIndex[numLines] {};

    float dampingCoefficient = 0.5f;
    float sizeScale = 1.0f;
    float modulationDepth = 0.0f;
    float* lines = nullptr;     // linePool's memory, for the step
    float* allpasses = nullptr; // allpassPool's memory, for the step
    std::vector<float> linePool;
    std::vector<float> allpassPool;
};

// One sample of the network: reads every line at its modulated delay (lfo: the sine of each
// line's LFO) into reads, runs the loop (damping, allpass, gain), mixes the lines and writes their
// new inputs, the left input into the even lines and the right into the odd ones. The cubic reads'
// points come by gathers, or (readInFours) by one load per line and a transpose where a line's
// four points lie side by side: the same values, so the same bits; which is faster depends on the
// CPU (KernelChoice.cpp).
template <typename V, bool readInFours = false>
void plateNetworkStep (PlateNetworkState& s, const float* lfo, float inL, float inR, float* reads) noexcept
{
    using F = typename V::Floats;
    using I = typename V::Ints;
    constexpr int numLines = PlateNetworkState::numLines;
    constexpr int width = V::width;
    const float* lines = s.lines;
    float* allpasses = s.allpasses;

    const F sizeScale = V::broadcastFloat (s.sizeScale), depth = V::broadcastFloat (s.modulationDepth);
    const F shortest = V::broadcastFloat (8.0f);
    const F allpassGain = V::broadcastFloat (0.62f), damping = V::broadcastFloat (s.dampingCoefficient);
    const I oneInt = V::broadcastInt (1), twoInt = V::broadcastInt (2), zeroInt = V::broadcastInt (0);

    alignas (64) float loop[numLines];
    for (int i = 0; i < numLines; i += width)
    {
        // The cubic read at the modulated delay: std::max (length * size + lfo * depth, 8).
        const F delay = V::maxLikeStd (
            V::add (V::multiply (V::load (s.length + i), sizeScale), V::multiply (V::load (lfo + i), depth)), shortest);
        const F position = V::subtract (V::toFloats (V::loadInts (s.lineWrite + i)), delay);
        const F floored = simd::floorOf<V> (position);
        const I i0 = V::truncate (floored);
        const I offset = V::loadInts (s.lineOffset + i), mask = V::loadInts (s.lineMask + i);
        auto tap = [&] (I index) { return V::gather (lines, V::add (offset, V::bitAnd (index, mask))); };
        F ym1, y0, y1, y2;
        auto gatherFour = [&] {
            ym1 = tap (V::subtract (i0, oneInt));
            y0 = tap (i0);
            y1 = tap (V::add (i0, oneInt));
            y2 = tap (V::add (i0, twoInt));
        };
        if constexpr (readInFours)
        {
            // A line's four points lie side by side unless they wrap past its end (three reads in
            // every trip round the line, which take the gathers).
            const I first = V::bitAnd (V::subtract (i0, oneInt), mask);
            const I last = V::add (first, V::broadcastInt (3));
            if (V::allLanes (V::isEqual (V::bitAnd (last, mask), last)))
                V::loadFourInARow (lines, V::add (offset, first), ym1, y0, y1, y2);
            else
                gatherFour();
        }
        else
        {
            gatherFour();
        }
        const F read = simd::cubicInterpolate<V> (ym1, y0, y1, y2, V::subtract (position, floored));
        V::store (reads + i, read);

        // Damping, loop allpass and loss.
        const F state = V::load (s.damping + i);
        const F damped = V::add (state, V::multiply (V::subtract (read, state), damping));
        V::store (s.damping + i, damped);
        const I allpassIndex = V::loadInts (s.allpassIndex + i);
        const I allpassSlot = V::add (V::loadInts (s.allpassOffset + i), allpassIndex);
        const F b = V::gather (allpasses, allpassSlot);
        const F v = V::subtract (damped, V::multiply (allpassGain, b));
        V::scatter (allpasses, allpassSlot, v);
        V::store (loop + i, V::multiply (V::add (b, V::multiply (allpassGain, v)), V::load (s.gain + i)));
        const I next = V::add (allpassIndex, oneInt);
        V::storeInts (s.allpassIndex + i, V::selectInts (V::isEqual (next, V::loadInts (s.allpassLength + i)), zeroInt, next));
    }

    // The scaled Hadamard matrix as a fast Walsh-Hadamard transform: butterflies within a vector
    // for the short strides, between vectors for the long ones.
    for (int stride = 1; stride < numLines; stride *= 2)
    {
        if constexpr (width > 1)
        {
            if (stride < width)
            {
                for (int i = 0; i < numLines; i += width)
                    V::store (loop + i, V::butterfly (V::load (loop + i), stride));
                continue;
            }
        }
        for (int start = 0; start < numLines; start += 2 * stride)
        {
            for (int k = start; k < start + stride; k += width)
            {
                const F p = V::load (loop + k), q = V::load (loop + k + stride);
                V::store (loop + k, V::add (p, q));
                V::store (loop + k + stride, V::subtract (p, q));
            }
        }
    }

    // The new line inputs: left into the even lines, right into the odd ones.
    const F scale = V::broadcastFloat (0.1767767f); // 1 / sqrt(32): keeps the mixing lossless
    float* writableLines = s.lines;
    for (int i = 0; i < numLines; i += width)
    {
        F input;
        if constexpr (width == 1)
            input = i % 2 == 0 ? inL : inR;
        else
            input = V::alternate (inL, inR);
        const F value = V::add (V::multiply (scale, V::load (loop + i)), V::multiply (V::load (s.injectLevel + i), input));
        const I write = V::loadInts (s.lineWrite + i);
        V::scatter (writableLines, V::add (V::loadInts (s.lineOffset + i), write), value);
        V::storeInts (s.lineWrite + i, V::bitAnd (V::add (write, oneInt), V::loadInts (s.lineMask + i)));
    }
}

// Every line's LFO for a run of samples: each phase steps on and wraps at 2 pi, and
// phases[k * numLines + i] gets line i's phase at sample k of the run.
template <typename V>
void plateLfoAdvance (float* phase, const float* step, float* phases, int numSamples) noexcept
{
    constexpr int numLines = PlateNetworkState::numLines;
    const auto twoPi = V::broadcastFloat (6.2831855f); // 2 pi as the float the rest of the plate uses
    for (int k = 0; k < numSamples; ++k)
    {
        for (int i = 0; i < numLines; i += V::width)
        {
            const auto advanced = V::add (V::load (phase + i), V::load (step + i));
            const auto wrapped = V::select (V::isGreater (advanced, twoPi), V::subtract (advanced, twoPi), advanced);
            V::store (phase + i, wrapped);
            V::store (phases + k * numLines + i, wrapped);
        }
    }
}
} // namespace dsp::kernels
