// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PresetLibrary.h"

#include "FactoryPresets.h"
#include "PresetFile.h"
#include "state/FileReplacement.h"
#include "state/SavedState.h"

#include <algorithm>
#include <cmath>

namespace presets
{
namespace
{
constexpr const char* presetExtension = ".vstpreset";
// A preset of ours is well under a kilobyte; a file far larger is not one.
constexpr juce::int64 largestPresetFile = 1 << 20;
constexpr int longestName = 100;
// Characters no file name of a preset may hold, on any system a VST3 host runs on.
constexpr const char* forbiddenCharacters = "/\\:*?\"<>|";

// A file counts as a factory preset's only when its name matches the table's case for case:
// findFactoryPreset ignores case, so "vocal plate.vstpreset" passes the lookup but fails the exact
// comparison and is listed as the user's own.
bool isFactoryFile (const juce::File& file)
{
    const auto* factory = findFactoryPreset (file.getFileNameWithoutExtension().toStdString());
    return factory != nullptr && file.getFileNameWithoutExtension() == juce::String::fromUTF8 (factory->name);
}
} // namespace

bool sameKnobs (const KnobValues& a, const KnobValues& b) noexcept
{
    constexpr float halfAStep = 0.05f;
    for (const auto knob : dsp::allKnobs)
        if (! (std::abs (a[knob] - b[knob]) < halfAStep))
            return false;
    return true;
}

juce::File userPresetFolder() { return juce::File ("~/.vst3/presets/Kubro/VELLOMIRE"); }

std::optional<KnobValues> readPresetValues (const juce::File& file, juce::String& problem)
{
    // Checked before loading, so an oversized file is never read into memory; a missing file
    // reports size 0 and so reads as empty.
    const auto size = file.getSize();
    if (size == 0)
        problem = "empty";
    else if (size > largestPresetFile)
        problem = "too large to be a preset";

    juce::MemoryBlock bytes;
    // Relies on `problem` being empty on entry, since an empty string is what tells this step that
    // the size checks passed.
    if (problem.isEmpty() && ! file.loadFileAsData (bytes))
        problem = "cannot be read";
    if (problem.isNotEmpty())
        return std::nullopt;
    return presetValuesIn (bytes, problem);
}

std::optional<KnobValues> presetValuesIn (const juce::MemoryBlock& bytes, juce::String& problem)
{
    const auto state = processorStateIn (bytes, problem);
    if (! state.has_value())
        return std::nullopt;
    // processorStateIn has already cut off the wrapper's trailer, so only the processor's own XML
    // state reaches the knob reader.
    const auto values = vellomire::state::knobValuesIn (state->getData(), (int) state->getSize());
    if (! values.has_value())
        problem = "damaged (its knob values cannot be read)";
    return values;
}

PresetLibrary PresetLibrary::scan (const juce::File& folder)
{
    PresetLibrary library;
    library.folder = folder;
    // Factory presets go first with no file, which is what makes isFactory true for them and lets
    // findByName find them before any user preset.
    for (const auto& factory : factoryPresets)
        library.presets.push_back ({ juce::String::fromUTF8 (factory.name), factory.knobs, {} });

    auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                        juce::String ("*") + presetExtension);
    // Natural order puts "Pad 2" before "Pad 10", which a plain string comparison would not.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compareNatural (b.getFileName()) < 0; });
    for (const auto& file : files)
    {
        // The factory presets' own files, installed beside the user's.
        if (isFactoryFile (file))
            continue;
        juce::String problem;
        // A file that cannot be read is kept in `skipped` with its reason instead of being dropped
        // silently.
        if (const auto values = readPresetValues (file, problem))
            library.presets.push_back ({ file.getFileNameWithoutExtension(), *values, file });
        else
            library.skipped.push_back ({ file.getFileName(), problem });
    }
    return library;
}

int PresetLibrary::findByName (const juce::String& name) const
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name.equalsIgnoreCase (name))
            return (int) i;
    return -1;
}

int PresetLibrary::findMatching (const KnobValues& values) const
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (sameKnobs (presets[i].values, values))
            return (int) i;
    return -1;
}

