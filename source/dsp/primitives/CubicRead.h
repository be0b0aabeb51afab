// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Four-point cubic reads of power-of-two circular buffers: the plain (width-1) instance of the SIMD layer's
// floor and interpolation (simd/Interpolation.h), so plain and vector reads give the same bits.

#include "simd/Interpolation.h"
#include "simd/SimdPlain.h"

namespace dsp
{
// Cubic read of a circular buffer whose length is a power of two.
inline float cubicReadMasked (const float* buffer, int mask, float position) noexcept
{
    using V = simd::plain::Simd;
    const float floored = simd::floorOf<V> (position);
    const int i0 = (int) floored;
    const float f = position - floored;
    return simd::cubicInterpolate<V> (buffer[(i0 - 1) & mask], buffer[i0 & mask], buffer[(i0 + 1) & mask],
                                      buffer[(i0 + 2) & mask], f);
}
} // namespace dsp
