// SPDX-License-Identifier: AGPL-3.0-or-later
// The editor of the built VELLOMIRE.clap in our CLAP host's window, driven by a user's mouse and
// keyboard through the X server: its size at the user's zoom and the host's scale, what the host
// is told, the picture it paints, and presets loaded and saved from it.

#include "../lv2/HostWindow.h"
#include "ClapParameters.h"
#include "ClapTestHost.h"
#include "EditorPictures.h"
#include "EditorSettings.h"
#include "ScopedUserHome.h"
#include "UserAtTheWindow.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace editor_pictures;

namespace
{
constexpr const char* pluginId = "audio.kubro.vellomire";
using Size = std::pair<std::uint32_t, std::uint32_t>;

class ClapEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = lv2test::HostWindow::open();
        if (window == nullptr)
            GTEST_SKIP() << "needs an X display; ctest also runs these tests under xvfb-run";
        instance = std::make_unique<claptest::Instance> (module, pluginId);
        instance->activate (48000.0, 1024);
        gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
    }

    void TearDown() override
    {
        if (open)
            gui->destroy (plugin());
    }

    const clap_plugin_t* plugin() const { return &instance->plugin(); }

    void openEditor (int zoom)
    {
        ASSERT_TRUE (vellomire::saveEditorSettings (vellomire::editorSettingsFile(), { zoom }));
        ASSERT_TRUE (gui->create (plugin(), CLAP_WINDOW_API_X11, false));
        open = true;
    }

    // As a host shows an editor: its window at the editor's size, the editor inside.
    void showEditor()
    {
        const auto [width, height] = size();
        window->setSize ((int) width, (int) height);
        clap_window_t parent { CLAP_WINDOW_API_X11, {} };
        parent.x11 = window->id();
        ASSERT_TRUE (gui->set_parent (plugin(), &parent));
        ASSERT_TRUE (gui->show (plugin()));
        runHostLoop();
    }

    Size size() const
    {
        std::uint32_t width = 0, height = 0;
        EXPECT_TRUE (gui->get_size (plugin(), &width, &height));
        return { width, height };
    }

    juce::Image picture()
    {
        const auto [width, height] = size();
        return fromPixels (window->pixels ((int) width, (int) height), (int) width, (int) height);
    }

    // The host's loops turning for a while: audio blocks, its window's events, the main thread.
    void runHostLoop (int turns = 20)
    {
        std::vector<std::vector<float>> block (2, std::vector<float> (256, 0.0f));
        for (int i = 0; i < turns; ++i)
        {
            instance->process (block, 0, 256);
            window->dispatchEvents();
            instance->idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    UserAtTheWindow user()
    {
        return { *window, [this] { runHostLoop(); } };
    }

    double value (const char* parameterId) const
    {
        double result = -1.0;
        instance->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)
            ->get_value (plugin(), vellomire::clap::parameterIdFor (parameterId), &result);
        return result;
    }

    // Each knob's value reached the host as one gesture, in the knobs' order.
    void expectGesturesTo (const presets::KnobValues& values)
    {
        std::vector<std::pair<std::uint16_t, clap_id>> expected;
        for (const auto& knob : vellomire::knobs)
        {
            const auto id = vellomire::clap::parameterIdFor (knob.id);
            expected.insert (
                expected.end(),
                { { CLAP_EVENT_PARAM_GESTURE_BEGIN, id }, { CLAP_EVENT_PARAM_VALUE, id }, { CLAP_EVENT_PARAM_GESTURE_END, id } });
        }
        std::vector<std::pair<std::uint16_t, clap_id>> sent;
        for (const auto& event : instance->parameterEvents)
            sent.emplace_back (event.type, event.param);
        EXPECT_EQ (sent, expected);
        ASSERT_EQ (instance->parameterOutputs.size(), vellomire::knobs.size());
        for (const auto& knob : vellomire::knobs)
        {
            EXPECT_NEAR (instance->parameterOutputs[(size_t) knob.knob].value, values[knob.knob], 1.0e-4) << knob.id;
            EXPECT_NEAR (value (knob.id), values[knob.knob], 1.0e-4) << knob.id;
        }
    }

    ScopedUserHome home;
    claptest::Module module { VELLOMIRE_CLAP_PATH };
    std::unique_ptr<lv2test::HostWindow> window;
    std::unique_ptr<claptest::Instance> instance;
    const clap_plugin_gui_t* gui = nullptr;
    bool open = false;
};
} // namespace

TEST_F (ClapEditor, AtTheDefaultZoomItPaintsTheDesignedWindowPixelForPixel)
{
    openEditor (100);
    EXPECT_EQ (size(), Size (476, 452));
    showEditor();
    EXPECT_EQ (pixelsThatDiffer (picture(), reference()), 0);
}

TEST_F (ClapEditor, OpensAtTheUsersZoomAndTheHostsScaleMultipliesIt)
{
    openEditor (200);
    EXPECT_EQ (size(), Size (952, 904));
    showEditor();
    const auto measured = closeness (halved (picture()), reference());
    EXPECT_TRUE (measured.isClose()) << measured.meanDifference << " on average, " << measured.shareFarOff << " far off";

    // The host's scale (a HiDPI screen) on top of the user's zoom; the host asked, so it is not
    // asked back.
    EXPECT_TRUE (gui->set_scale (plugin(), 1.5));
    EXPECT_EQ (size(), Size (1428, 1356));
    EXPECT_TRUE (gui->set_scale (plugin(), 1.0));
    EXPECT_EQ (size(), Size (952, 904));
    for (const double notAScale : { 0.0, -1.0, std::nan (""), 1.0e9 })
        EXPECT_FALSE (gui->set_scale (plugin(), notAScale)) << notAScale;
    EXPECT_EQ (size(), Size (952, 904));
    EXPECT_TRUE (instance->resizeRequests.empty());
}

