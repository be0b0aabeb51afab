// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The four knobs that play the effect, and a value for each: one list for the chain, the block
// driver, the presets and the tools (the plug-in's parameters give the knobs their IDs, names and
// defaults).

#include <array>
#include <cstddef>

namespace dsp
{
enum class Knob
{
    space,
    shimmer,
    grain,
    wash
};

inline constexpr std::size_t numKnobs = 4;
inline constexpr std::array<Knob, numKnobs> allKnobs { Knob::space, Knob::shimmer, Knob::grain, Knob::wash };

// One value per knob, in the knobs' order: { space, shimmer, grain, wash }.
template <typename T>
struct KnobArray
{
    std::array<T, numKnobs> values {};

    constexpr T& operator[] (Knob knob) noexcept { return values[(std::size_t) knob]; }
    constexpr const T& operator[] (Knob knob) const noexcept { return values[(std::size_t) knob]; }

    friend bool operator== (const KnobArray& a, const KnobArray& b) noexcept { return a.values == b.values; }
    friend bool operator!= (const KnobArray& a, const KnobArray& b) noexcept { return ! (a == b); }
};
} // namespace dsp
