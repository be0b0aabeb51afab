// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The cubic reads of the shimmer's four grains from both sides' input buffers (power-of-two
// rings) for a run of samples, lane by lane: for each sample the left side's grains, then the right
// side's. Written once over a SIMD vocabulary: the plain instance (width 1) is the reference and
// runs at the baseline, the AVX2 one reads both sides' eight at a time. Lane by lane the same
// operations in the same order: the same bits.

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
    int writeIndex[2];      // each side's write index at the run's first sample
    int numSamples;
    const float* delay; // how far behind its side's write index each grain reads: [sample * numGrains + grain]
};

// A vector of lanes from firstLane on: its read positions at sample `sample` of the run, and its
// points at index, each lane in its side's ring. A vector of both sides holds the left side's
// grains in its low half.
template <typename V>
typename V::Floats grainPositions (const GrainReads& in, int sample, int firstLane) noexcept
{
    const float* delay = in.delay + sample * GrainReads::numGrains;
    auto writePosition = [&] (int side) { return (float) ((in.writeIndex[side] + sample) & in.mask); };
    if constexpr (V::width == GrainReads::numLanes)
        return V::subtract (V::halves (writePosition (0), writePosition (1)), V::fourTwice (delay));
    else
        return V::subtract (V::broadcastFloat (writePosition (firstLane / GrainReads::numGrains)),
                            V::load (delay + firstLane % GrainReads::numGrains));
}

template <typename V>
typename V::Floats gatherGrainPoints (const GrainReads& in, int firstLane, typename V::Ints index) noexcept
{
    if constexpr (V::width == GrainReads::numLanes)
        return V::gatherHalves (in.buffer[0], in.buffer[1], index);
    else
        return V::gather (in.buffer[firstLane / GrainReads::numGrains], index);
}

// reads[sample * numLanes + lane] = the lane's cubic read at that sample of the run. The caller
// has written the run's input into the rings, and sees that no read reaches a slot the run has
// overwritten.
template <typename V>
void readGrains (const GrainReads& in, float* reads) noexcept
{
    constexpr int width = V::width;
    static_assert (width <= GrainReads::numGrains ? GrainReads::numGrains % width == 0 : width == GrainReads::numLanes);
    // A vector of both sides reads whole; narrower ones read the sides that sound.
    const int numLanesToRead = width == GrainReads::numLanes ? width : in.numSides * GrainReads::numGrains;
    const auto mask = V::broadcastInt (in.mask);
    for (int sample = 0; sample < in.numSamples; ++sample)
    {
        for (int lane = 0; lane < numLanesToRead; lane += width)
        {
            const auto position = grainPositions<V> (in, sample, lane);
            const auto floored = simd::floorOf<V> (position);
            const auto i0 = V::truncate (floored);
            auto point = [&] (int k) {
                return gatherGrainPoints<V> (in, lane, V::bitAnd (V::add (i0, V::broadcastInt (k)), mask));
            };
            V::store (reads + sample * GrainReads::numLanes + lane,
                      simd::cubicInterpolate<V> (point (-1), point (0), point (1), point (2), V::subtract (position, floored)));
        }
    }
}
} // namespace dsp::kernels
