// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The cubic reads of the shimmer's four grains from both sides' input buffers (power-of-two
// rings) for one sample, lane by lane: the left side's grains, then the right side's. Written once
// over a SIMD vocabulary: the plain instance (width 1) is the reference and runs at the baseline,
// the AVX2 one reads both sides' eight at a time. Lane by lane the same operations in the same
// order: the same bits.

#include "simd/Interpolation.h"

namespace dsp::kernels
{
struct GrainReads
{
    static constexpr int numGrains = 4;
    static constexpr int numLanes = 2 * numGrains; // the left side's grains, then the right side's

    const float* buffer[2]; // the sides' rings, of one length
    int mask;               // that length less one
    int numSides;           // 1: only the left side's lanes are read (mono)
    float writePosition[2]; // each side's write index
    float delay[numGrains]; // how far behind it each grain reads, on either side
};

// A vector of lanes from firstLane on: its read positions, and its points at index, each lane in
// its side's ring. A vector of both sides holds the left side's grains in its low half.
template <typename V>
typename V::Floats grainPositions (const GrainReads& in, int firstLane) noexcept
{
    if constexpr (V::width == GrainReads::numLanes)
        return V::subtract (V::halves (in.writePosition[0], in.writePosition[1]), V::fourTwice (in.delay));
    else
        return V::subtract (V::broadcastFloat (in.writePosition[firstLane / GrainReads::numGrains]),
                            V::load (in.delay + firstLane % GrainReads::numGrains));
}

template <typename V>
typename V::Floats gatherGrainPoints (const GrainReads& in, int firstLane, typename V::Ints index) noexcept
{
    if constexpr (V::width == GrainReads::numLanes)
        return V::gatherHalves (in.buffer[0], in.buffer[1], index);
    else
        return V::gather (in.buffer[firstLane / GrainReads::numGrains], index);
}

// reads[lane] = the lane's cubic read.
template <typename V>
void readGrains (const GrainReads& in, float* reads) noexcept
{
    constexpr int width = V::width;
    static_assert (width <= GrainReads::numGrains ? GrainReads::numGrains % width == 0 : width == GrainReads::numLanes);
    // A vector of both sides reads whole; narrower ones read the sides that sound.
    const int numLanesToRead = width == GrainReads::numLanes ? width : in.numSides * GrainReads::numGrains;
    const auto mask = V::broadcastInt (in.mask);
    for (int lane = 0; lane < numLanesToRead; lane += width)
    {
        const auto position = grainPositions<V> (in, lane);
        const auto floored = simd::floorOf<V> (position);
        const auto i0 = V::truncate (floored);
        auto point = [&] (int k) { return gatherGrainPoints<V> (in, lane, V::bitAnd (V::add (i0, V::broadcastInt (k)), mask)); };
        V::store (reads + lane,
                  simd::cubicInterpolate<V> (point (-1), point (0), point (1), point (2), V::subtract (position, floored)));
    }
}
} // namespace dsp::kernels
