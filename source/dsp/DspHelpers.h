#pragma once

// Small per-sample building blocks shared by the stages. Everything here is single precision and
// written out in the exact order of operations the sound depends on: the build never contracts
// multiply-adds, so these expressions round the same way on every machine.

#include "simd/Interpolation.h"
#include "simd/SimdPlain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dsp
{
inline constexpr float twoPi = 6.2831855f;
inline constexpr float pi = 3.1415927f;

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
    return gain > 0.0f ? decibelsAboveFloor (gain, std::log10 (gain)) : -160.0f;
}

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

// Linear up to the knee, then a tanh curve that never exceeds knee + width in magnitude.
inline float softSaturate (float v, float knee, float width) noexcept
{
    const float a = std::abs (v);
    if (a <= knee)
        return v;
    const float shaped = knee + width * std::tanh ((a - knee) / width);
    return v < 0.0f ? -shaped : shaped;
}

// Cubic read of a circular buffer whose length is a power of two.
inline float cubicReadMasked (const float* buffer, int mask, float position) noexcept
{
    using V = simd::plain::Simd;
    const float floored = simd::floorOf<V> (position);
    const int i0 = (int) floored;
    const float f = position - floored;
    return simd::cubicInterpolate<V> (buffer[(i0 - 1) & mask], buffer[i0 & mask], buffer[(i0 + 1) & mask],
                                      buffer[(i0 + 2) & mask], f);
}

// Index modulo a length that is not a power of two, always in 0 .. length-1.
inline int wrapIndex (int index, int length) noexcept
{
    if (index >= 0 && index < length)
        return index; // nearly always: no division
    const int r = index % length;
    return r < 0 ? r + length : r;
}

// Cubic read of a circular buffer of any length.
inline float cubicReadWrapped (const float* buffer, int length, float position) noexcept
{
    using V = simd::plain::Simd;
    const float floored = simd::floorOf<V> (position);
    const int i0 = (int) floored;
    const float f = position - floored;
    return simd::cubicInterpolate<V> (buffer[wrapIndex (i0 - 1, length)], buffer[wrapIndex (i0, length)],
                             buffer[wrapIndex (i0 + 1, length)], buffer[wrapIndex (i0 + 2, length)], f);
}
} // namespace dsp
