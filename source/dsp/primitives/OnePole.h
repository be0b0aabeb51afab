// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The one-pole filter the stages use for lowpasses and glides.

namespace dsp
{
// s += (x - s) * c: a lowpass or a glide, depending on how the coefficient was made.
struct OnePole
{
    float coef = 0.5f;
    float state = 0.0f;

    float process (float x) noexcept
    {
        state = state + (x - state) * coef;
        return state;
    }
};
} // namespace dsp
