// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The tape's two sides, a lane each, over a run of samples, in two passes around its saturators
// (whose tanh the stage takes for the whole run at once): first the modulated delay, the head bump
// and the split into the two bands' saturator arguments; then the bands back at unity and summed,
// the linked leveller, the DC blocker and the closing lowpass. Written once over a SIMD vocabulary:
// the plain instance (width 1) is the reference, the SSE2 one runs both sides in one vector (the
// lanes past the live sides carry zeros); two sides fill no wider vector, so the wider levels run
// the SSE2 one. Lane by lane the same operations in the same order: the same bits.

#include "KernelLanes.h"
#include "simd/Interpolation.h"

#include <cstring>
#include <type_traits>

namespace dsp::kernels
{
struct TapeSides
{
    static constexpr int numSides = 2;
    static constexpr int numLanes = 4; // room for the vector the sides run in

    float* rings[numSides]; // the delays' power-of-two rings, of one length
    int mask;               // that length less one
    int numLiveSides;       // 1: only the left side runs (mono), the right one stands still

    // The run's signals, the live sides side by side: sample i of side c at [i * numLiveSides + c].
    const float* input;   // what enters the delay
    const float* lfoSine; // the sines of the four wow and flutter LFOs, LFO k at [(4 * i + k) * numLiveSides + c]
    const float* drift;   // the slow random drift
    float* lowBand;       // the first pass's saturator arguments; the second pass reads their tanh there
    float* highBand;      // likewise, and the second pass leaves the bands' sum there
    float* output;

    // The sound's constants (the stage sets them).
    float lfoDepth[4];                   // each LFO's delay swing, in seconds at full WASH
    float sampleRate;                    // as a float
    float wash;                          // 0..1
    float longestDelay;                  // in samples
    float bumpG, bumpK, bumpH, bumpGain; // the head bump's band-pass (as Svf.h has it) and its share
    float crossoverCoefficient;
    float lowDrive, highDrive, lowBend;
    float levellerAttack, levellerRelease, levellerDepth, levellerMakeup;
    float blockerCoefficient;
    float lowpassCoefficient;

