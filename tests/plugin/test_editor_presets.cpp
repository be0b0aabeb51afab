// SPDX-License-Identifier: AGPL-3.0-or-later
// The presets in the window: the menu that lists them, loading one as the host sees it (a gesture
// per knob), previous and next from the menu and the keyboard, saving, renaming and deleting the
// user's own, files that are not presets, and the knobs' own keys.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ScopedUserHome.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "test_editor_support.h"

#include <map>

using namespace editor_test;
using presets::KnobValues;

namespace
{
// What the host hears from the plug-in's parameters, in order.
struct HostRecord final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ("set " + id (index));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + id (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + id (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    static std::string id (int index) { return vellomire::knobs[(size_t) index].id; }
    std::vector<std::string> events;
};

// The menu's items by their text, submenus' items as "Submenu/Item".
struct MenuEntry
{
    juce::PopupMenu::Item item;
    juce::String path;
};

void collect (const juce::PopupMenu& menu, const juce::String& prefix, std::vector<MenuEntry>& entries)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item, prefix + item.text });
        if (item.subMenu != nullptr)
            collect (*item.subMenu, prefix + item.text + "/", entries);
    }
}

class EditorPresets : public ::testing::Test
{
protected:
    EditorPresets() { processor.addListener (&host); }
    ~EditorPresets() override
    {
        editor.reset();
        processor.removeListener (&host);
    }

    KnobValues knobs() const
    {
        KnobValues values {};
        for (const auto& knob : vellomire::knobs)
            values[knob.knob] = processor.valueTreeState.getRawParameterValue (knob.id)->load();
        return values;
    }

    void setKnobs (const KnobValues& values)
    {
        for (const auto& knob : vellomire::knobs)
        {
            auto* parameter = processor.valueTreeState.getParameter (knob.id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[knob.knob]));
        }
        host.events.clear();
    }

    std::vector<MenuEntry> menu()
    {
        std::vector<MenuEntry> entries;
        collect (editor->createContextMenu(), "", entries);
        return entries;
    }

    const MenuEntry* entry (const juce::String& path)
    {
        entries = menu();
        for (const auto& e : entries)
            if (e.path == path)
                return &e;
        ADD_FAILURE() << "no menu item " << path;
        return nullptr;
    }

    void choose (const juce::String& path)
    {
        if (const auto* e = entry (path))
        {
            ASSERT_TRUE (e->item.isEnabled) << path;
            ASSERT_TRUE (e->item.action != nullptr) << path;
            e->item.action();
        }
    }

    // Types the text into the open dialog and confirms it, as Return does.
    void answer (const juce::String& text)
    {
        auto* dialog = editor->getDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextField().setText (text);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    void writePreset (const juce::String& name, const KnobValues& values)
    {
        const auto before = knobs();
        setKnobs (values);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        setKnobs (before);
        const auto bytes = presets::makePresetFile (name, state);
        ASSERT_TRUE (home.presetFolder().createDirectory());
        ASSERT_TRUE (home.presetFolder().getChildFile (name + ".vstpreset").replaceWithData (bytes.getData(), bytes.getSize()));
    }

    JuceGui gui;
    ScopedUserHome home;
    VellomireAudioProcessor processor;
    HostRecord host;
    std::unique_ptr<VellomireAudioProcessorEditor> editor { dynamic_cast<VellomireAudioProcessorEditor*> (
        processor.createEditorIfNeeded()) };
    std::vector<MenuEntry> entries;
};

const KnobValues defaults { 65.0f, 35.0f, 25.0f, 55.0f };

