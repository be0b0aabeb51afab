// SPDX-License-Identifier: AGPL-3.0-or-later
// The built bundle's editor through JUCE's VST3 hosting, in a window of the host's on the X server,
// driven by a user's mouse and keyboard: its size at the user's zoom and the host's content scale,
// what the host is told (IPlugFrame::resizeView), the picture it paints, and presets loaded and
// saved from it as a VST3 host sees them.

#include "../lv2/HostWindow.h"
#include "EditorPictures.h"
#include "HostedPlugin.h"
#include "ScopedUserHome.h"
#include "UserAtTheWindow.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

using namespace hosted;
using namespace editor_pictures;

// JUCE's own step of its message loop on Linux (what runDispatchLoopUntil turns, which this host's
// modules leave out): a host's event loop turning once.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
using Size = std::pair<int, int>;

// What the host hears from the plug-in's parameters, in order.
struct HostRecord final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        events.push_back ("set " + name (p, index));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        events.push_back ("begin " + name (p, index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        events.push_back ("end " + name (p, index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    static std::string name (juce::AudioProcessor* p, int index) { return p->getParameters()[index]->getName (20).toStdString(); }
    std::vector<std::string> events;
};

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = lv2test::HostWindow::open();
        if (window == nullptr)
            GTEST_SKIP() << "needs an X display; ctest also runs these tests under xvfb-run";
        window->setSize (1500, 1400);
        plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->addListener (&host);
    }

    void TearDown() override
    {
        editor.reset();
        if (plugin != nullptr)
            plugin->removeListener (&host);
    }

    // The user's zoom as the plug-in keeps it, written here by hand: the file is plain text.
    void setUsersZoom (int zoom)
    {
        const auto file = home.configFolder().getChildFile ("VELLOMIRE/editor.conf");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("zoom=" + juce::String (zoom) + "\n"));
    }

    void openEditor (int zoom)
    {
        setUsersZoom (zoom);
        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0, (void*) window->id());
        editor->setVisible (true);
        runHostLoop();
    }

    Size size() const { return { editor->getWidth(), editor->getHeight() }; }

    juce::Image picture()
    {
        const auto [width, height] = size();
        return fromPixels (window->pixels (width, height), width, height);
    }

    // The host's loop turning for a while: its window's events, then every message and event
    // the plug-in's and the host's JUCE have waiting.
    void runHostLoop (int turns = 20)
    {
        for (int i = 0; i < turns; ++i)
        {
            window->dispatchEvents();
            while (juce::detail::dispatchNextMessageOnSystemQueue (true))
                ;
            juce::Thread::sleep (10);
        }
    }

    UserAtTheWindow user()
    {
        return { *window, [this] { runHostLoop(); } };
    }

    // The four knobs as the host's parameters show them, in percent.
    static std::vector<float> knobs (juce::AudioPluginInstance& instance)
    {
        std::vector<float> values;
        for (int i = 0; i < 4; ++i)
            values.push_back (instance.getParameters()[i]->getValue() * 100.0f);
        return values;
    }

    static void expectKnobs (juce::AudioPluginInstance& instance, const std::vector<float>& expected)
    {
        const auto values = knobs (instance);
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_NEAR (values[k], expected[k], 1.0e-3f) << "knob " << k; // the host's normalised float
    }

    // Each knob as one gesture, in the order the host lists them.
    void expectOneGesturePerKnob()
    {
        std::vector<std::string> expected;
        for (const char* name : { "Space", "Shimmer", "Grain", "Wash" })
            for (const char* step : { "begin ", "set ", "end " })
                expected.push_back (step + std::string (name));
        EXPECT_EQ (host.events, expected);
    }

    juce::File presetFolder() const { return juce::File ("~/.vst3/presets/Kubro/VELLOMIRE"); }

    ScopedUserHome home;
    std::unique_ptr<lv2test::HostWindow> window;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HostRecord host;
};
} // namespace

TEST_F (HostedEditor, AtTheDefaultZoomItPaintsTheDesignedWindowPixelForPixel)
{
    openEditor (100);
    EXPECT_EQ (size(), Size (476, 452));
    EXPECT_FALSE (editor->isResizable()) << "sized by the plug-in (resizeView), not dragged by the user";
    EXPECT_EQ (pixelsThatDiffer (picture(), reference()), 0);
}

