// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Where the shimmer's four grains read one sample from both sides' input buffers (power-of-two
// rings), and those cubic reads over a SIMD vocabulary of eight lanes: the left side's reads in
// the low four lanes, the right side's in the high four. The same bits as RingBuffer's
// cubicReadMasked for each grain and side (the plain code in Shimmer.cpp).

#include "simd/Interpolation.h"

namespace dsp::kernels
{
struct GrainReads
{
    static constexpr int numGrains = 4;

    const float* left;
    const float* right;
    int mask;
    int writeLeft, writeRight;
    float delay[numGrains];
};

template <typename V>
void readGrains (const GrainReads& in, float* readsLeft, float* readsRight) noexcept
{
    static_assert (V::width == 2 * GrainReads::numGrains);
    const auto position = V::subtract (V::halves ((float) in.writeLeft, (float) in.writeRight), V::fourTwice (in.delay));
    const auto floored = simd::floorOf<V> (position);
    const auto i0 = V::truncate (floored);
    const auto mask = V::broadcastInt (in.mask);
    auto point = [&] (int k) { return V::gatherHalves (in.left, in.right, V::bitAnd (V::add (i0, V::broadcastInt (k)), mask)); };

    const auto read = simd::cubicInterpolate<V> (point (-1), point (0), point (1), point (2), V::subtract (position, floored));
    V::storeHalves (readsLeft, readsRight, read);
}
} // namespace dsp::kernels