// Equal on the knobs' grid: a value read back from a saved state is the float nearest its text.
::testing::AssertionResult sameKnobs (const std::optional<KnobValues>& actual, const KnobValues& expected)
{
    if (! actual.has_value())
        return ::testing::AssertionFailure() << "no values";
    for (const auto& knob : vellomire::knobs)
        if (std::abs ((*actual)[knob.knob] - expected[knob.knob]) > 1.0e-4f)
            return ::testing::AssertionFailure() << knob.id << " is " << (*actual)[knob.knob] << ", not " << expected[knob.knob];
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F (EditorPresets, TheMenuListsFactoryPresetsTheUsersOwnThePresetActionsAndTheZoom)
{
    writePreset ("Night drive", { 1, 2, 3, 4 });

    std::vector<juce::String> paths;
    for (const auto& e : menu())
        if (! e.item.isSeparator)
            paths.push_back (e.path);

    std::vector<juce::String> expected { "No preset", "Factory presets" };
    for (const auto& preset : presets::factoryPresets)
        expected.push_back ("Factory presets/" + juce::String::fromUTF8 (preset.name));
    expected.insert (expected.end(),
                     { "Your presets", "Your presets/Night drive", "Your presets/In " + home.presetFolder().getFullPathName(),
                       "Previous preset", "Next preset", "Save preset as...", "Rename", "Delete", "Reveal folder", "Zoom",
                       "Zoom/100 %", "Zoom/125 %", "Zoom/150 %", "Zoom/175 %", "Zoom/200 %" });
    EXPECT_EQ (paths, expected);

    EXPECT_TRUE (entry ("No preset")->item.isSectionHeader);
    EXPECT_EQ (entry ("Previous preset")->item.shortcutKeyDescription, "Page Up");
    EXPECT_EQ (entry ("Next preset")->item.shortcutKeyDescription, "Page Down");
    EXPECT_TRUE (entry ("Zoom/100 %")->item.isTicked);
    EXPECT_FALSE (entry ("Zoom/150 %")->item.isTicked);
    // Rename and Delete are for the user's own presets: not while no preset of theirs is loaded.
    EXPECT_FALSE (entry ("Rename")->item.isEnabled);
    EXPECT_FALSE (entry ("Delete")->item.isEnabled);
    EXPECT_FALSE (entry ("Your presets/In " + home.presetFolder().getFullPathName())->item.isEnabled);

    choose ("Zoom/150 %");
    EXPECT_EQ (editor->getZoomPercent(), 150);
    EXPECT_TRUE (entry ("Zoom/150 %")->item.isTicked);
}

// Each knob as one gesture the host records (its undo takes the preset back), in the knobs' order.
TEST_F (EditorPresets, LoadingAPresetMovesEachKnobAsOneHostGesture)
{
    choose ("Factory presets/Piano halo");
    EXPECT_EQ (knobs(), (KnobValues { 55.0f, 22.0f, 20.0f, 45.0f }));
    EXPECT_EQ (host.events,
               (std::vector<std::string> { "begin SPACE", "set SPACE", "end SPACE", "begin FILTER", "set FILTER", "end FILTER",
                                           "begin GRAIN", "set GRAIN", "end GRAIN", "begin WASH", "set WASH", "end WASH" }));

    // The loaded preset is ticked and named; moving a knob leaves it named as changed.
    EXPECT_TRUE (entry ("Factory presets/Piano halo")->item.isTicked);
    EXPECT_TRUE (entry ("Factory presets")->item.isTicked);
    EXPECT_NE (entry ("Piano halo"), nullptr);
    setKnobs ({ 56.0f, 22.0f, 20.0f, 45.0f });
    EXPECT_FALSE (entry ("Factory presets/Piano halo")->item.isTicked);
    EXPECT_TRUE (entry ("Piano halo (changed)")->item.isSectionHeader);

    // A preset's values set by hand count as that preset, in a new window too.
    setKnobs ({ 8.0f, 0.0f, 0.0f, 22.0f });
    editor.reset();
    editor.reset (dynamic_cast<VellomireAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    EXPECT_TRUE (entry ("Factory presets/Small room")->item.isTicked);
    EXPECT_NE (entry ("Small room"), nullptr);
}

TEST_F (EditorPresets, PreviousAndNextGoRoundTheListFromTheMenuAndTheKeys)
{
    writePreset ("Zed", { 1, 2, 3, 4 });
    const auto last = juce::String ("Zed");
    const auto first = juce::String (presets::factoryPresets.front().name);

    // From knobs that are no preset: next is the first, previous the last.
    choose ("Next preset");
    EXPECT_TRUE (entry (first)->item.isSectionHeader);
    setKnobs (defaults);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey)));
    EXPECT_EQ (knobs(), (KnobValues { 1, 2, 3, 4 }));
    EXPECT_EQ (host.events.size(), 12u) << "a gesture per knob";

    // Round the end, and back.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)));
    EXPECT_EQ (knobs(), presets::factoryPresets.front().knobs);
    choose ("Previous preset");
    EXPECT_EQ (knobs(), (KnobValues { 1, 2, 3, 4 }));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey)));
    EXPECT_EQ (knobs(), presets::factoryPresets.back().knobs);

    // After a knob moved, the next preset is the one after the last loaded.
    setKnobs ({ 99.0f, 99.0f, 99.0f, 99.0f });
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)));
    EXPECT_EQ (knobs(), (KnobValues { 1, 2, 3, 4 }));

    // With a modifier the keys are not the window's.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey, juce::ModifierKeys::altModifier, 0)));
}