TEST_F (HostedEditor, OpensAtTheUsersZoomAndTheHostsContentScaleMultipliesIt)
{
    openEditor (200);
    EXPECT_EQ (size(), Size (952, 904));
    const auto measured = closeness (halved (picture()), reference());
    EXPECT_TRUE (measured.isClose()) << measured.meanDifference << " on average, " << measured.shareFarOff << " far off";

    // The host's content scale factor (IPlugViewContentScaleSupport) on top of the user's zoom.
    editor->setScaleFactor (1.5f);
    runHostLoop();
    EXPECT_EQ (size(), Size (1428, 1356));
    editor->setScaleFactor (1.0f);
    runHostLoop();
    EXPECT_EQ (size(), Size (952, 904));
}

// A zoom the user picks is told to the host (resizeView, which JUCE's host answers with onSize)
// and kept in the user's settings file for new windows.
TEST_F (HostedEditor, AZoomTheUserPicksIsToldToTheHost)
{
    openEditor (100);
    auto user = this->user();
    user.click (1);
    user.press ("equal", { "Control_L" });
    EXPECT_EQ (size(), Size (595, 565));
    EXPECT_TRUE (home.configFolder().getChildFile ("VELLOMIRE/editor.conf").loadFileAsString().contains ("zoom=125"));
    user.press ("minus", { "Control_L" });
    EXPECT_EQ (size(), Size (476, 452));
}

// A preset loaded from the window (Page Up: the previous one, here the last, a file of the user's)
// reaches the host as a gesture per knob: the host records it as automation and undoes it whole.
TEST_F (HostedEditor, APresetLoadedFromTheKeyboardReachesTheHostAsGestures)
{
    ASSERT_TRUE (presetFolder().createDirectory());
    ASSERT_TRUE (juce::File (juce::String (VELLOMIRE_VST3_PRESETS_PATH) + "/Piano halo.vstpreset")
                     .copyFileTo (presetFolder().getChildFile ("Mine.vstpreset")));
    openEditor (100);
    user().loadPreviousPreset();
    expectOneGesturePerKnob();
    expectKnobs (*plugin, { 55.0f, 22.0f, 20.0f, 45.0f });
}

// Save preset as... in the VST3's window: a VST3 host's preset browser loads the file into another
// instance with the same four values.
TEST_F (HostedEditor, APresetSavedInTheWindowLoadsInTheHostsPresetBrowser)
{
    const std::vector<float> values { 12.3f, 45.6f, 78.9f, 100.0f };
    for (int i = 0; i < 4; ++i)
        plugin->getParameters()[i]->setValueNotifyingHost (values[(size_t) i] / 100.0f);
    openEditor (100);
    user().savePresetFromTheMenu ("Saved in the VST3");

    juce::MemoryBlock file;
    ASSERT_TRUE (presetFolder().getChildFile ("Saved in the VST3.vstpreset").loadFileAsData (file));
    const auto other = loadPlugin();
    ASSERT_TRUE (loadPresetFile (*other, file));
    expectKnobs (*other, values);
}

// The preset saved from the CLAP's window (presets.saved_in_the_clap_window), through the VST3
// host's preset browser and from the VST3's own window.
TEST_F (HostedEditor, APresetSavedInTheClapWindowLoadsWithTheSameValues)
{
    const char* exchange = std::getenv ("VELLOMIRE_PRESET_EXCHANGE");
    if (exchange == nullptr)
        GTEST_SKIP() << "run by ctest after presets.saved_in_the_clap_window";
    ::setenv ("HOME", exchange, 1);
    const std::vector<float> saved { 12.3f, 45.6f, 78.9f, 100.0f };

    juce::MemoryBlock file;
    ASSERT_TRUE (presetFolder().getChildFile ("Saved in the CLAP.vstpreset").loadFileAsData (file));
    const auto other = loadPlugin();
    ASSERT_TRUE (loadPresetFile (*other, file));
    expectKnobs (*other, saved);

    openEditor (100);
    user().loadPreviousPreset();
    expectOneGesturePerKnob();
    expectKnobs (*plugin, saved);
}
