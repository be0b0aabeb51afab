// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The first-order DC blocker of the grains, the combs and the tape.

namespace dsp
{
// Removes DC below about 12 Hz.
struct DcBlocker
{
    float R = 0.999f;
    float x1 = 0.0f;
    float y1 = 0.0f;

    static float coefficientFor (double sampleRate) noexcept { return 1.0f - 75.398224f / (float) sampleRate; }

    void prepare (double sampleRate) noexcept
    {
        R = coefficientFor (sampleRate);
        x1 = y1 = 0.0f;
    }

    float process (float x) noexcept
    {
        const float y = x - x1 + R * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};
} // namespace dsp
