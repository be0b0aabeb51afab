// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What a user chooses for the plug-in window once, for every project and every format: the zoom
// each new window opens at. Kept in a small text file of the user's own
// ($XDG_CONFIG_HOME/VELLOMIRE/editor.conf, else ~/.config/VELLOMIRE/editor.conf), never in a
// project, so projects stay as they are and move between machines unchanged.

#include <juce_core/juce_core.h>

#include <array>

namespace vellomire
{
// The zooms the window offers, in percent of its designed size.
inline constexpr std::array<int, 5> zoomSteps { 100, 125, 150, 175, 200 };

struct EditorSettings
{
    int zoomPercent = zoomSteps.front(); // always one of zoomSteps
};

juce::File editorSettingsFile();

// A missing, unreadable or damaged file gives the defaults; a value that is not one of ours is
// left at its default.
EditorSettings loadEditorSettings (const juce::File& file);

// Replaces the file whole (written beside it, then renamed), so an instance saving at the same
// moment, or one reading, never sees half a file. False when it cannot be written.
bool saveEditorSettings (const juce::File& file, const EditorSettings& settings);
} // namespace vellomire
