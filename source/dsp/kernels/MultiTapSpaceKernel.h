// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The sixteen taps of the multi-tap delay (eight a side) for one sample, as data: the glide of
// each tap's time, its weight, its cubic read, its lowpass and its share of the two sums.
// MultiTapSpace's plain loop is the reference; the kernel below, written over a SIMD vocabulary
// of eight or sixteen lanes, computes the same bits, lane by lane the same operations in the same
// order.

#include "simd/Interpolation.h"

namespace dsp::kernels
{
struct TapLanes
{
    static constexpr int numTaps = 8;            // a side
    static constexpr int numLanes = 2 * numTaps; // the left side's taps, then the right side's

    // In: the sides' delay lines (one length, one write index), the taps' constants lane by lane,
    // and the knob and tempo values of this sample.
    const float* buffer[2];
    int length;
    int writeIndex;
    int numSides; // 1: only the left side's lanes move (mono)
    const float* beats;
    const float* weightOffset; // 0.135 * the tap's place in its side
    const float* lowpassCoefficient;
    const float* gain;
    const float* pan; // the tap's share of the right sum
    float timeScale, density, samplesPerBeat, timeCoefficient;

    // In and out: the taps' state.
    float* time;
    float* lowpassState;

    // Out: each tap's read before its lowpass, and its shares of the left and right sums; all 0
    // for a tap that is silent.
    alignas (64) float read[numLanes];
    alignas (64) float toLeft[numLanes];
    alignas (64) float toRight[numLanes];
};

constexpr float shortestTapDelay = 8.0f;

// The taps' glide, weight, read, lowpass and pan in the lanes. A kernel reads each tap's four
// points with one load: false when some read is not four samples side by side inside the buffer
// (it wraps round the end: three samples in each trip round six seconds), and then nothing has
// changed and the plain loop must run.
template <typename V>
bool processTapLanes (TapLanes& taps) noexcept
{
    using F = typename V::Floats;
    using I = typename V::Ints;
    constexpr int width = V::width;
    constexpr int numVectors = TapLanes::numLanes / width;
    static_assert (width == TapLanes::numTaps || width == TapLanes::numLanes);
    const int numLiveVectors = width == TapLanes::numLanes ? 1 : taps.numSides;

    const F shortest = V::broadcastFloat (shortestTapDelay);
    const F longest = V::broadcastFloat ((float) (taps.length - 4));
    const F zero = V::broadcastFloat (0.0f), one = V::broadcastFloat (1.0f);
    const F timeScale = V::broadcastFloat (taps.timeScale), samplesPerBeat = V::broadcastFloat (taps.samplesPerBeat);
    const I zeroIndex = V::broadcastInt (0), length = V::broadcastInt (taps.length);
    const I lastFirstPoint = V::broadcastInt (taps.length - 4);

    // First every tap's new time and where its four points start, so that a read that would wrap
    // leaves everything as it was.
    F newTime[numVectors], fraction[numVectors];
    I firstPoint[numVectors];
    for (int k = 0; k < numLiveVectors; ++k)
    {
        // target = beats * timeScale * samplesPerBeat, held within [8, length - 4].
        auto target = V::multiply (V::multiply (V::load (taps.beats + k * width), timeScale), samplesPerBeat);
        target = V::select (V::isLess (target, shortest), shortest, V::minLikeStd (target, longest));

        // Every tap glides, heard or not; an unset time (below 0) jumps to the target.
        const F time = V::load (taps.time + k * width);
        const F glided = V::add (time, V::multiply (V::subtract (target, time), V::broadcastFloat (taps.timeCoefficient)));
        newTime[k] = V::select (V::isLess (time, zero), target, glided);

        const F position = V::subtract (V::broadcastFloat ((float) taps.writeIndex), newTime[k]);
        const F floored = simd::floorOf<V> (position);
        fraction[k] = V::subtract (position, floored);
        // The read's first point, brought into the buffer by one wrap; the four lie side by side
        // unless they straddle the buffer's end.
        const I unwrapped = V::subtract (V::truncate (floored), V::broadcastInt (1));
        firstPoint[k] = V::selectInts (V::isLess (unwrapped, zeroIndex), V::add (unwrapped, length), unwrapped);
        if (V::anyLane (V::either (V::isLess (firstPoint[k], zeroIndex), V::isLess (lastFirstPoint, firstPoint[k]))))
            return false;
    }

    for (int k = 0; k < numLiveVectors; ++k)
    {
        // weight = clamp (5 * (density - 0.135 * j), 0, 1); a tap sounds unless weight <= 0.
        F weight = V::multiply (V::broadcastFloat (5.0f),
                                V::subtract (V::broadcastFloat (taps.density), V::load (taps.weightOffset + k * width)));
        weight = V::select (V::isLess (weight, zero), zero, V::select (V::isLess (one, weight), one, weight));
        auto active = V::isGreaterOrUnordered (weight, zero);
        F time = newTime[k];
        if constexpr (width == TapLanes::numLanes)
        {
            // Mono: the right side's lanes stand still.
            const auto live = V::isLess (V::laneIndices(), V::broadcastFloat ((float) (taps.numSides * TapLanes::numTaps)));
            active = V::both (active, live);
            time = V::select (live, time, V::load (taps.time));
        }
        V::store (taps.time + k * width, time);

        F ym1, y0, y1, y2;
        if constexpr (width == TapLanes::numLanes)
            V::loadFourInARowFromHalves (taps.buffer[0], taps.buffer[1], firstPoint[k], ym1, y0, y1, y2);
        else
            V::loadFourInARow (taps.buffer[k], firstPoint[k], ym1, y0, y1, y2);
        const F v = V::select (active, simd::cubicInterpolate<V> (ym1, y0, y1, y2, fraction[k]), zero);

        // The lowpass moves only for taps that sound.
        float* lowpassState = taps.lowpassState + k * width;
        const F state = V::load (lowpassState);
        const F filtered = V::add (state, V::multiply (V::subtract (v, state), V::load (taps.lowpassCoefficient + k * width)));
        const F newState = V::select (active, filtered, state);
        V::store (lowpassState, newState);

        const F level = V::multiply (V::multiply (newState, V::load (taps.gain + k * width)), weight);
        const F pan = V::load (taps.pan + k * width);
        V::store (taps.read + k * width, v);
        V::store (taps.toLeft + k * width, V::select (active, V::multiply (level, V::subtract (one, pan)), zero));
        V::store (taps.toRight + k * width, V::select (active, V::multiply (level, pan), zero));
    }
    return true;
}
} // namespace dsp::kernels
