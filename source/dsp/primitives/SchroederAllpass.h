// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The diffusers' building block.

#include "RingBuffer.h"

namespace dsp
{
// Schroeder allpass on a delay of fixed length: flat in magnitude, it smears the phase. The
// delay's output b comes back as b + g * v, where v = x - g * b is what goes in.
class SchroederAllpass
{
public:
    void allocate (int length) { delay.allocate (length); }

    float process (float x, float gain) noexcept
    {
        const float b = delay.oldest();
        const float v = x - gain * b;
        delay.write (v);
        delay.advanceWrapped();
        return b + gain * v;
    }

    int getLength() const noexcept { return delay.getLength(); }

private:
    RingBuffer delay;
};
} // namespace dsp
