// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// A user at VELLOMIRE's window inside a host's, in any format: clicks and keys go through the X
// server (lv2test::HostWindow), and the host's loop turns after each so the plug-in sees them.

#include "../lv2/HostWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

class UserAtTheWindow
{
public:
    // background: a point of the editor's background in the window, where a click gives the
    // editor the keyboard and the right button opens its menu.
    UserAtTheWindow (lv2test::HostWindow& windowIn, std::function<void()> runHostLoopIn,
                     std::pair<int, int> backgroundIn = { 8, 300 })
        : window (windowIn), runHostLoop (std::move (runHostLoopIn)), background (backgroundIn)
    {}

    void click (int button)
    {
        ASSERT_TRUE (window.click (background.first, background.second, button));
        runHostLoop();
    }

    void press (const char* key, const std::vector<const char*>& modifiers = {})
    {
        ASSERT_TRUE (window.pressKey (key, modifiers));
        runHostLoop();
    }

    // The window's keys: Page Up loads the previous preset.
    void loadPreviousPreset()
    {
        click (1);
        press ("Page_Up");
    }

    // "Save preset as..." from the right button's menu (down past the two preset lists, Previous
    // and Next), the name typed into the dialog and confirmed with Return.
    void savePresetFromTheMenu (const char* name)
    {
        click (1);
        click (3);
        for (int i = 0; i < 5; ++i)
            press ("Down");
        press ("Return");
        ASSERT_TRUE (window.type (name));
        runHostLoop();
        press ("Return");
    }

private:
    lv2test::HostWindow& window;
    std::function<void()> runHostLoop;
    std::pair<int, int> background;
};
