// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Integer helpers for table and ring lengths.

#include <cmath>
#include <cstdint>

namespace dsp
{
// Nearest integer, halves away from zero (table lengths, grain lengths).
inline int roundHalfAway (double v) noexcept { return (int) std::lround (v); }
inline int roundHalfAway (float v) noexcept { return (int) std::lround (v); }

// Smallest power of two strictly greater than v (v >= 0), by smearing the bits of v.
inline int powerOfTwoAbove (int v) noexcept
{
    auto x = (std::uint32_t) v;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return (int) (x + 1);
}

// Smallest power of two not below v (v >= 1).
inline int powerOfTwoAtLeast (int v) noexcept { return powerOfTwoAbove (v - 1); }
} // namespace dsp
