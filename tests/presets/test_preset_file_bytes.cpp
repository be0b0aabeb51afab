// SPDX-License-Identifier: AGPL-3.0-or-later
// The user's presets are written exactly as the factory preset files are: for each factory preset,
// the file the plug-in writes for its knobs equals, byte for byte, the one Steinberg's preset-file
// code wrote from the built VST3 bundle (vellomire-make-presets). A VST3 host's browser therefore
// reads a preset saved from any format as one of its own.

#include "PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

namespace presets
{
void PrintTo (const FactoryPreset& preset, std::ostream* stream) { *stream << preset.name; }
} // namespace presets

namespace
{
class PresetFileBytes : public ::testing::TestWithParam<presets::FactoryPreset>
{};

std::string testName (const ::testing::TestParamInfo<presets::FactoryPreset>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';
    return name;
}
} // namespace

TEST_P (PresetFileBytes, EqualTheFactoryFileTheVst3SdkWrote)
{
    const auto& preset = GetParam();
    juce::MemoryBlock factoryFile;
    const juce::File factoryPath (juce::String (VELLOMIRE_VST3_PRESETS_PATH) + "/" + juce::String::fromUTF8 (preset.name)
                                  + ".vstpreset");
    ASSERT_TRUE (factoryPath.loadFileAsData (factoryFile)) << factoryPath.getFullPathName();

    // The knobs set as the editor's preset loading sets them, the state the processor saves.
    VellomireAudioProcessor processor;
    for (const auto& knob : vellomire::knobs)
    {
        auto* parameter = processor.valueTreeState.getParameter (knob.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.knobs[knob.knob]));
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    EXPECT_EQ (presets::makePresetFile (juce::String::fromUTF8 (preset.name), state), factoryFile);
}

INSTANTIATE_TEST_SUITE_P (EveryFactoryPreset, PresetFileBytes, ::testing::ValuesIn (presets::factoryPresets), testName);
