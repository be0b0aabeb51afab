// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The eight taps of one side of the multi-tap delay for one sample, as data: the glide of each
// tap's time, its weight, its cubic read and its lowpass. MultiTapSpace's plain loop is the
// reference; the kernel below, written over a SIMD vocabulary of eight lanes, computes the same
// bits, lane by lane the same operations in the same order.

#include "Interpolation.h"

namespace dsp::simd
{
struct TapLanes
{
    static constexpr int numTaps = 8;

    // In: the side's delay line and the knob and tempo values of this sample.
    const float* buffer;
    int length;
    int writeIndex;
    const float* beats;
    const float* lowpassCoefficient;
    const float* gain;
    float timeScale, density, samplesPerBeat, timeCoefficient;

    // In and out: the taps' state.
    float* time;
    float* lowpassState;

    // Out: each tap's read before and after its lowpass, gain and weight, and whether it sounds.
    alignas (32) float read[numTaps];
    alignas (32) float level[numTaps];
    alignas (32) int active[numTaps];
};

constexpr float shortestTapDelay = 8.0f;

// Indices of the four points around each lane's read, brought into the buffer by one wrap, and
// the fraction; false when some index is further off than one wrap.
template <typename V>
bool tapReadPoints (const TapLanes& taps, typename V::Floats time, typename V::Ints (&index)[4],
                    typename V::Floats& fraction) noexcept
{
    const auto position = V::subtract (V::broadcastFloat ((float) taps.writeIndex), time);
    const auto floored = floorOf<V> (position);
    const auto i0 = V::truncate (floored);
    fraction = V::subtract (position, floored);

    const auto zero = V::broadcastInt (0);
    const auto length = V::broadcastInt (taps.length);
    const auto belowRange = V::subtract (zero, length);
    const auto last = V::subtract (length, V::broadcastInt (1));
    typename V::Mask outside {};
    for (int k = 0; k < 4; ++k)
    {
        const auto raw = V::add (i0, V::broadcastInt (k - 1));
        const auto outOfReach = V::either (V::isLess (raw, belowRange), V::isLess (last, raw));
        outside = k == 0 ? outOfReach : V::either (outside, outOfReach);
        index[k] = V::selectInts (V::isLess (raw, zero), V::add (raw, length), raw);
    }
    return ! V::anyLane (outside);
}

// The taps' glide, weight, read and lowpass in the lanes; false when a read would need more than
// one wrap of the buffer (never in practice), and then nothing has changed and the plain loop
// must run.
template <typename V>
bool processTapLanes (TapLanes& taps) noexcept
{
    static_assert (V::width == TapLanes::numTaps);
    const auto shortest = V::broadcastFloat (shortestTapDelay);
    const auto longest = V::broadcastFloat ((float) (taps.length - 4));
    const auto zero = V::broadcastFloat (0.0f), one = V::broadcastFloat (1.0f);

    // target = beats * timeScale * samplesPerBeat, held within [8, length - 4].
    auto target = V::multiply (V::multiply (V::load (taps.beats), V::broadcastFloat (taps.timeScale)),
                               V::broadcastFloat (taps.samplesPerBeat));
    target = V::select (V::isLess (target, shortest), shortest, V::minLikeStd (target, longest));

    // Every tap glides, heard or not; an unset time (below 0) jumps to the target.
    const auto time = V::load (taps.time);
    const auto glided = V::add (time, V::multiply (V::subtract (target, time), V::broadcastFloat (taps.timeCoefficient)));
    const auto newTime = V::select (V::isLess (time, zero), target, glided);

    // weight = clamp (5 * (density - 0.135 * j), 0, 1); a tap sounds unless weight <= 0.
    auto weight =
        V::multiply (V::broadcastFloat (5.0f),
                     V::subtract (V::broadcastFloat (taps.density), V::multiply (V::broadcastFloat (0.135f), V::laneIndices())));
    weight = V::select (V::isLess (weight, zero), zero, V::select (V::isLess (one, weight), one, weight));
    const auto active = V::isGreaterOrUnordered (weight, zero);

    typename V::Ints index[4];
    typename V::Floats f;
    if (! tapReadPoints<V> (taps, newTime, index, f))
        return false;
    V::store (taps.time, newTime);

    const auto v =
        cubicInterpolate<V> (V::gatherWhere (active, taps.buffer, index[0]), V::gatherWhere (active, taps.buffer, index[1]),
                             V::gatherWhere (active, taps.buffer, index[2]), V::gatherWhere (active, taps.buffer, index[3]), f);

    // The lowpass moves only for taps that sound.
    const auto state = V::load (taps.lowpassState);
    const auto filtered = V::add (state, V::multiply (V::subtract (v, state), V::load (taps.lowpassCoefficient)));
    const auto newState = V::select (active, filtered, state);
    V::store (taps.lowpassState, newState);

    V::store (taps.read, v);
    V::store (taps.level, V::multiply (V::multiply (newState, V::load (taps.gain)), weight));
    V::storeMask (taps.active, active);
    return true;
}
} // namespace dsp::simd
