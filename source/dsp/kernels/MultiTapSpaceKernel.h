// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The sixteen taps of the multi-tap delay (eight a side) for one sample, lane by lane: the glide of
// each tap's time, its weight, its cubic read, its lowpass and its share of the two sums. Written
// once over a SIMD vocabulary: the plain instance (width 1) is the reference and runs at the
// baseline, the AVX2 one takes a side's eight taps at a time and the AVX-512 one both sides'
// sixteen. Lane by lane the same operations in the same order: the same bits.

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

// The four points of each lane's read, from firstPoint on in its side's buffer. The one-lane
// instance, the reference, reads them one by one, each wrapped into the buffer on its own. A vector
// loads each lane's four in a row, unless some lane's four straddle the buffer's end (three samples
// in each trip round six seconds): then it too reads them one by one.
template <typename V>
void readTapPoints (const TapLanes& taps, int firstLane, typename V::Ints firstPoint, typename V::Floats (&points)[4]) noexcept
{
    constexpr int width = V::width;
    if constexpr (width > 1)
    {
        if (! V::anyLane (V::isLess (V::broadcastInt (taps.length - 4), firstPoint)))
        {
            if constexpr (width == TapLanes::numLanes)
                V::loadFourInARowFromHalves (taps.buffer[0], taps.buffer[1], firstPoint, points[0], points[1], points[2],
                                             points[3]);
            else
                V::loadFourInARow (taps.buffer[firstLane / TapLanes::numTaps], firstPoint, points[0], points[1], points[2],
                                   points[3]);
            return;
        }
    }
    alignas (64) int first[width];
    alignas (64) float read[4][width];
    V::storeInts (first, firstPoint);
    for (int lane = 0; lane < width; ++lane)
    {
        const float* buffer = taps.buffer[(firstLane + lane) / TapLanes::numTaps];
        for (int k = 0; k < 4; ++k)
        {
            const int index = first[lane] + k;
            read[k][lane] = buffer[index < taps.length ? index : index - taps.length];
        }
    }
    for (int k = 0; k < 4; ++k)
        points[k] = V::load (read[k]);
}

// The taps' glide, weight, read, lowpass and pan for one sample.
template <typename V>
void processTapLanes (TapLanes& taps) noexcept
{
    using F = typename V::Floats;
    using I = typename V::Ints;
    constexpr int width = V::width;
    static_assert (width <= TapLanes::numTaps ? TapLanes::numTaps % width == 0 : width == TapLanes::numLanes);
    // A vector of both sides runs whole; narrower ones run the sides that move.
    const int numLanesToRun = width == TapLanes::numLanes ? width : taps.numSides * TapLanes::numTaps;

    const F shortest = V::broadcastFloat (shortestTapDelay);
    const F longest = V::broadcastFloat ((float) (taps.length - 4));
    const F zero = V::broadcastFloat (0.0f), one = V::broadcastFloat (1.0f);
    const F timeScale = V::broadcastFloat (taps.timeScale), samplesPerBeat = V::broadcastFloat (taps.samplesPerBeat);
    const I zeroIndex = V::broadcastInt (0), length = V::broadcastInt (taps.length);

    for (int lane = 0; lane < numLanesToRun; lane += width)
    {
        // target = beats * timeScale * samplesPerBeat, held within [8, length - 4].
        auto target = V::multiply (V::multiply (V::load (taps.beats + lane), timeScale), samplesPerBeat);
        target = V::select (V::isLess (target, shortest), shortest, V::minLikeStd (target, longest));

        // Every tap glides, heard or not, so a tap that fades in starts at its proper time; an unset
        // time (below 0) jumps to the target.
        const F time = V::load (taps.time + lane);
        const F glided = V::add (time, V::multiply (V::subtract (target, time), V::broadcastFloat (taps.timeCoefficient)));
        const F newTime = V::select (V::isLess (time, zero), target, glided);

        // weight = clamp (5 * (density - 0.135 * j), 0, 1); a tap sounds unless weight <= 0.
        F weight = V::multiply (V::broadcastFloat (5.0f),
                                V::subtract (V::broadcastFloat (taps.density), V::load (taps.weightOffset + lane)));
        weight = V::select (V::isLess (weight, zero), zero, V::select (V::isLess (one, weight), one, weight));
        auto active = V::isGreaterOrUnordered (weight, zero);
        if constexpr (width == TapLanes::numLanes)
        {
            // Mono: the right side's lanes stand still.
            const auto live = V::isLess (V::laneIndices(), V::broadcastFloat ((float) (taps.numSides * TapLanes::numTaps)));
            active = V::both (active, live);
            V::store (taps.time + lane, V::select (live, newTime, time));
        }
        else
        {
            V::store (taps.time + lane, newTime);
        }

        // Silent taps keep their lowpass and add nothing: a vector of them reads nothing.
        if (! V::anyLane (active))
        {
            V::store (taps.read + lane, zero);
            V::store (taps.toLeft + lane, zero);
            V::store (taps.toRight + lane, zero);
            continue;
        }

        // The read's first point, brought into the buffer by one wrap.
        const F position = V::subtract (V::broadcastFloat ((float) taps.writeIndex), newTime);
        const F floored = simd::floorOf<V> (position);
        const I unwrapped = V::subtract (V::truncate (floored), V::broadcastInt (1));
        const I firstPoint = V::selectInts (V::isLess (unwrapped, zeroIndex), V::add (unwrapped, length), unwrapped);
        F points[4];
        readTapPoints<V> (taps, lane, firstPoint, points);
        const F v = V::select (
            active, simd::cubicInterpolate<V> (points[0], points[1], points[2], points[3], V::subtract (position, floored)),
            zero);

        // The lowpass moves only for taps that sound.
        float* lowpassState = taps.lowpassState + lane;
        const F state = V::load (lowpassState);
        const F filtered = V::add (state, V::multiply (V::subtract (v, state), V::load (taps.lowpassCoefficient + lane)));
        const F newState = V::select (active, filtered, state);
        V::store (lowpassState, newState);

        const F level = V::multiply (V::multiply (newState, V::load (taps.gain + lane)), weight);
        const F pan = V::load (taps.pan + lane);
        V::store (taps.read + lane, v);
        V::store (taps.toLeft + lane, V::select (active, V::multiply (level, V::subtract (one, pan)), zero));
        V::store (taps.toRight + lane, V::select (active, V::multiply (level, pan), zero));
    }
}
} // namespace dsp::kernels