juce::String PresetLibrary::problemWithName (const juce::String& name, const Preset* replacing) const
{
    if (name.trim().isEmpty())
        return "Give the preset a name.";
    // Reached only for names with some non-space text, so this catches leading or trailing
    // whitespace alone.
    if (name != name.trim())
        return "A name cannot start or end with a space.";
    if (name.length() > longestName)
        return "A name has at most " + juce::String (longestName) + " characters.";
    bool hasControlCharacter = false;
    // Bytes below 0x20 and DEL (0x7f) count as control characters.
    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
        hasControlCharacter = hasControlCharacter || *c < 0x20 || *c == 0x7f;
    if (name.startsWithChar ('.') || name.containsAnyOf (forbiddenCharacters) || hasControlCharacter)
        return "A name cannot start with a dot or hold any of " + juce::String (forbiddenCharacters) + ".";

    const auto existing = findByName (name);
    // A factory name is refused in any case and even when replacing, because findByName returns
    // the factory entry first.
    if (existing >= 0 && presets[(size_t) existing].isFactory())
        return "\"" + presets[(size_t) existing].name + "\" is a factory preset.";
    // Compared by address, so `replacing` must point into this library's own presets; a copy of
    // the same preset would be refused as existing.
    if (existing >= 0 && &presets[(size_t) existing] != replacing)
        return "\"" + presets[(size_t) existing].name + "\" exists.";
    return {};
}

juce::File PresetLibrary::fileFor (const juce::String& name) const { return folder.getChildFile (name + presetExtension); }

juce::Result PresetLibrary::save (const juce::String& name, const juce::MemoryBlock& processorState) const
{
    const auto existing = findByName (name);
    // A name matching a user preset in another case reuses that preset: saving "my pad" over "My
    // Pad" rewrites "My Pad.vstpreset" and keeps "My Pad" inside.
    const auto* replacing = existing >= 0 ? &presets[(size_t) existing] : nullptr;
    if (const auto problem = problemWithName (name, replacing); problem.isNotEmpty())
        return juce::Result::fail (problem);

    // A preset replaced keeps its name as it was written.
    const auto file = makePresetFile (replacing != nullptr ? replacing->name : name, processorState);
    const auto target = replacing != nullptr ? replacing->file : fileFor (name);
    if (! vellomire::replaceFileContents (target, file.getData(), file.getSize()))
        return juce::Result::fail ("Cannot write " + target.getFullPathName() + ".");
    return juce::Result::ok();
}

juce::Result PresetLibrary::rename (const Preset& preset, const juce::String& newName) const
{
    if (preset.isFactory())
        return juce::Result::fail ("A factory preset keeps its name.");
    // Passing the preset itself as `replacing` lets it take its own name in another case.
    if (const auto problem = problemWithName (newName, &preset); problem.isNotEmpty())
        return juce::Result::fail (problem);

    juce::MemoryBlock bytes;
    juce::String problem;
    if (! preset.file.loadFileAsData (bytes))
        return juce::Result::fail ("Cannot read " + preset.file.getFullPathName() + ".");
    // Only the processor state is taken from the old file; the file is rebuilt around it, so the
    // Info chunk carries the new name.
    const auto state = processorStateIn (bytes, problem);
    if (! state.has_value())
        return juce::Result::fail (preset.file.getFileName() + " is " + problem + ".");

    // The new file is complete before the old one goes; a change of case alone is one rename.
    const auto file = makePresetFile (newName, *state);
    const auto target = fileFor (newName);
    if (! vellomire::replaceFileContents (target, file.getData(), file.getSize()))
        return juce::Result::fail ("Cannot write " + target.getFullPathName() + ".");
    // When the target is the old file itself, the write has already replaced it, and deleting
    // would lose the preset.
    if (target != preset.file && ! preset.file.deleteFile())
        return juce::Result::fail ("Saved as \"" + newName + "\", but cannot remove " + preset.file.getFullPathName() + ".");
    return juce::Result::ok();
}

juce::Result PresetLibrary::remove (const Preset& preset) const
{
    if (preset.isFactory())
        return juce::Result::fail ("A factory preset cannot be deleted.");
    // Deletion is tried only when moving to the trash fails.
    if (! preset.file.moveToTrash() && ! preset.file.deleteFile())
        return juce::Result::fail ("Cannot delete " + preset.file.getFullPathName() + ".");
    return juce::Result::ok();
}
} // namespace presets