    // Each side's state, lane by lane; the lanes past the sides hold zeros. The leveller is linked:
    // one envelope for both sides.
    alignas (16) int writeIndex[numLanes] {};
    alignas (16) float bumpState1[numLanes] {};
    alignas (16) float bumpState2[numLanes] {};
    alignas (16) float crossoverState[numLanes] {};
    alignas (16) float blockerInput[numLanes] {};
    alignas (16) float blockerOutput[numLanes] {};
    alignas (16) float lowpassState[numLanes] {};
    float levellerEnvelope = 0.0f;
};

// A vector of the live sides' values at p (p[0] the left side's), zeros in the lanes past them; the
// one-lane instance takes side `side` alone. And back, the live sides only.
template <typename V, int numLive>
typename V::Floats loadSides (const float* p, int side) noexcept
{
    if constexpr (V::width == 1)
        return V::load (p + side);
    else if constexpr (numLive == 2)
        return V::loadPair (p);
    else
        return V::loadFirst (p);
}

template <typename V, int numLive>
void storeSides (float* p, int side, typename V::Floats v) noexcept
{
    if constexpr (V::width == 1)
        V::store (p + side, v);
    else if constexpr (numLive == 2)
        V::storePair (p, v);
    else
        V::storeFirst (p, v);
}

// numLive sides: a vector runs them together, the one-lane instance one after the other (they are
// independent of each other until the leveller).
template <typename V, int numLive>
constexpr int sideGroups = V::width == 1 ? numLive : 1;

// Wow, flutter and drift move the delay; the input is written before the read, so the delay counts
// from this very sample. Then the head bump (a state-variable band-pass at 150 Hz added back), the
// split at 2.5 kHz, and the arguments of the two bands' saturators: the low band bent towards even
// harmonics, the high band driven harder.
template <typename V, int numLive>
void delayAndBandsOfSides (TapeSides& t, int numSamples) noexcept
{
    using F = typename V::Floats;
    using I = typename V::Ints;
    constexpr int width = V::width;
    static_assert (width == 1 || (width >= TapeSides::numSides && width <= TapeSides::numLanes));
    const auto c = [] (float v) { return V::broadcastFloat (v); };

    const F depth[4] { c (t.lfoDepth[0]), c (t.lfoDepth[1]), c (t.lfoDepth[2]), c (t.lfoDepth[3]) };
    const F driftDepth = c (0.0026f);
    const F baseDelay = c (t.sampleRate * 0.008f), wash = c (t.wash), sampleRate = c (t.sampleRate);
    const F shortest = c (4.0f), longest = c (t.longestDelay);
    const F bumpG = c (t.bumpG), bumpGK = c (t.bumpG + t.bumpK), bumpH = c (t.bumpH), bumpK = c (t.bumpK);
    const F bumpGain = c (t.bumpGain), crossover = c (t.crossoverCoefficient);
    const F lowDrive = c (t.lowDrive), highDrive = c (t.highDrive), lowBend = c (t.lowBend);
    constexpr int sidesPerVector = width == 1 ? 1 : numLive;
    for (int side = 0; side < sideGroups<V, numLive>; ++side)
    {
        I writeIndex = V::loadInts (t.writeIndex + side);
        F s1 = V::load (t.bumpState1 + side), s2 = V::load (t.bumpState2 + side);
        F low = V::load (t.crossoverState + side);
        for (int i = 0; i < numSamples; ++i)
        {
            const float* sine = t.lfoSine + 4 * i * numLive;
            F lfo = V::multiply (depth[0], loadSides<V, numLive> (sine, side));
            for (int k = 1; k < 4; ++k)
                lfo = V::add (lfo, V::multiply (depth[k], loadSides<V, numLive> (sine + k * numLive, side)));
            const F modulation = V::add (V::multiply (loadSides<V, numLive> (t.drift + i * numLive, side), driftDepth), lfo);
            F delay = V::add (baseDelay, V::multiply (V::multiply (modulation, wash), sampleRate));
            delay = V::select (V::isLess (delay, shortest), shortest, V::minLikeStd (delay, longest));

            alignas (16) int at[width];
            V::storeInts (at, writeIndex);
            for (int l = 0; l < sidesPerVector; ++l)
                t.rings[side + l][at[l]] = t.input[i * numLive + side + l];
            const F position = V::subtract (V::toFloats (writeIndex), delay);
            const F floored = simd::floorOf<V> (position);
            F points[4];
            readFourInRows<V> (t.rings, numLive, t.mask, side, V::truncate (floored), points);
            const F x = simd::cubicInterpolate<V> (points[0], points[1], points[2], points[3], V::subtract (position, floored));
            writeIndex = V::bitAnd (V::add (writeIndex, 1), t.mask);

            const F hp = V::multiply (V::subtract (V::subtract (x, V::multiply (bumpGK, s1)), s2), bumpH);
            const F bp = V::add (V::multiply (bumpG, hp), s1);
            const F lp = V::add (V::multiply (bumpG, bp), s2);
            s1 = V::add (bp, V::multiply (bumpG, hp));
            s2 = V::add (lp, V::multiply (bumpG, bp));
            const F bumped = V::add (x, V::multiply (V::multiply (bp, bumpK), bumpGain));

            low = V::add (low, V::multiply (V::subtract (bumped, low), crossover));
            const F high = V::subtract (bumped, low);
            const F u = V::multiply (low, lowDrive);
            storeSides<V, numLive> (t.lowBand + i * numLive, side, V::add (u, V::multiply (V::multiply (lowBend, u), u)));
            storeSides<V, numLive> (t.highBand + i * numLive, side, V::multiply (high, highDrive));
        }
        storeLiveLanes<V> (t.writeIndex, side, numLive, writeIndex);
        storeLiveLanes<V> (t.bumpState1, side, numLive, s1);
        storeLiveLanes<V> (t.bumpState2, side, numLive, s2);
        storeLiveLanes<V> (t.crossoverState, side, numLive, low);
    }
}

// After the saturators: each band divided by its drive (which keeps small signals at unity) and the
// two summed, every value of the run on its own, so whole vectors of them; then sample by sample
// the leveller, riding both sides on the mean of their magnitudes (attack and release, no hold),
// and each side's DC blocker and lowpass.
template <typename V, int numLive>
void levelAndFiltersOfSides (TapeSides& t, int numSamples) noexcept
{
    using F = typename V::Floats;
    constexpr int width = V::width;
    constexpr int numGroups = sideGroups<V, numLive>;
    const auto c = [] (float v) { return V::broadcastFloat (v); };

    const F lowDrive = c (t.lowDrive), highDrive = c (t.highDrive);
    const auto sumOfBands = [&] (F high, F low) { return V::add (V::divide (high, highDrive), V::divide (low, lowDrive)); };
    const int count = numSamples * numLive;
    int j = 0;
    for (; j + width <= count; j += width)
        V::store (t.highBand + j, sumOfBands (V::load (t.highBand + j), V::load (t.lowBand + j)));
    if (j < count)
    {
        float high[width] {}, low[width] {};
        std::memcpy (high, t.highBand + j, sizeof (float) * (size_t) (count - j));
        std::memcpy (low, t.lowBand + j, sizeof (float) * (size_t) (count - j));
        V::store (high, sumOfBands (V::load (high), V::load (low)));
        std::memcpy (t.highBand + j, high, sizeof (float) * (size_t) (count - j));
    }

    const F blocker = c (t.blockerCoefficient), lowpass = c (t.lowpassCoefficient);
    const float attack = t.levellerAttack, release = t.levellerRelease;
    const float attackShare = 1.0f - attack, releaseShare = 1.0f - release;
    F blockerInput[numGroups], blockerOutput[numGroups], lowpassState[numGroups];
    for (int g = 0; g < numGroups; ++g)
    {
        blockerInput[g] = V::load (t.blockerInput + g);
        blockerOutput[g] = V::load (t.blockerOutput + g);
        lowpassState[g] = V::load (t.lowpassState + g);
    }
    float envelope = t.levellerEnvelope;

    for (int i = 0; i < numSamples; ++i)
    {
        F sum[numGroups];
        alignas (16) float magnitudes[TapeSides::numLanes];
        for (int g = 0; g < numGroups; ++g)
        {
            sum[g] = loadSides<V, numLive> (t.highBand + i * numLive, g);
            V::store (magnitudes + g, V::magnitude (sum[g]));
        }

        const float level = numLive == 2 ? (magnitudes[0] + magnitudes[1]) * 0.5f : magnitudes[0];
        const float rising = attack * envelope + attackShare * level;
        const float falling = release * envelope + releaseShare * level;
        envelope = level > envelope ? rising : falling;
        const F gain = c (t.levellerMakeup / (envelope * t.levellerDepth + 1.0f));

        for (int g = 0; g < numGroups; ++g)
        {
            const F x = V::multiply (sum[g], gain);
            blockerOutput[g] = V::add (V::subtract (x, blockerInput[g]), V::multiply (blocker, blockerOutput[g]));
            blockerInput[g] = x;
            lowpassState[g] = V::add (lowpassState[g], V::multiply (V::subtract (blockerOutput[g], lowpassState[g]), lowpass));
            storeSides<V, numLive> (t.output + i * numLive, g, lowpassState[g]);
        }
    }

    for (int g = 0; g < numGroups; ++g)
    {
        storeLiveLanes<V> (t.blockerInput, g, numLive, blockerInput[g]);
        storeLiveLanes<V> (t.blockerOutput, g, numLive, blockerOutput[g]);
        storeLiveLanes<V> (t.lowpassState, g, numLive, lowpassState[g]);
    }
    t.levellerEnvelope = envelope;
}

// Runs pass (the number of live sides as a constant): both sides, or the left alone (mono).
template <typename Pass>
void withLiveSides (int numLiveSides, Pass pass) noexcept
{
    if (numLiveSides == 2)
        pass (std::integral_constant<int, 2> {});
    else
        pass (std::integral_constant<int, 1> {});
}

template <typename V>
void tapeDelayAndBands (TapeSides& t, int numSamples) noexcept
{
    withLiveSides (t.numLiveSides, [&] (auto live) { delayAndBandsOfSides<V, decltype (live)::value> (t, numSamples); });
}

template <typename V>
void tapeLevelAndFilters (TapeSides& t, int numSamples) noexcept
{
    withLiveSides (t.numLiveSides, [&] (auto live) { levelAndFiltersOfSides<V, decltype (live)::value> (t, numSamples); });
}
} // namespace dsp::kernels
