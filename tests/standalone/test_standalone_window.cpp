// SPDX-License-Identifier: AGPL-3.0-or-later
// The Standalone's window as a user meets it on an X display: it opens at the user's zoom, follows
// a zoom picked from the keyboard, and loads presets (the user's own, and one saved from the
// CLAP's window) from the keyboard. The knobs it ends with are read from the settings it saves
// when it quits (SIGTERM).

#include "../lv2/HostWindow.h"
#include "../tools/ChildProgram.h"
#include "EditorSettings.h"
#include "ScopedUserHome.h"
#include "UserAtTheWindow.h"
#include "presets/PresetLibrary.h"
#include "state/SavedState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace
{
using Size = std::pair<int, int>;

class StandaloneWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display; ctest runs these tests under xvfb-run";
    }

    void TearDown() override
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    // Starts the Standalone with the user's zoom and waits for its window.
    void launch (int zoom)
    {
        ASSERT_TRUE (vellomire::saveEditorSettings (vellomire::editorSettingsFile(), { zoom }));
        const auto home = juce::File ("~");
        pid = spawnProgram (VELLOMIRE_STANDALONE_PATH, {}, home, home.getChildFile ("standalone.out"),
                            home.getChildFile ("standalone.err"));
        for (int i = 0; i < 200 && window == nullptr; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            window = lv2test::HostWindow::find ("VELLOMIRE");
        }
        ASSERT_NE (window, nullptr) << "no window: " << home.getChildFile ("standalone.err").loadFileAsString();
        settle();
    }

    // Quits as a session manager ends it; the Standalone saves its settings on the way out.
    void quit()
    {
        ASSERT_GT (pid, 0);
        ::kill (pid, SIGTERM);
        int status = -1;
        ::waitpid (pid, &status, 0);
        pid = -1;
        window.reset();
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
    }

    void settle() const { std::this_thread::sleep_for (std::chrono::milliseconds (700)); }

    Size size() const { return { window->getWidth(), window->getHeight() }; }

    // At the editor's background in its bottom left corner, below the title bar and the
    // Standalone's notice.
    UserAtTheWindow user()
    {
        return { *window, [this] { settle(); }, { 6, window->getHeight() - 6 } };
    }

    // The knobs in the state the Standalone saved when it quit.
    std::optional<presets::KnobValues> savedKnobs() const
    {
        const auto settings = juce::parseXML (juce::File ("~/.config/VELLOMIRE.settings"));
        if (settings == nullptr)
            return std::nullopt;
        juce::MemoryBlock state;
        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "filterState")
                state.fromBase64Encoding (value->getStringAttribute ("val"));
        return vellomire::state::knobValuesIn (state.getData(), (int) state.getSize());
    }

    void expectSavedKnobs (const presets::KnobValues& expected) const
    {
        const auto saved = savedKnobs();
        ASSERT_TRUE (saved.has_value());
        for (const auto& knob : vellomire::knobs)
            EXPECT_NEAR ((*saved)[knob.knob], expected[knob.knob], 1.0e-4f) << knob.id;
    }

    // The Standalone places the editor below its notice at a whole position in the editor's own,
    // scaled coordinates (30 pixels are 17 at 175 %), so its window may take a pixel more.
    void expectSize (Size expected) const
    {
        EXPECT_NEAR (size().first, expected.first, 1);
        EXPECT_NEAR (size().second, expected.second, 1);
    }

    ScopedUserHome home;
    pid_t pid = -1;
    std::unique_ptr<lv2test::HostWindow> window;
};
} // namespace

// The window around the editor (its title bar with the Options button, the notice that the input
// is muted) stays the same; the editor inside takes the zoom's size.
TEST_F (StandaloneWindow, OpensAtTheUsersZoomAndFollowsAZoomPickedFromTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE (launch (100));
    const auto [frameWidth, frameHeight] = std::pair (size().first - 476, size().second - 452);
    EXPECT_GE (frameWidth, 0);
    EXPECT_GE (frameHeight, 0);
    quit();

    ASSERT_NO_FATAL_FAILURE (launch (150));
    expectSize ({ 714 + frameWidth, 678 + frameHeight });
    auto user = this->user();
    user.click (1);
    user.press ("equal", { "Control_L" });
    expectSize ({ 833 + frameWidth, 791 + frameHeight });
    quit();
    EXPECT_EQ (vellomire::loadEditorSettings (vellomire::editorSettingsFile()).zoomPercent, 175);
}

TEST_F (StandaloneWindow, APresetOfTheUsersLoadsFromTheKeyboard)
{
    ASSERT_TRUE (home.presetFolder().createDirectory());
    ASSERT_TRUE (juce::File (juce::String (VELLOMIRE_VST3_PRESETS_PATH) + "/Piano halo.vstpreset")
                     .copyFileTo (home.presetFolder().getChildFile ("Mine.vstpreset")));
    ASSERT_NO_FATAL_FAILURE (launch (100));
    user().loadPreviousPreset();
    quit();
    expectSavedKnobs ({ 55.0f, 22.0f, 20.0f, 45.0f });
}

// The preset saved from the CLAP's window (presets.saved_in_the_clap_window) loads here with the
// same four values.
TEST_F (StandaloneWindow, APresetSavedInTheClapWindowLoadsWithTheSameValues)
{
    const char* exchange = std::getenv ("VELLOMIRE_PRESET_EXCHANGE");
    if (exchange == nullptr)
        GTEST_SKIP() << "run by ctest after presets.saved_in_the_clap_window";
    const auto presetFile = juce::File (exchange).getChildFile (".vst3/presets/Kubro/VELLOMIRE/Saved in the CLAP.vstpreset");
    ASSERT_TRUE (presetFile.existsAsFile());
    // In this test's own home: the Standalone's settings stay out of the shared folder.
    ASSERT_TRUE (home.presetFolder().createDirectory());
    ASSERT_TRUE (presetFile.copyFileTo (home.presetFolder().getChildFile (presetFile.getFileName())));

    ASSERT_NO_FATAL_FAILURE (launch (100));
    user().loadPreviousPreset();
    quit();
    expectSavedKnobs ({ 12.3f, 45.6f, 78.9f, 100.0f });
}
