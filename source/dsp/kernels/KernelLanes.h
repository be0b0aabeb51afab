// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What the kernels that run a lane per ring share: the four points of each lane's cubic read and
// the stores of the lanes that are live. Written over a SIMD vocabulary, for the kernels' files.

#include <type_traits>

namespace dsp::kernels
{
// Each lane's four points around its read, from start - 1 on in its own ring: lane k of a vector
// that starts at lane firstRing reads rings[firstRing + k], for the numRings rings (at most four);
// power-of-two rings of one length, mask that length less one. The one-lane instance, the
// reference, reads them one by one, each masked into the ring on its own. A vector takes each
// ring's four as a row where they lie side by side (a copy where the read wraps round the ring's
// end) and transposes the rows; lanes past the rings get zeros.
template <typename V>
void readFourInRows (const float* const* rings, int numRings, int mask, int firstRing, typename V::Ints start,
                     typename V::Floats (&points)[4]) noexcept
{
    if constexpr (V::width == 1)
    {
        const float* ring = rings[firstRing];
        for (int k = 0; k < 4; ++k)
            points[k] = ring[(start - 1 + k) & mask];
    }
    else
    {
        static_assert (V::width >= 4, "a row per lane of the first four");
        static constexpr float zeros[4] {};
        alignas (64) int first[V::width];
        V::storeInts (first, start);
        float wrapped[4][4];
        const float* rows[4] { zeros, zeros, zeros, zeros };
        for (int r = 0; r < numRings; ++r)
        {
            const float* ring = rings[r];
            const int from = (first[r] - 1) & mask;
            rows[r] = ring + from;
            if (from > mask - 3)
            {
                for (int k = 0; k < 4; ++k)
                    wrapped[r][k] = ring[(from + k) & mask];
                rows[r] = wrapped[r];
            }
        }
        V::transposeFour (rows, points);
    }
}

// The lanes below numLive of a vector starting at lane `first`, into to[first...].
template <typename V, typename T, typename Vector>
void storeLiveLanes (T* to, int first, int numLive, Vector v) noexcept
{
    alignas (64) T values[V::width];
    if constexpr (std::is_same_v<T, int>)
        V::storeInts (values, v);
    else
        V::store (values, v);
    for (int lane = 0; lane < V::width && first + lane < numLive; ++lane)
        to[first + lane] = values[lane];
}
} // namespace dsp::kernels
