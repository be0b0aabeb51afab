// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Loading the built bundle through JUCE's VST3 hosting, as a DAW does, and reading what the host
// keeps of it.

#include <juce_audio_processors/juce_audio_processors.h>

namespace Steinberg
{
class IPluginFactory;
}

namespace hosted
{
// The bundle's module loaded straight through its entry points, as a host's scanner loads it.
class LoadedModule
{
public:
    LoadedModule();
    ~LoadedModule();
    LoadedModule (const LoadedModule&) = delete;
    LoadedModule& operator= (const LoadedModule&) = delete;

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
};

std::unique_ptr<juce::PluginDescription> findDescription();
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 44100.0, int blockSize = 512);

// VST3 parameter IDs are the 31-hash of the string ID with the top bit cleared.
juce::String vst3IdFor (const char* id);

// A VST3 host keeps the component's state; JUCE's hosting wraps it, base64-encoded, in its own
// document. The component state itself is the plug-in's block followed by the wrapper's trailer.
juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin);

// A .vstpreset file loaded as a VST3 host's preset browser loads it: JUCE's preset loading for VST3
// (what the deprecated VST3PluginFormat::setStateFromVSTPresetFile calls), Steinberg's
// PresetFile::loadPreset into the hosted component and controller, which refuses a file whose
// class ID is not the plug-in's.
bool loadPresetFile (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file);
} // namespace hosted
