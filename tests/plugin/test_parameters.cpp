// SPDX-License-Identifier: AGPL-3.0-or-later
#include <gtest/gtest.h>

#include "HostileValues.h"
#include "PluginProcessor.h"

#include <cmath>

namespace
{
// Looks up a parameter by its ID and returns it by reference; the expectation tags a failed lookup
// with the ID that was asked for.
juce::RangedAudioParameter& parameter (VellomireAudioProcessor& p, const char* id)
{
    auto* param = p.valueTreeState.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}
} // namespace

TEST (Parameters, ListedInOrderWithNamesDefaultsAndUnit)
{
    VellomireAudioProcessor processor;
    struct Expected
    {
        const char* id;
        const char* name;
        float defaultValue;
        const char* text;
    };
    // The order, names and defaults the processor must list; a default of 65 on the 0–100 range is
    // the normalised value 0.65 checked below, and its text is the whole number "65".
    const Expected expected[] = { { "SPACE", "Space", 65.0f, "65" },
                                  { "FILTER", "Shimmer", 35.0f, "35" },
                                  { "GRAIN", "Grain", 25.0f, "25" },
                                  { "WASH", "Wash", 55.0f, "55" } };

    const auto& params = processor.getParameters();
    // The ASSERT ends the test before expected[] is indexed unless there are exactly four
    // parameters.
    ASSERT_EQ (params.size(), 4);
    for (int index = 0; index < 4; ++index)
    {
        const auto& e = expected[index];
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (params[index]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), e.id);
        EXPECT_EQ (param->getName (100), e.name);
        EXPECT_EQ (param->getLabel(), "%");
        EXPECT_EQ (param->get(), e.defaultValue);
        // The cast calls the base class's getDefaultValue, which is normalised: for Shimmer, 35 /
        // 100 = 0.35.
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (param)->getDefaultValue(), e.defaultValue / 100.0f);
        EXPECT_EQ (param->getCurrentValueAsText(), e.text);
        EXPECT_EQ (param->range.start, 0.0f);
        EXPECT_EQ (param->range.end, 100.0f);
        // A step of 0.1 from 0 to 100 with skew 1 gives a linear grid of 1001 values.
        EXPECT_EQ (param->range.interval, 0.1f);
        EXPECT_EQ (param->range.skew, 1.0f);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST (Parameters, ValueTextRoundsHalvesToEvenWholeNumbers)
{
    VellomireAudioProcessor processor;
    auto& space = parameter (processor, "SPACE");
    // The text is a whole number, with halves rounding to even: 12.5 gives "12" but 13.5 gives
    // "14", and 99.6 rounds up to "100".
    const std::pair<float, const char*> cases[] = { { 12.5f, "12" },  { 13.5f, "14" }, { 0.4f, "0" },
                                                    { 99.6f, "100" }, { 0.0f, "0" },   { 100.0f, "100" } };
    for (auto [value, text] : cases)
        EXPECT_EQ (space.getText (space.convertTo0to1 (value), 2), text) << value;
}

TEST (Parameters, TextAndHostValuesSnapToTheTenthGrid)
{
    VellomireAudioProcessor processor;
    auto& wash = parameter (processor, "WASH");

    // "42.37" lies between the steps 42.3 and 42.4 and is stored as the nearer one, 42.4.
    wash.setValueNotifyingHost (wash.getValueForText ("42.37"));
    EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue ("WASH")->load(), 42.4f);

    // 0.12345 normalised is 12.345 on the range, which is stored as the step 12.3.
    wash.setValueNotifyingHost (0.12345f); // 12.345 from a host, between two steps
    EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue ("WASH")->load(), 12.3f);

    // A text above the range is limited to its end, 100, exactly.
    wash.setValueNotifyingHost (wash.getValueForText ("150"));
    EXPECT_EQ (processor.valueTreeState.getRawParameterValue ("WASH")->load(), 100.0f);
}

// A text is the number it starts with (a unit or anything after it left aside), limited to the
// range; a text without a number, or with an infinite one, is no value (NaN), which every
// format's host refuses and the editor's value box ignores.
TEST (Parameters, TextWithoutANumberIsNoValue)
{
    VellomireAudioProcessor processor;
    auto& wash = parameter (processor, "WASH");
    for (const auto& text : hostile::refusedTexts)
        EXPECT_TRUE (std::isnan (wash.getValueForText (text))) << '"' << text << '"';
    // An exponent JUCE's number reader would overflow an int on is never read.
    EXPECT_TRUE (std::isnan (wash.getValueForText ("1e9999999999")));
    // Each accepted text must map exactly to the normalised value of its listed percent, compared
    // with EXPECT_EQ and not within a tolerance.
    for (const auto& [text, percent] : hostile::acceptedTexts)
        EXPECT_EQ (wash.getValueForText (text), wash.convertTo0to1 (percent)) << '"' << text << '"';
}

TEST (Parameters, AudioThreadSeesTheSnappedValueScaled)
{
    VellomireAudioProcessor processor;
    processor.prepareToPlay (44100.0, 64);
    auto& wash = parameter (processor, "WASH");
    wash.setValueNotifyingHost (wash.getValueForText ("42.37"));
    processor.prepareToPlay (44100.0, 64); // no ramp: the stream starts at the new value

    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    juce::MidiBuffer midi;
    // One 16-sample block of silence; the processor fills its parameter streams while running it.
    processor.processBlock (buffer, midi);

    // Sample 15 is the block's last; the stream holds the percent scaled by 0.01, so 42.4 must
    // arrive as exactly 42.4f * 0.01f, about 0.424.
    EXPECT_EQ (processor.getParameterStreams().getSample ((int) vellomire::Knob::wash, 15), 42.4f * 0.01f);
    EXPECT_FLOAT_EQ (processor.getParameterStreams().getSample ((int) vellomire::Knob::wash, 15), 0.424f);
}
