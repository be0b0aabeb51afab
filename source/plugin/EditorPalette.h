// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The editor's colours, one list for the window and the questions drawn over it.

#include <juce_graphics/juce_graphics.h>

namespace editor_palette
{
constexpr juce::uint32 windowBackground = 0xff1a222e;
constexpr juce::uint32 headerTeal = 0xff5f8b86;
constexpr juce::uint32 headerText = 0xff16202b;
constexpr juce::uint32 captionText = 0xffd8dde2;
constexpr juce::uint32 valueBoxText = 0xffccd4db;
constexpr juce::uint32 valueBoxBackground = 0xff2b3643;

constexpr juce::uint32 knobTrack = 0xff38424f;
constexpr juce::uint32 highlight = 0xffe9e5d9;
constexpr juce::uint32 knobBodyTop = 0xff3a4655;
constexpr juce::uint32 knobBodyBottom = 0xff29323f;
constexpr juce::uint32 knobOutline = 0xff141b24;
constexpr juce::uint32 tickBoxOff = 0xff3c4a58;
} // namespace editor_palette
