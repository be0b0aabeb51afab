// SPDX-License-Identifier: AGPL-3.0-or-later
// The user's presets as files: written as VST3 hosts write them, read back with their four values,
// and every damaged, empty or foreign file refused with a reason, never a crash or a wrong value.

#include "PluginProcessor.h"
#include "ScopedUserHome.h"
#include "StateBlocks.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "presets/PresetLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

using presets::KnobValues;

namespace
{
// Builds the state block a real processor saves for four knob values, setting each parameter
// through its normalised value and then asking for the state.
juce::MemoryBlock stateWith (const KnobValues& values)
{
    VellomireAudioProcessor processor;
    for (const auto& knob : vellomire::knobs)
    {
        auto* parameter = processor.valueTreeState.getParameter (knob.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[knob.knob]));
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Every step must succeed; because these are ASSERTs in a void helper, a failure returns from the
// helper and the calling test goes on.
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // replaceWithData deletes the file for no data.
    ASSERT_TRUE (bytes.isEmpty() ? file.deleteFile() && file.create().wasOk()
                                 : file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// Reads the whole file; if the load fails, the block comes back empty.
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Equal on the knobs' grid: a value read back from a saved state is the float nearest its text.
void expectSameKnobs (const KnobValues& actual, const KnobValues& expected)
{
    for (const auto& knob : vellomire::knobs)
        EXPECT_NEAR (actual[knob.knob], expected[knob.knob], 1.0e-4f) << knob.id;
}

// Takes the file by value and returns a copy with the replacement written over it from the given
// offset, so each case damages its own copy of the good file.
juce::MemoryBlock withBytes (juce::MemoryBlock file, size_t at, const std::string& replacement)
{
    file.copyFrom (replacement.data(), (int) at, replacement.size());
    return file;
}

// Three values off the whole numbers, so reading back checks the 0.1 grid, and one at the range's
// end.
const KnobValues someValues { 12.3f, 45.6f, 78.9f, 100.0f };
} // namespace

TEST (PresetFile, HoldsTheStateAndNameAndReadsBackTheFourValues)
{
    // The file is built from a real saved state and read back; on failure the reason left in
    // problem is printed.
    const auto file = presets::makePresetFile ("Night drive", stateWith (someValues));
    juce::String problem;
    const auto values = presets::presetValuesIn (file, problem);
    ASSERT_TRUE (values.has_value()) << problem;
    expectSameKnobs (*values, someValues);

    // The header and the chunks a VST3 host reads.
    const std::string bytes ((const char*) file.getData(), file.getSize());
    EXPECT_EQ (bytes.substr (0, 4), "VST3");
    // The 32 characters after the first eight bytes must be exactly this ID, compared as text.
    EXPECT_EQ (bytes.substr (8, 32), "ABCDEF019182FAEB4B756272566C6D72");
    EXPECT_NE (bytes.find ("<Attr id=\"Name\" value=\"Night drive\""), std::string::npos);
    EXPECT_NE (bytes.find ("JUCEPrivateData"), std::string::npos);
    // Each chunk name is searched for only from the last "List" on, so a match inside the state's
    // own text does not count.
    for (const char* chunk : { "Comp", "Cont", "Info" })
        EXPECT_NE (bytes.find (chunk, bytes.rfind ("List")), std::string::npos) << chunk;
}

// Every way a file can fail to be one of ours, each refused with its reason and nothing else
// read from it.
TEST (PresetFile, DamagedEmptyAndForeignFilesAreRefusedWithAReason)
{
    const auto good = presets::makePresetFile ("Good", stateWith (someValues));
    // Offset of the last "List" in the good file, taken as the chunk list; several cases below
    // write into the bytes after it.
    const auto list = std::string ((const char*) good.getData(), good.getSize()).rfind ("List");
    // Offset of the state's root tag, used to damage the XML itself rather than the file's
    // framing.
    const auto stateText = std::string ((const char*) good.getData(), good.getSize()).find ("<PARAMS>");

    juce::MemoryBlock truncatedHalf (good.getData(), good.getSize() / 2);
    juce::MemoryBlock withTrailingList (good);
    // Keeps only the list tag and the four bytes after it, so the list's entries are cut off.
    withTrailingList.setSize (list + 8);

    struct Case
    {
        const char* what;
        juce::MemoryBlock file;
        const char* reason;
    };
    // The cases address the list by fixed steps from its tag: the entry count at list + 4, the
    // first entry's ID at list + 8, and eight-byte fields at list + 12 and list + 20.
    const Case cases[] = {
        { "empty", {}, "not a VST3 preset" },
        { "text", juce::MemoryBlock ("hello there, not a preset at all, just text.....", 48), "not a VST3 preset" },
        { "another plug-in's class ID", withBytes (good, 8, "0123456789ABCDEF0123456789ABCDEF"), "another plug-in" },
        { "class ID with a byte out of place", withBytes (good, 39, "\xff"), "another plug-in" },
        { "cut in half", truncatedHalf, "no chunk list" },
        { "list offset beyond the end", withBytes (good, 40, std::string ("\xff\xff\xff\x7f\x00\x00\x00\x00", 8)),
          "no chunk list" },
        { "list offset negative", withBytes (good, 40, std::string ("\x00\x00\x00\x00\x00\x00\x00\x80", 8)), "no chunk list" },
        { "no entries", withBytes (good, list + 4, std::string ("\0\0\0\0", 4)), "chunk list" },
        { "a billion entries", withBytes (good, list + 4, std::string ("\0\xca\x9a\x3b", 4)), "chunk list" },
        { "entries cut off", withTrailingList, "chunk list" },
        { "component state beyond the list",
          withBytes (good, list + 8 + 4 + 8, std::string ("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)), "outside the file" },
        { "component state at a negative offset",
          withBytes (good, list + 8 + 4, std::string ("\x00\x00\x00\x00\x00\x00\x00\x80", 8)), "outside the file" },
        { "no component state", withBytes (good, list + 8, "Xomp"), "no plug-in state" },
        { "the state's text damaged", withBytes (good, stateText + 1, "\x80"), "knob values" },
        { "another root element", withBytes (good, stateText + 1, "X"), "knob values" },
    };
    // Each case must both fail and give a reason containing the expected phrase, so a file refused
    // for the wrong reason also fails the test.
    for (const auto& c : cases)
    {
        juce::String problem;
        EXPECT_FALSE (presets::presetValuesIn (c.file, problem).has_value()) << c.what;
        EXPECT_TRUE (problem.contains (c.reason)) << c.what << ": " << problem;
    }

    // The wrapper's trailer as the wrapper checks it: a size pointing outside the state, or
    // private data that is not the wrapper's, refuse the file.
    const auto trailerSize = std::string ((const char*) good.getData(), good.getSize()).rfind ("JUCEPrivateData") - 8;
    // The eight bytes just before "JUCEPrivateData" are overwritten; processorStateIn is checked
    // directly, since this damage is inside the state and not in the file around it.
    for (const auto& [what, bytes] : { std::pair ("size beyond the state", std::string ("\xff\xff\x00\x00\x00\x00\x00\x00", 8)),
                                       std::pair ("size of one byte", std::string ("\x01\x00\x00\x00\x00\x00\x00\x00", 8)) })
    {
        juce::String problem;
        EXPECT_FALSE (presets::processorStateIn (withBytes (good, trailerSize, bytes), problem).has_value()) << what;
        EXPECT_TRUE (problem.contains ("wrapper")) << what << ": " << problem;
    }
}

// A state that lacks a knob, or holds one that is not a number, is no preset: a preset moves all
// four knobs or none.
TEST (PresetFile, AStateWithoutAllFourKnobsIsNoPreset)
{
    // Wraps a hand-written state text in a state block and a preset file and returns what
    // presetValuesIn reads from it; the problem text is discarded.
    const auto valuesOf = [] (const std::string& document) {
        const auto block = stateBlock (document);
        juce::String problem;
        const auto file = presets::makePresetFile ("Hand-made", juce::MemoryBlock (block.data(), block.size()));
        return presets::presetValuesIn (file, problem);
    };

    // All four knobs with numbers is accepted; the cases after it drop WASH, leave WASH without a
    // value, or give SPACE "nan" or a value too large for a float, and each must be refused.
    EXPECT_TRUE (valuesOf (R"(<PARAMS><PARAM id="FILTER" value="1"/><PARAM id="GRAIN" value="2"/>)"
                           R"(<PARAM id="SPACE" value="3"/><PARAM id="WASH" value="4"/></PARAMS>)")
                     .has_value());
    EXPECT_FALSE (valuesOf (R"(<PARAMS><PARAM id="FILTER" value="1"/><PARAM id="GRAIN" value="2"/>)"
                            R"(<PARAM id="SPACE" value="3"/></PARAMS>)")
                      .has_value());
    EXPECT_FALSE (valuesOf (R"(<PARAMS><PARAM id="FILTER" value="1"/><PARAM id="GRAIN" value="2"/>)"
                            R"(<PARAM id="SPACE" value="3"/><PARAM id="WASH"/></PARAMS>)")
                      .has_value());
    EXPECT_FALSE (valuesOf (R"(<PARAMS><PARAM id="FILTER" value="1"/><PARAM id="GRAIN" value="2"/>)"
                            R"(<PARAM id="SPACE" value="nan"/><PARAM id="WASH" value="4"/></PARAMS>)")
                      .has_value());
    EXPECT_FALSE (valuesOf (R"(<PARAMS><PARAM id="FILTER" value="1"/><PARAM id="GRAIN" value="2"/>)"
                            R"(<PARAM id="SPACE" value="1e999"/><PARAM id="WASH" value="4"/></PARAMS>)")
                      .has_value());
}

// Every prefix of a good file and a few thousand files with bytes changed at random: each is
// either read to four finite values or refused, never a crash or a read outside the file (the
// sanitizer builds run this too).
TEST (PresetFile, CutsAndFlippedBytesAreReadSafely)
{
    const auto good = presets::makePresetFile ("Good", stateWith (someValues));
    // Every strict prefix, from zero bytes up to one byte short of the whole file, must be
    // refused.
    for (size_t length = 0; length < good.getSize(); ++length)
    {
        juce::String problem;
        EXPECT_FALSE (presets::presetValuesIn (juce::MemoryBlock (good.getData(), length), problem).has_value()) << length;
    }

    // A fixed seed makes the damaged files the same on every run, so a failure can be repeated.
    juce::Random random (27);
    for (int i = 0; i < 3000; ++i)
    {
        auto damaged = good;
        // Sets one to four bytes, each at a random position, to a random value; positions may
        // repeat.
        for (int flips = 1 + random.nextInt (4); flips > 0; --flips)
            static_cast<char*> (damaged.getData())[random.nextInt ((int) damaged.getSize())] = (char) random.nextInt (256);
        juce::String problem;
        // A damaged file may still be read; then only its values being finite is required.
        if (const auto values = presets::presetValuesIn (damaged, problem))
            for (const float v : values->values)
                EXPECT_TRUE (std::isfinite (v));
    }
}

//==============================================================================
TEST (PresetLibrary, FactoryPresetsFirstThenTheUsersOwnByNameAndSkippedFilesWithReasons)
{
    ScopedUserHome home;
    const auto folder = home.presetFolder();
    // The library's default folder must be the scoped home's preset folder.
    EXPECT_EQ (presets::userPresetFolder(), folder);

    // The folder does not exist yet: the factory presets alone.
    auto library = presets::PresetLibrary::scan (folder);
    // With no folder yet, the list is the factory presets alone, in their table's order and each
    // marked as factory.
    ASSERT_EQ (library.getPresets().size(), presets::factoryPresets.size());
    for (size_t i = 0; i < presets::factoryPresets.size(); ++i)
    {
        EXPECT_EQ (library.getPresets()[i].name, juce::String::fromUTF8 (presets::factoryPresets[i].name));
        EXPECT_EQ (library.getPresets()[i].values, presets::factoryPresets[i].knobs);
        EXPECT_TRUE (library.getPresets()[i].isFactory());
    }

    // The expected order alpha, Zebra 9, zebra 10 shows that user names sort ignoring case and
    // with 9 before 10.
    writeBytes (folder.getChildFile ("zebra 10.vstpreset"), presets::makePresetFile ("zebra 10", stateWith ({ 1, 2, 3, 4 })));
    writeBytes (folder.getChildFile ("Zebra 9.vstpreset"), presets::makePresetFile ("Zebra 9", stateWith ({ 5, 6, 7, 8 })));
    writeBytes (folder.getChildFile ("alpha.vstpreset"), presets::makePresetFile ("alpha", stateWith ({ 9, 10, 11, 12 })));
    // The factory presets' own files, as the main command installs them: not listed twice.
    writeBytes (folder.getChildFile ("Vocal plate.vstpreset"),
                presets::makePresetFile ("Vocal plate", stateWith ({ 30, 6, 10, 32 })));
    // What is not a preset of ours.
    writeBytes (folder.getChildFile ("empty.vstpreset"), {});
    writeBytes (folder.getChildFile ("broken.vstpreset"), juce::MemoryBlock ("VST3 and then nothing", 21));
    auto foreign = presets::makePresetFile ("foreign", stateWith (someValues));
    foreign.copyFrom ("0123456789ABCDEF0123456789ABCDEF", 8, 32);
    writeBytes (folder.getChildFile ("foreign.vstpreset"), foreign);
    juce::MemoryBlock huge;
    // 2 << 20 is 2 MiB of zeros, which must be refused as too large.
    huge.setSize (2 << 20, true);
    writeBytes (folder.getChildFile ("huge.vstpreset"), huge);
    // Not preset files at all, or hidden ones (a save in progress).
    writeBytes (folder.getChildFile ("notes.txt"), juce::MemoryBlock ("text", 4));
    writeBytes (folder.getChildFile (".hidden.vstpreset"), presets::makePresetFile ("hidden", stateWith (someValues)));

    library = presets::PresetLibrary::scan (folder);
    std::vector<juce::String> userNames;
    for (const auto& preset : library.getPresets())
        if (! preset.isFactory())
            userNames.push_back (preset.name);
    // The Vocal plate file is not listed as a user preset, and notes.txt and the hidden file
    // appear neither here nor among the skipped files.
    EXPECT_EQ (userNames, (std::vector<juce::String> { "alpha", "Zebra 9", "zebra 10" }));
    // Lookup by name ignores case.
    const auto alpha = library.findByName ("ALPHA");
    ASSERT_GE (alpha, 0);
    expectSameKnobs (library.getPresets()[(size_t) alpha].values, { 9, 10, 11, 12 });
    EXPECT_EQ (library.getPresets()[(size_t) alpha].file, folder.getChildFile ("alpha.vstpreset"));

    std::map<juce::String, juce::String> skipped;
    for (const auto& file : library.getSkipped())
        skipped[file.fileName] = file.reason;
    // Only the four .vstpreset files that fail to read are reported, each with its reason.
    EXPECT_EQ (skipped.size(), 4u);
    EXPECT_EQ (skipped["empty.vstpreset"], "empty");
    EXPECT_TRUE (skipped["broken.vstpreset"].contains ("VST3 preset")) << skipped["broken.vstpreset"];
    EXPECT_TRUE (skipped["foreign.vstpreset"].contains ("another plug-in")) << skipped["foreign.vstpreset"];
    EXPECT_TRUE (skipped["huge.vstpreset"].contains ("too large")) << skipped["huge.vstpreset"];

    // Matching values on the knobs' grid find the preset, factory first.
    EXPECT_EQ (library.findMatching ({ 30.0f, 6.0f, 10.0f, 32.0f }), library.findByName ("Vocal plate"));
    // 9.04 and 9.96 lie nearest the steps 9.0 and 10.0 and match alpha; 9.1 is a different step
    // and matches nothing, giving -1.
    EXPECT_EQ (library.findMatching ({ 9.04f, 9.96f, 11.0f, 12.0f }), alpha);
    EXPECT_EQ (library.findMatching ({ 9.1f, 10.0f, 11.0f, 12.0f }), -1);
}

TEST (PresetLibrary, NamesThatCannotBeAPresetsAreRefused)
{
    ScopedUserHome home;
    writeBytes (home.presetFolder().getChildFile ("Mine.vstpreset"), presets::makePresetFile ("Mine", stateWith (someValues)));
    const auto library = presets::PresetLibrary::scan (home.presetFolder());
    // The index from findByName is used directly; the preset was just written, so it is found.
    const auto& mine = library.getPresets()[(size_t) library.findByName ("Mine")];

    for (const char* fine : { "My pad", "Pad (dark) #2", "Ünïcödé ok", "a.b" })
        EXPECT_EQ (library.problemWithName (fine), "") << fine;
    // Passing the preset itself lets it keep its own name in another case, while "mine" without it
    // is refused below as taken.
    EXPECT_EQ (library.problemWithName ("mine", &mine), "") << "the preset's own name, in another case";

    // Refused: empty or blank names, leading or trailing spaces, a leading dot, path and other
    // reserved characters, a tab, factory names in any case, and a user name already taken.
    for (const char* refused : { "", "   ", " padded", "padded ", ".hidden", "a/b", "a\\b", "a:b", "what?", "tab\there",
                                 "Vocal plate", "VOCAL PLATE", "mine" })
        EXPECT_NE (library.problemWithName (refused), "") << refused;
    // 101 characters is too long; every accepted name above is far shorter.
    EXPECT_NE (library.problemWithName (juce::String::repeatedString ("x", 101)), "");
}

TEST (PresetLibrary, SavesRenamesAndDeletesTheUsersOwnOnly)
{
    ScopedUserHome home;
    const auto folder = home.presetFolder();
    const auto state = stateWith (someValues);

    auto library = presets::PresetLibrary::scan (folder);
    // Saving writes exactly what makePresetFile makes for the name and state.
    ASSERT_TRUE (library.save ("Night drive", state).wasOk());
    const auto file = folder.getChildFile ("Night drive.vstpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (contentsOf (file), presets::makePresetFile ("Night drive", state));
    // A factory name is refused even in different capitals.
    EXPECT_FALSE (library.save ("Vocal Plate", state).wasOk()) << "a factory preset's name";
    EXPECT_FALSE (library.save ("a/b", state).wasOk());

    // Saving over a preset of the user's replaces it, under its name as it was written.
    library = presets::PresetLibrary::scan (folder);
    const auto otherState = stateWith ({ 1, 2, 3, 4 });
    // "NIGHT DRIVE" finds the existing preset, whose file and inner name keep the spelling "Night
    // drive"; the folder still holds one file.
    ASSERT_TRUE (library.save ("NIGHT DRIVE", otherState).wasOk());
    EXPECT_EQ (contentsOf (file), presets::makePresetFile ("Night drive", otherState));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    library = presets::PresetLibrary::scan (folder);
    const auto preset = library.getPresets()[(size_t) library.findByName ("Night drive")];
    // Renaming moves the file and rewrites the name stored inside it.
    ASSERT_TRUE (library.rename (preset, "Day drive").wasOk());
    EXPECT_FALSE (file.exists());
    const auto renamed = folder.getChildFile ("Day drive.vstpreset");
    EXPECT_EQ (contentsOf (renamed), presets::makePresetFile ("Day drive", otherState)) << "the name inside the file follows";

    library = presets::PresetLibrary::scan (folder);
    // Index 0 is a factory preset, since factory presets come first; neither renaming nor removing
    // it may succeed.
    const auto factory = library.getPresets()[0];
    EXPECT_FALSE (library.rename (factory, "Mine").wasOk());
    EXPECT_FALSE (library.remove (factory).wasOk());
    const auto dayDrive = library.getPresets()[(size_t) library.findByName ("Day drive")];
    ASSERT_TRUE (library.remove (dayDrive).wasOk());
    EXPECT_FALSE (renamed.exists());
    // After the removal, only the factory presets remain.
    EXPECT_EQ (presets::PresetLibrary::scan (folder).getPresets().size(), presets::factoryPresets.size());
}
