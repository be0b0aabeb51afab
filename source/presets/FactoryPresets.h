// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The factory presets: named starting points for the four knobs, each with a line saying what it
// is for. The preset files of every format are generated from this one table at build time, and
// the renderer takes them by name, so a preset sounds the same wherever it is picked.
//
// Plain C++ with no framework types: the preset generator is a host program and links this
// without the plug-in's own code.

#include "Parameters.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace presets
{
struct FactoryPreset
{
    const char* name;
    const char* description;
    // Knob positions in percent, on the parameters' 0.1 grid.
    vellomire::KnobArray<float> knobs;
};

inline constexpr std::array<FactoryPreset, 12> factoryPresets { {
    { "Vocal plate", "A short, clean plate that sits just behind a voice", { 30.0f, 6.0f, 10.0f, 32.0f } },
    { "Small room", "A tight, almost dry room for drums and plucked parts", { 8.0f, 0.0f, 0.0f, 22.0f } },
    { "Mix-bus glue", "A faint, dry-leaning ambience that binds a mix together", { 18.0f, 0.0f, 5.0f, 10.0f } },
    { "Piano halo", "A warm medium hall with a soft fifth above the notes", { 55.0f, 22.0f, 20.0f, 45.0f } },
    { "Wide guitar ambience", "A wide, tape-coloured space for clean guitars", { 62.0f, 28.0f, 30.0f, 80.0f } },
    { "Octave bloom", "Notes bloom into an octave above as they fade", { 80.0f, 55.0f, 45.0f, 42.0f } },
    { "Frozen cathedral", "A vast, bright hall whose shimmer hangs in the air", { 95.0f, 72.0f, 20.0f, 60.0f } },
    { "Shimmer pad",
      "The longest tail there is: every note rises into a bright, octave-stacked pad",
      { 100.0f, 100.0f, 20.0f, 85.0f } },
    { "Gated shimmer", "Shimmer pulsing in eighth notes with the host's tempo while it plays", { 70.0f, 75.0f, 66.0f, 50.0f } },
    { "Sixteenth stutter", "Short grains and a sixteenth-note gate for stuttering textures", { 50.0f, 65.0f, 100.0f, 35.0f } },
    { "Granular drift", "A grainy, wavering cloud that drifts behind the source", { 60.0f, 40.0f, 65.0f, 70.0f } },
    { "Dark tape wash", "A long, dark reverb smeared through worn tape", { 78.0f, 12.0f, 15.0f, 96.0f } },
} };

// The preset of that name, ignoring case; nullptr when there is none.
const FactoryPreset* findFactoryPreset (std::string_view name);

// Up to maxCount of the candidate names nearest to a mistyped one, nearest first (equally near
// ones in the candidates' order).
std::vector<std::string> closestNames (std::string_view name, const std::vector<std::string>& candidates, size_t maxCount);
} // namespace presets
