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

    const float* buffer[2];                     // the sides' rings, of one length
    int mask;                                   // that length less one
    int numSides;                               // 1: only the left side's lanes are read (mono)
    alignas (32) float writePosition[numLanes]; // the lane's side's write index
    alignas (32) float delay[numLanes];         // how far behind it the lane's grain reads
};

// The points at index of a vector of lanes starting at firstLane, each from its side's ring.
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
        const auto position = V::subtract (V::load (in.writePosition + lane), V::load (in.delay + lane));
        const auto floored = simd::floorOf<V> (position);
        const auto i0 = V::truncate (floored);
        auto point = [&] (int k) { return gatherGrainPoints<V> (in, lane, V::bitAnd (V::add (i0, V::broadcastInt (k)), mask)); };
        V::store (reads + lane,
                  simd::cubicInterpolate<V> (point (-1), point (0), point (1), point (2), V::subtract (position, floored)));
    }
}
} // namespace dsp::kernels
