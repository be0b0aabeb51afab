// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What a knob takes of a value from outside the plug-in: a host's automation, a host's generic
// editor, a controller script, the text typed into the editor's value box. The same rules in
// every format:
// - a value that is not a number, or is infinite, is no value: the knob keeps the one it has (a
//   NaN passes every range limit, and once in the smoothers it silences the plug-in until a
//   reset);
// - any other value is limited to the knob's range;
// - a text is the decimal number it starts with (after spaces; a "%" or anything else after the
//   number is left aside), limited to the range. A text that starts with no number ("abc", "",
//   "nan", "inf"), or whose number is infinite ("1e999"), is refused.
// The CLAP bridge applies these to every value and text itself. In the VST3 and the LV2 the
// values pass JUCE's wrappers, which (patches/juce-8.0.6-*-values-from-hosts.patch) drop what is
// not a finite number and limit the rest; their texts are read by the knob's own text conversion,
// valueForText.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace vellomire::host_values
{
// A host's value in the knob's own units, limited to the range; none when it is no value.
std::optional<float> knobValue (double value, const juce::NormalisableRange<float>& range) noexcept;

// The decimal number a text starts with, after spaces; none when it starts with none or the
// number is infinite.
std::optional<double> leadingNumber (const juce::String& text);

// A knob parameter's text conversion: the text's number limited to the range, or NaN (no value,
// which every format refuses) for a text it does not take.
float valueForText (const juce::String& text, const juce::NormalisableRange<float>& range);

// JUCE's number reader gathers an exponent's digits in an int without a limit, so a number like
// "1e9999999999" overflows it (undefined behaviour): true when a text holds an exponent of more
// significant digits than any number of ours needs. Such a text is never read as a number.
bool hasExponentTooLongToRead (const juce::String& text);
} // namespace vellomire::host_values
