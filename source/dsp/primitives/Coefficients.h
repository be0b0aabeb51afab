// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Coefficients and levels the stages derive from times, frequencies and gains, in single
// precision and in the exact order of operations the sound depends on (the build never contracts
// multiply-adds, so these round the same way on every machine).

#include "kernels/ScalarMath.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
inline constexpr float twoPi = 6.2831855f;
inline constexpr float pi = 3.1415927f;

// One-pole lowpass coefficient for cutoff fc, the cutoff held below 0.45 * fs.
inline float onePoleLowpassCoefficient (double sampleRate, float cutoffHz) noexcept
{
    const auto fs = (float) sampleRate;
    return 1.0f - std::exp (-twoPi * std::min (0.45f * fs, cutoffHz) / fs);
}

// One-pole glide coefficient for a time constant of tau seconds.
inline float glideCoefficient (double sampleRate, float tauSeconds) noexcept
{
    return 1.0f - std::exp (-1.0f / (tauSeconds * (float) sampleRate));
}

// Per-sample decay factor of an envelope with a time constant of tau seconds.
inline float decayFactor (double sampleRate, float tauSeconds) noexcept
{
    return std::exp (-1.0f / (tauSeconds * (float) sampleRate));
}

// A level in decibels, never below -160 dB (silence included), from the level and its log10
// (worked out beforehand, e.g. for a whole run at once).
inline float decibelsAboveFloor (float gain, float log10OfGain) noexcept
{
    return gain > 0.0f ? std::max (20.0f * log10OfGain, -160.0f) : -160.0f;
}

inline float decibelsAboveFloor (float gain) noexcept
{
    return gain > 0.0f ? decibelsAboveFloor (gain, vmath::log10 (gain)) : -160.0f;
}
} // namespace dsp
