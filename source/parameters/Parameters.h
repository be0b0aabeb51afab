// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The four knobs, once for everything that names them: the processor, the editor, the tools and
// the tests.

#include "dsp/contract/Knobs.h"

#include <array>
#include <cstddef>

namespace vellomire
{
// The knobs as the chain knows them, and a value per knob.
using dsp::Knob;
using dsp::KnobArray;

struct KnobDefinition
{
    Knob knob;
    const char* id;     // what hosts and saved projects know the knob by
    const char* name;   // what the user sees
    float defaultValue; // percent
};

// In the order hosts list them. The Shimmer knob's ID is "FILTER": every saved project and host
// automation lane already knows it by that ID, so it stays.
inline constexpr std::array<KnobDefinition, dsp::numKnobs> knobs { {
    { Knob::space, "SPACE", "Space", 65.0f },
    { Knob::shimmer, "FILTER", "Shimmer", 35.0f },
    { Knob::grain, "GRAIN", "Grain", 25.0f },
    { Knob::wash, "WASH", "Wash", 55.0f },
} };

inline constexpr std::array<const char*, dsp::numKnobs> knobIds { knobs[0].id, knobs[1].id, knobs[2].id, knobs[3].id };

constexpr const KnobDefinition& definitionOf (Knob knob) noexcept { return knobs[(std::size_t) knob]; }
constexpr const char* idOf (Knob knob) noexcept { return definitionOf (knob).id; }
} // namespace vellomire
