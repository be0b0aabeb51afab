// SPDX-License-Identifier: AGPL-3.0-or-later
// The factory preset files as a DAW's preset browser loads them: each file goes into the built
// bundle through JUCE's VST3 hosting and must give exactly its table entry, and a file that
// strays from the table (a value, the name, the class ID) must be caught.

#include "HostedPlugin.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <map>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

using namespace hosted;

namespace presets
{
// Test names and messages show the preset by its name.
void PrintTo (const FactoryPreset& preset, std::ostream* stream) { *stream << preset.name; }
} // namespace presets

namespace
{
const juce::File presetFolder (VELLOMIRE_VST3_PRESETS_PATH);

juce::File presetFile (const presets::FactoryPreset& preset)
{
    return presetFolder.getChildFile (juce::String::fromUTF8 (preset.name) + ".vstpreset");
}

// The "Name" attribute of the file's meta-info chunk, read with Steinberg's preset-file code.
juce::String metaInfoName (const juce::MemoryBlock& file)
{
    auto copy = file;
    auto stream = Steinberg::owned (new Steinberg::MemoryStream (copy.getData(), (Steinberg::TSize) copy.getSize()));
    Steinberg::Vst::PresetFile reader (stream);
    Steinberg::int32 size = 0;
    if (! reader.readChunkList() || ! reader.readMetaInfo (nullptr, size))
        return {};
    std::vector<char> text ((size_t) size);
    if (! reader.readMetaInfo (text.data(), size))
        return {};

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), size));
    if (xml == nullptr)
        return {};
    for (auto* attribute : xml->getChildWithTagNameIterator ("Attr"))
        if (attribute->getStringAttribute ("id") == "Name")
            return attribute->getStringAttribute ("value");
    return {};
}

// The parameter values the plug-in saves, as written in its state.
std::map<juce::String, juce::String> savedValues (juce::AudioPluginInstance& plugin)
{
    const auto state = componentState (plugin);
    std::map<juce::String, juce::String> values;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
            values[parameter->getStringAttribute ("id")] = parameter->getStringAttribute ("value");
    return values;
}

// Every way the file falls short of its table entry once a host has loaded it; empty when none.
std::vector<std::string> differencesFromTable (const juce::MemoryBlock& file, const presets::FactoryPreset& preset)
{
    std::vector<std::string> differences;
    if (metaInfoName (file) != juce::String::fromUTF8 (preset.name))
        differences.push_back ("named '" + metaInfoName (file).toStdString() + "' in its meta-info");

    auto plugin = loadPlugin();
    if (plugin == nullptr)
        return { "the bundle does not load" };
    if (! loadPresetFile (*plugin, file))
        return { "the bundle refuses the file" };

    const auto saved = savedValues (*plugin);
    for (const auto& knob : vellomire::knobs)
    {
        const juce::String id (knob.id);
        const float value = preset.knobs[knob.knob];
        // Exactly the table's value in what the plug-in saves...
        const auto text = saved.count (id) > 0 ? saved.at (id) : juce::String ("nothing");
        if (text.isEmpty() || text.getFloatValue() != value)
            differences.push_back (id.toStdString() + " saved as " + text.toStdString());
        // ...and what the host's parameter shows, as close as its normalised float can hold it.
        auto* parameter = plugin->getParameters()[(int) knob.knob];
        if (std::abs (parameter->getValue() - value / 100.0f) > 1.0e-6f)
            differences.push_back (id.toStdString() + " shows " + juce::String (parameter->getValue() * 100.0f).toStdString());
    }
    return differences;
}

juce::MemoryBlock readFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Replaces the byte `offset` places after the first occurrence of marker; the file keeps its
// length, so its chunk offsets still hold and only the content is wrong.
juce::MemoryBlock withByteChanged (juce::MemoryBlock file, const std::string& marker, size_t offset, char newByte)
{
    const std::string bytes ((const char*) file.getData(), file.getSize());
    const auto at = bytes.find (marker);
    EXPECT_NE (at, std::string::npos) << marker;
    if (at != std::string::npos)
        static_cast<char*> (file.getData())[at + offset] = newByte;
    return file;
}

std::string testName (const ::testing::TestParamInfo<presets::FactoryPreset>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';
    return name;
}

class FactoryPresetFile : public ::testing::TestWithParam<presets::FactoryPreset>
{};
} // namespace

TEST_P (FactoryPresetFile, LoadsIntoTheBundleWithExactlyTheTablesValues)
{
    const auto& preset = GetParam();
    ASSERT_TRUE (presetFile (preset).existsAsFile()) << presetFile (preset).getFullPathName();
    const auto differences = differencesFromTable (readFile (presetFile (preset)), preset);
    EXPECT_TRUE (differences.empty()) << ::testing::PrintToString (differences);
}

INSTANTIATE_TEST_SUITE_P (EveryPreset, FactoryPresetFile, ::testing::ValuesIn (presets::factoryPresets), testName);

TEST (FactoryPresetFiles, TheFolderHoldsOneFilePerPresetAndNothingElse)
{
    juce::StringArray expected, found;
    for (const auto& preset : presets::factoryPresets)
        expected.add (presetFile (preset).getFileName());
    for (const auto& file : presetFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
        found.add (file.getFileName());
    expected.sort (false);
    found.sort (false);
    EXPECT_EQ (found, expected);
}

// The check above must fail for a file that differs from the table: a copy of a real preset
// with one byte changed in the saved value, the name, or the class ID.
TEST (FactoryPresetFiles, ACopyThatStraysFromTheTableIsCaught)
{
    const auto& preset = presets::factoryPresets.front();
    const auto original = readFile (presetFile (preset));
    ASSERT_TRUE (differencesFromTable (original, preset).empty());

    const juce::String spaceValue = juce::String (preset.knobs[vellomire::Knob::space], 1);
    const char otherDigit = spaceValue[0] == '9' ? '8' : (char) (spaceValue[0] + 1);
    const std::string name = preset.name;
    struct Tampering
    {
        const char* what;
        juce::MemoryBlock file;
        std::string expected;
    };
    const Tampering cases[] {
        { "Space value", withByteChanged (original, "id=\"SPACE\" value=\"", 18, otherDigit), "SPACE saved as" },
        { "name", withByteChanged (original, "value=\"" + name + "\"", 7, name[0] == 'X' ? 'Y' : 'X'), "in its meta-info" },
        { "class ID", withByteChanged (original, "VST3", 8, original[8] == '0' ? '1' : '0'), "refuses the file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto differences = differencesFromTable (c.file, preset);
        ASSERT_FALSE (differences.empty());
        EXPECT_NE (::testing::PrintToString (differences).find (c.expected), std::string::npos)
            << ::testing::PrintToString (differences);
    }
}
