// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The plug-in's saved state: the four parameters as a one-line XML document inside JUCE's
// binary wrapper. Restoring is where a damaged or hostile project meets the plug-in, so it
// checks everything JUCE's XML reader would trust before handing the text over.

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

namespace vellomire::state
{
// Writes the parameters' state as the host stores it.
void save (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination);

// Restores the parameters from a saved state. A corrupt state changes nothing and returns false.
// A state that lacks some parameters (an older or hand-made document) leaves those where they are.
bool restore (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);

// The four knob values a saved state holds, in the order of vellomire::knobs, without applying
// them (a preset file read before its knobs move). Nothing when the state is corrupt, as restore
// sees it, or lacks one of the four.
std::optional<vellomire::KnobArray<float>> knobValuesIn (const void* data, int sizeInBytes);
} // namespace vellomire::state