// A zoom the user picks (Ctrl with + or -, or the menu) is asked of the host's window and kept for
// new windows.
TEST_F (ClapEditor, AZoomTheUserPicksAsksTheHostToResize)
{
    openEditor (100);
    showEditor();
    auto user = this->user();
    user.click (1);
    user.press ("equal", { "Control_L" });
    EXPECT_EQ (instance->resizeRequests, (std::vector<Size> { { 595, 565 } }));
    EXPECT_EQ (size(), Size (595, 565));
    EXPECT_EQ (vellomire::loadEditorSettings (vellomire::editorSettingsFile()).zoomPercent, 125);
    user.press ("0", { "Control_L" });
    EXPECT_EQ (instance->resizeRequests.back(), Size (476, 452));

    // The menu's zoom: the right button, up to its last entry, into it, and down to 200 %.
    user.click (3);
    for (const char* key : { "Up", "Right", "Down", "Down", "Down", "Down", "Return" })
        user.press (key);
    EXPECT_EQ (instance->resizeRequests.back(), Size (952, 904));
    EXPECT_EQ (vellomire::loadEditorSettings (vellomire::editorSettingsFile()).zoomPercent, 200);
}

// A host that lets the user drag the window's size gets the zooms' sizes: the proportions stay the
// designed window's and it draws whole.
TEST_F (ClapEditor, TheHostResizesTheWindowToTheZoomsSizes)
{
    openEditor (100);
    EXPECT_TRUE (gui->can_resize (plugin()));
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (plugin(), &hints));
    EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
    EXPECT_EQ (Size (hints.aspect_ratio_width, hints.aspect_ratio_height), Size (476, 452));

    const std::pair<Size, Size> adjusted[] { { { 900, 850 }, { 952, 904 } },
                                             { { 100, 100 }, { 476, 452 } },
                                             { { 5000, 5000 }, { 952, 904 } },
                                             { { 700, 600 }, { 714, 678 } } };
    for (const auto& [asked, given] : adjusted)
    {
        auto [width, height] = asked;
        ASSERT_TRUE (gui->adjust_size (plugin(), &width, &height));
        EXPECT_EQ (Size (width, height), given) << asked.first << " x " << asked.second;
    }

    EXPECT_TRUE (gui->set_size (plugin(), 833, 791));
    EXPECT_EQ (size(), Size (833, 791));
    EXPECT_FALSE (gui->set_size (plugin(), 900, 850)) << "not a zoom's size";
    EXPECT_EQ (size(), Size (833, 791));
    EXPECT_TRUE (instance->resizeRequests.empty());
    EXPECT_EQ (vellomire::loadEditorSettings (vellomire::editorSettingsFile()).zoomPercent, 100)
        << "the host's size is this window's, not the user's choice for new ones";
}

// A preset a VST3 host wrote (the factory preset files are made by Steinberg's preset code from
// the VST3 bundle) loads from the CLAP's window, each knob one gesture the host records.
TEST_F (ClapEditor, PresetsFromTheKeyboardReachTheHostAsGestures)
{
    const juce::File factoryFile (juce::String (VELLOMIRE_VST3_PRESETS_PATH) + "/Piano halo.vstpreset");
    ASSERT_TRUE (home.presetFolder().createDirectory());
    ASSERT_TRUE (factoryFile.copyFileTo (home.presetFolder().getChildFile ("Written by a VST3 host.vstpreset")));

    openEditor (100);
    showEditor();
    // Previous from knobs that are no preset: the last, the user's own file.
    auto user = this->user();
    user.loadPreviousPreset();
    expectGesturesTo ({ 55.0f, 22.0f, 20.0f, 45.0f });

    // Next, round the end: the first factory preset.
    instance->parameterEvents.clear();
    instance->parameterOutputs.clear();
    user.press ("Page_Down");
    expectGesturesTo (presets::factoryPresets.front().knobs);
}

// Save preset as... from the window's menu, with the keyboard: the file holds the knobs the host
// set. Run by ctest with VELLOMIRE_PRESET_EXCHANGE set, the preset is left there for the other
// formats' tests to load.
TEST_F (ClapEditor, SavesAPresetFromItsMenu)
{
    const char* exchange = std::getenv ("VELLOMIRE_PRESET_EXCHANGE");
    const auto folder = exchange != nullptr ? juce::File (exchange).getChildFile (".vst3/presets/Kubro/VELLOMIRE")
                                            : home.presetFolder();
    if (exchange != nullptr)
    {
        juce::File (exchange).deleteRecursively();
        ::setenv ("HOME", exchange, 1);
    }

    const presets::KnobValues knobs { 12.3f, 45.6f, 78.9f, 100.0f };
    for (const auto& knob : vellomire::knobs)
        instance->queueParameter (vellomire::clap::parameterIdFor (knob.id), knobs[knob.knob], 0);
    instance->flushParameters();
    instance->idle();

    openEditor (100);
    showEditor();
    user().savePresetFromTheMenu ("Saved in the CLAP");

    juce::String problem;
    const auto saved = presets::readPresetValues (folder.getChildFile ("Saved in the CLAP.vstpreset"), problem);
    ASSERT_TRUE (saved.has_value()) << problem;
    for (const auto& knob : vellomire::knobs)
        EXPECT_NEAR ((*saved)[knob.knob], knobs[knob.knob], 1.0e-4f) << knob.id;
}