TEST_F (EditorPresets, SaveAsWritesAPresetFileThatLoadsBackWithTheSameValues)
{
    setKnobs ({ 12.3f, 45.6f, 78.9f, 100.0f });
    choose ("Save preset as...");
    ASSERT_NE (editor->getDialog(), nullptr);
    EXPECT_EQ (editor->getDialog()->getTextField().getText(), "");

    // Names that cannot be saved keep the dialog open with the reason.
    for (const char* refused : { "", "Vocal Plate", "a/b" })
    {
        answer (refused);
        ASSERT_NE (editor->getDialog(), nullptr) << refused;
        EXPECT_NE (editor->getDialog()->getMessage().getText(), "") << refused;
    }
    answer ("Night drive");
    EXPECT_EQ (editor->getDialog(), nullptr);
    const auto file = home.presetFolder().getChildFile ("Night drive.vstpreset");
    ASSERT_TRUE (file.existsAsFile());
    juce::String problem;
    EXPECT_TRUE (sameKnobs (presets::readPresetValues (file, problem), { 12.3f, 45.6f, 78.9f, 100.0f })) << problem;
    EXPECT_TRUE (entry ("Your presets/Night drive")->item.isTicked);

    // Loading it after the knobs moved brings its values back, as the host sees them.
    setKnobs (defaults);
    choose ("Your presets/Night drive");
    EXPECT_TRUE (sameKnobs (knobs(), { 12.3f, 45.6f, 78.9f, 100.0f }));
    EXPECT_EQ (host.events.size(), 12u);

    // Saving under an existing name of the user's asks first; the second Save replaces it.
    setKnobs ({ 1, 1, 1, 1 });
    choose ("Save preset as...");
    EXPECT_EQ (editor->getDialog()->getTextField().getText(), "Night drive") << "the preset last loaded";
    answer ("night drive");
    ASSERT_NE (editor->getDialog(), nullptr);
    EXPECT_TRUE (editor->getDialog()->getMessage().getText().contains ("Save again"));
    EXPECT_TRUE (sameKnobs (presets::readPresetValues (file, problem), { 12.3f, 45.6f, 78.9f, 100.0f }));
    answer ("night drive");
    EXPECT_EQ (editor->getDialog(), nullptr);
    EXPECT_TRUE (sameKnobs (presets::readPresetValues (file, problem), { 1, 1, 1, 1 }));
    EXPECT_EQ (home.presetFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    // Escape closes the dialog without saving.
    choose ("Save preset as...");
    editor->getDialog()->getTextField().setText ("Not saved");
    editor->getDialog()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (editor->getDialog(), nullptr);
    EXPECT_FALSE (home.presetFolder().getChildFile ("Not saved.vstpreset").exists());
}

TEST_F (EditorPresets, RenameAndDeleteActOnTheUsersPresetThatIsLoaded)
{
    writePreset ("Night drive", { 1, 2, 3, 4 });
    choose ("Your presets/Night drive");
    EXPECT_TRUE (entry ("Rename")->item.isEnabled);
    EXPECT_TRUE (entry ("Delete")->item.isEnabled);

    choose ("Rename");
    ASSERT_NE (editor->getDialog(), nullptr);
    EXPECT_EQ (editor->getDialog()->getTextField().getText(), "Night drive");
    answer ("Small room");
    ASSERT_NE (editor->getDialog(), nullptr) << "a factory preset's name";
    answer ("Day drive");
    EXPECT_EQ (editor->getDialog(), nullptr);
    EXPECT_FALSE (home.presetFolder().getChildFile ("Night drive.vstpreset").exists());
    EXPECT_TRUE (entry ("Your presets/Day drive")->item.isTicked);

    choose ("Delete");
    ASSERT_NE (editor->getDialog(), nullptr);
    editor->getDialog()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (home.presetFolder().getChildFile ("Day drive.vstpreset").exists()) << "cancelled";
    choose ("Delete");
    editor->getDialog()->confirm();
    EXPECT_EQ (editor->getDialog(), nullptr);
    EXPECT_FALSE (home.presetFolder().getChildFile ("Day drive.vstpreset").exists());
    EXPECT_EQ (knobs(), (KnobValues { 1, 2, 3, 4 })) << "deleting a preset leaves the knobs alone";

    // A factory preset cannot be renamed or deleted.
    choose ("Factory presets/Vocal plate");
    EXPECT_FALSE (entry ("Rename")->item.isEnabled);
    EXPECT_FALSE (entry ("Delete")->item.isEnabled);
}

// Files that are not presets of this plug-in are named in the menu with the reason, cannot be
// chosen, and never move a knob: stepping through the list passes them by.
TEST_F (EditorPresets, FilesThatAreNotPresetsAreSkippedWithANoteAndChangeNothing)
{
    ASSERT_TRUE (home.presetFolder().createDirectory());
    home.presetFolder().getChildFile ("empty.vstpreset").create();
    home.presetFolder().getChildFile ("text.vstpreset").replaceWithText ("not a preset");
    writePreset ("Only one", { 1, 2, 3, 4 });

    std::vector<juce::String> skippedNotes;
    for (const auto& e : menu())
        if (e.path.startsWith ("Your presets/Skipped"))
        {
            EXPECT_FALSE (e.item.isEnabled) << e.path;
            skippedNotes.push_back (e.path);
        }
    EXPECT_EQ (skippedNotes, (std::vector<juce::String> { "Your presets/Skipped empty.vstpreset: empty",
                                                          "Your presets/Skipped text.vstpreset: not a VST3 preset" }));

    EXPECT_EQ (knobs(), defaults);
    EXPECT_TRUE (host.events.empty());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey)));
    EXPECT_EQ (knobs(), (KnobValues { 1, 2, 3, 4 })) << "the last preset is the user's one good file";
}

