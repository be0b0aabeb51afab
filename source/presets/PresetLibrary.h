// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Every preset a user can pick: the factory presets, in the table's order, then the user's own,
// by name. The user's own are .vstpreset files in the folder where VST3 hosts look for this
// plug-in's presets and the factory presets are installed (~/.vst3/presets/Kubro/VELLOMIRE/), so
// one store serves every format: a preset saved from the CLAP, the LV2 or the Standalone shows up
// in a VST3 host's browser, and one a VST3 host saved shows up in every format's menu.

#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

namespace presets
{
// Knob values in percent, in the order of vellomire::knobs.
using KnobValues = vellomire::KnobArray<float>;

juce::File userPresetFolder();

struct Preset
{
    juce::String name;
    KnobValues values;
    juce::File file; // the user's own preset's file; none for a factory preset

    bool isFactory() const { return file == juce::File(); }
};

// A file in the folder that is not a preset of this plug-in, and why.
struct SkippedFile
{
    juce::String fileName;
    juce::String reason;
};

// Whether two sets of values are the same place of the knobs, on their 0.1 % grid, however each
// value was rounded on its way there.
bool sameKnobs (const KnobValues& a, const KnobValues& b) noexcept;

// A preset file's knob values; nothing, with the reason in `problem`, for a file that is damaged,
// empty, too large or not this plug-in's.
std::optional<KnobValues> readPresetValues (const juce::File& file, juce::String& problem);
// The same for a preset file's bytes.
std::optional<KnobValues> presetValuesIn (const juce::MemoryBlock& file, juce::String& problem);

class PresetLibrary
{
public:
    // What the folder holds now; a folder that does not exist holds no presets of the user's.
    static PresetLibrary scan (const juce::File& folder);

    const juce::File& getFolder() const noexcept { return folder; }
    const std::vector<Preset>& getPresets() const noexcept { return presets; }
    const std::vector<SkippedFile>& getSkipped() const noexcept { return skipped; }

    // Indices into getPresets(), -1 for none. Names match in any case, factory presets first.
    int findByName (const juce::String& name) const;
    // The first preset whose four values are these, on the knobs' 0.1 % grid.
    int findMatching (const KnobValues& values) const;

    // Why a name cannot be given to a preset of the user's, empty when it can. A factory
    // preset's name, in any case, is taken; so is an existing preset's of the user's unless
    // replacing it is allowed (`replacing`).
    juce::String problemWithName (const juce::String& name, const Preset* replacing = nullptr) const;

    // The preset file for the processor's saved state, written beside any old one and renamed
    // into place. An existing preset of the user's with that name is replaced.
    juce::Result save (const juce::String& name, const juce::MemoryBlock& processorState) const;
    // A preset of the user's under a new name (the file and the name inside it).
    juce::Result rename (const Preset& preset, const juce::String& newName) const;
    // A preset of the user's moved to the trash, or deleted where there is no trash.
    juce::Result remove (const Preset& preset) const;

private:
    juce::File fileFor (const juce::String& name) const;

    juce::File folder;
    std::vector<Preset> presets;
    std::vector<SkippedFile> skipped;
};
} // namespace presets
