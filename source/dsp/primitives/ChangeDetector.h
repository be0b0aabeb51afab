// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Work that depends only on knob values is skipped while the knobs stand still: the result would
// be the same to the bit.

#include <cstdint>
#include <cstring>

namespace dsp
{
// Equal to the bit: for caching results by their inputs (-0 and +0, or two NaNs, can differ).
inline bool haveSameBits (float a, float b) noexcept
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

// Remembers the inputs a computation was last made for, so work that depends only on knob values
// is skipped while the knobs stand still (the result would be the same to the bit).
class ChangeDetector
{
public:
    // True the first time and whenever a or b differs from the last call's.
    bool changed (float a, float b = 0.0f) noexcept
    {
        if (valid && haveSameBits (a, lastA) && haveSameBits (b, lastB))
            return false;
        valid = true;
        lastA = a;
        lastB = b;
        return true;
    }

    void forget() noexcept { valid = false; }

private:
    bool valid = false;
    float lastA = 0.0f, lastB = 0.0f;
};
} // namespace dsp
