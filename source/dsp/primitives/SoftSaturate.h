// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The soft saturator of the feedback paths.

#include "kernels/ScalarMath.h"

#include <cmath>

namespace dsp
{
// Linear up to the knee, then a tanh curve that never exceeds knee + width in magnitude.
inline float softSaturate (float v, float knee, float width) noexcept
{
    const float a = std::abs (v);
    if (a <= knee)
        return v;
    const float shaped = knee + width * vmath::tanh ((a - knee) / width);
    return v < 0.0f ? -shaped : shaped;
}
} // namespace dsp
