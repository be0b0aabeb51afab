// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Svf.h"

#include "Coefficients.h"
#include "kernels/ScalarMath.h"

namespace dsp
{
void Svf::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void Svf::setCutoff (float cutoffHz, float newK) noexcept
{
    const auto fs = (float) sampleRate;
    // Limiting the cutoff to 0.475 * fs keeps tan's argument below pi / 2, where g would blow up;
    // at 48 kHz, a 30 kHz request becomes 22.8 kHz.
    setCoefficients (vmath::tan (pi * std::min (cutoffHz, 0.475f * fs) / fs), newK);
}

void Svf::setCoefficients (float newG, float newK) noexcept
{
    g = newG;
    k = newK;
    // h = 1 / (1 + g * (g + k)) is the highpass solve's divisor, computed once here so that
    // process only multiplies.
    h = 1.0f / (g * g + (k * g + 1.0f));
}
} // namespace dsp
