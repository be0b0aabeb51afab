// SPDX-License-Identifier: AGPL-3.0-or-later
// The editor of the built VELLOMIRE.lv2 in our lilv host's window, driven by a user's mouse and
// keyboard through the X server: its size at the user's zoom and the host's ui:scaleFactor, what
// the host is asked (ui:resize), the picture it paints, and presets loaded from it.

#include "EditorPictures.h"
#include "EditorSettings.h"
#include "HostWindow.h"
#include "Lv2TestHost.h"
#include "ScopedUserHome.h"
#include "UserAtTheWindow.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace editor_pictures;

namespace
{
using Size = std::pair<int, int>;

class Lv2Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (plugin, nullptr);
        window = lv2test::HostWindow::open();
        if (window == nullptr)
            GTEST_SKIP() << "needs an X display; ctest also runs these tests under xvfb-run";
        window->setSize (1500, 1400);
    }

    void openEditor (int zoom, std::optional<float> hostScale = std::nullopt)
    {
        ASSERT_TRUE (vellomire::saveEditorSettings (vellomire::editorSettingsFile(), { zoom }));
        editor = std::make_unique<lv2test::Editor> (*plugin, instance, uris, window->id(), hostScale);
        runHostLoop();
    }

    Size asked() const { return { editor->getRequestedWidth(), editor->getRequestedHeight() }; }

    juce::Image picture()
    {
        const auto [width, height] = asked();
        return fromPixels (window->pixels (width, height), width, height);
    }

    // The host's loops turning for a while: audio blocks, its window's events, the UI's idle calls.
    void runHostLoop (int turns = 20)
    {
        std::vector<std::vector<float>> block (2, std::vector<float> (256, 0.0f));
        for (int i = 0; i < turns; ++i)
        {
            instance.process (block, 0, 256);
            window->dispatchEvents();
            EXPECT_TRUE (editor->idle());
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    UserAtTheWindow user()
    {
        return { *window, [this] { runHostLoop(); } };
    }

    void expectReported (const presets::KnobValues& values)
    {
        const auto& reported = instance.getReportedParameters();
        for (const auto& knob : vellomire::knobs)
        {
            const auto* id = knob.id;
            ASSERT_EQ (reported.count (id), 1u) << id;
            EXPECT_NEAR (reported.at (id), values[knob.knob], 1.0e-4f) << id;
        }
    }

    ScopedUserHome home;
    lv2test::World world { VELLOMIRE_LV2_BUNDLE_FOLDER };
    const LilvPlugin* plugin = world.findPlugin (VELLOMIRE_LV2_URI);
    lv2test::UridMap uris;
    lv2test::Instance instance { world, *plugin, uris, 48000.0, 1024 };
    std::unique_ptr<lv2test::HostWindow> window;
    std::unique_ptr<lv2test::Editor> editor;
};
} // namespace

TEST_F (Lv2Editor, AtTheDefaultZoomItPaintsTheDesignedWindowPixelForPixel)
{
    openEditor (100);
    EXPECT_EQ (asked(), Size (476, 452));
    EXPECT_EQ (pixelsThatDiffer (picture(), reference()), 0);
}

TEST_F (Lv2Editor, OpensAtTheUsersZoomAndTheHostsScaleMultipliesIt)
{
    openEditor (200);
    EXPECT_EQ (asked(), Size (952, 904));
    const auto measured = closeness (halved (picture()), reference());
    EXPECT_TRUE (measured.isClose()) << measured.meanDifference << " on average, " << measured.shareFarOff << " far off";

    editor.reset();
    openEditor (150, 2.0f);
    EXPECT_EQ (asked(), Size (1428, 1356));
}

TEST_F (Lv2Editor, AZoomTheUserPicksAsksTheHostToResize)
{
    openEditor (100);
    auto user = this->user();
    user.click (1);
    user.press ("equal", { "Control_L" });
    EXPECT_EQ (asked(), Size (595, 565));
    user.press ("minus", { "Control_L" });
    EXPECT_EQ (asked(), Size (476, 452));
}

// A preset a VST3 host wrote (the factory preset files are made by Steinberg's preset code from
// the VST3 bundle) loads from the LV2's window: the host hears each knob's new value (the LV2
// wrapper sends no gestures: LV2 has none for a plug-in to send).
TEST_F (Lv2Editor, APresetWrittenByAVst3HostLoadsFromTheKeyboard)
{
    const juce::File factoryFile (juce::String (VELLOMIRE_VST3_PRESETS_PATH) + "/Piano halo.vstpreset");
    ASSERT_TRUE (home.presetFolder().createDirectory());
    ASSERT_TRUE (factoryFile.copyFileTo (home.presetFolder().getChildFile ("Written by a VST3 host.vstpreset")));

    openEditor (100);
    user().loadPreviousPreset();
    expectReported ({ 55.0f, 22.0f, 20.0f, 45.0f });
}

// The preset saved from the CLAP's window (presets.saved_in_the_clap_window) loads here with the
// same four values.
TEST_F (Lv2Editor, APresetSavedInTheClapWindowLoadsWithTheSameValues)
{
    const char* exchange = std::getenv ("VELLOMIRE_PRESET_EXCHANGE");
    if (exchange == nullptr)
        GTEST_SKIP() << "run by ctest after presets.saved_in_the_clap_window";
    ::setenv ("HOME", exchange, 1);
    ASSERT_TRUE (juce::File (exchange).getChildFile (".vst3/presets/Kubro/VELLOMIRE/Saved in the CLAP.vstpreset").existsAsFile());

    openEditor (100);
    user().loadPreviousPreset();
    expectReported ({ 12.3f, 45.6f, 78.9f, 100.0f });
}