// The knobs from the keyboard once one has the focus: 1 % a press, 0.1 % with Shift, each press a
// gesture of its own.
TEST_F (EditorPresets, ArrowKeysTurnTheFocusedKnob)
{
    juce::Slider* wash = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* slider = dynamic_cast<KnobSlider*> (child); slider != nullptr && slider->getValue() == 55.0)
            wash = slider;
    ASSERT_NE (wash, nullptr);
    EXPECT_TRUE (wash->getWantsKeyboardFocus());

    const auto press = [&] (int key, juce::ModifierKeys modifiers = {}) {
        return wash->keyPressed (juce::KeyPress (key, modifiers, 0));
    };
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_FLOAT_EQ (knobs()[vellomire::Knob::wash], 56.0f);
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_FLOAT_EQ (knobs()[vellomire::Knob::wash], 57.0f);
    EXPECT_TRUE (press (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (knobs()[vellomire::Knob::wash], 56.9f, 1.0e-4f);
    EXPECT_TRUE (press (juce::KeyPress::leftKey));
    EXPECT_NEAR (knobs()[vellomire::Knob::wash], 55.9f, 1.0e-4f);
    EXPECT_EQ (host.events,
               (std::vector<std::string> { "begin WASH", "set WASH", "end WASH", "begin WASH", "set WASH", "end WASH",
                                           "begin WASH", "set WASH", "end WASH", "begin WASH", "set WASH", "end WASH" }));

    // Other keys and other modifiers are left to the window and the host.
    EXPECT_FALSE (press (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (press (juce::KeyPress::pageDownKey));
    EXPECT_NEAR (knobs()[vellomire::Knob::wash], 55.9f, 1.0e-4f);
}
