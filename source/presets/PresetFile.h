// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The .vstpreset file, byte for byte as VST3 hosts and the factory preset generator write it for
// this plug-in, so a preset saved from any format is one a VST3 host's browser lists, and a
// preset a VST3 host saved is one every format's menu loads:
// - a header: "VST3", format version 1, the audio module's class ID as 32 hex digits, and where
//   the chunk list starts;
// - "Comp": the component state, the processor's saved state followed by the VST3 wrapper's
//   trailer (its private data: the wrapper's bypass, off in a preset);
// - "Cont": the edit controller's state, empty (the controller keeps none);
// - "Info": the meta-info XML with the plug-in's name, category and the preset's name;
// - the chunk list: "List", the number of chunks, and each chunk's ID, offset and size.

#include <juce_core/juce_core.h>

#include <optional>

namespace presets
{
// The whole file for a preset of that name holding the processor's saved state.
juce::MemoryBlock makePresetFile (const juce::String& name, const juce::MemoryBlock& processorState);

// The processor's saved state inside a preset file. Nothing, with the reason in `problem`, when
// the file is damaged, not a VST3 preset, or made for another plug-in.
std::optional<juce::MemoryBlock> processorStateIn (const juce::MemoryBlock& file, juce::String& problem);
} // namespace presets
