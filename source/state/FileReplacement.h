// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Files that other instances and other programs may read or write at the same moment (the window
// settings, the user's presets) are never seen half-written: the new contents go to a file of
// their own in the same folder, which then takes the old file's place in one rename.

#include <juce_core/juce_core.h>

namespace vellomire
{
// Creates the folder when needed. False when the file cannot be written; the old one is then
// untouched and no temporary file is left behind.
bool replaceFileContents (const juce::File& target, const void* data, size_t size);
} // namespace vellomire
