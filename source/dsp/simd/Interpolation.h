// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The floor and the four-point cubic read's arithmetic, written once over a SIMD vocabulary
// (SimdPlain.h and the levels'): the plain code and every vector level run these same operations
// in this order, so they give the same bits.

namespace dsp::simd
{
// floor for positions well inside the int range: truncate, then step down where that went up.
// (std::floor's result for every position the chain reads at; they are never -0 or NaN.)
template <typename V>
typename V::Floats floorOf (typename V::Floats position) noexcept
{
    const auto truncated = V::toFloats (V::truncate (position));
    return V::select (V::isGreater (truncated, position), V::subtract (truncated, V::broadcastFloat (1.0f)), truncated);
}

// y0 + f * (c1 + f * (c2 + f * c3)) between y0 and y1 at fraction f.
template <typename V>
typename V::Floats cubicInterpolate (typename V::Floats ym1, typename V::Floats y0, typename V::Floats y1, typename V::Floats y2,
                                     typename V::Floats f) noexcept
{
    const auto half = V::broadcastFloat (0.5f);
    const auto c1 = V::multiply (half, V::subtract (y1, ym1));
    const auto c2 = V::subtract (
        V::add (V::subtract (ym1, V::multiply (V::broadcastFloat (2.5f), y0)), V::multiply (V::broadcastFloat (2.0f), y1)),
        V::multiply (half, y2));
    const auto c3 = V::add (V::multiply (V::broadcastFloat (1.5f), V::subtract (y0, y1)),
                            V::multiply (half, V::subtract (y2, ym1)));
    return V::add (y0, V::multiply (f, V::add (c1, V::multiply (f, V::add (c2, V::multiply (f, c3))))));
}
} // namespace dsp::simd
