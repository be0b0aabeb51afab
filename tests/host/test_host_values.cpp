// SPDX-License-Identifier: AGPL-3.0-or-later
// What a VST3 host may hand the knobs: values that are not numbers or lie outside 0..1, and texts
// without a number. With the audio through JUCE's VST3 hosting, as a DAW plays automation; and to
// the plug-in's own controller, made from the module's factory as a host makes it, as a host's
// generic editor sets a value or reads one from the user's text.

#include "../support/HostileValues.h"
#include "../support/TestPhrase.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

using namespace hosted;
using namespace Steinberg;

namespace
{
// A knob's value in percent as the plug-in saves it, NaN when the state does not have it.
float savedPercent (juce::AudioPluginInstance& plugin, const char* id)
{
    const auto state = componentState (plugin);
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (const auto* knob : xml->getChildIterator())
            if (knob->getStringAttribute ("id") == id)
                return (float) knob->getDoubleAttribute ("value");
    return std::numeric_limits<float>::quiet_NaN();
}

class HostedHostileValue : public ::testing::TestWithParam<hostile::Value>
{};

// The knob keeps its value or is limited to 0..1, the output stays finite, and the knob follows
// the host again afterwards (a NaN used to make every output sample NaN).
TEST_P (HostedHostileValue, WithTheAudioLeavesTheOutputFiniteAndTheKnobInItsRange)
{
    const auto& hostile = GetParam();
    constexpr int blockSize = 480;
    auto plugin = loadPlugin (48000.0, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, blockSize);
    auto* space = plugin->getParameters()[0];
    auto audio = testPhrase (48000, 29);
    juce::MidiBuffer midi;
    const auto processBlocks = [&] (int from, int to) {
        for (int block = from; block < to; ++block)
        {
            float* channels[] { audio[0].data() + block * blockSize, audio[1].data() + block * blockSize };
            juce::AudioBuffer<float> buffer (channels, 2, blockSize);
            plugin->processBlock (buffer, midi);
        }
    };

    space->setValue (hostile::startPercent / 100.0f);
    processBlocks (0, 25);
    space->setValue ((float) hostile.value);
    processBlocks (25, 50);
    EXPECT_EQ (savedPercent (*plugin, "SPACE"), hostile::expectedPercent (hostile, hostile::startPercent));

    space->setValue (hostile::recoveryPercent / 100.0f);
    processBlocks (50, 100);
    EXPECT_EQ (savedPercent (*plugin, "SPACE"), hostile::recoveryPercent);
    EXPECT_TRUE (hostile::allFinite (audio));
}

INSTANTIATE_TEST_SUITE_P (HostileValues, HostedHostileValue, ::testing::ValuesIn (hostile::values), hostile::testName);

// The audio component and its controller from the module's factory, connected to each other.
class Vst3Controller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (module.factory, nullptr);
        PClassInfo componentClass {};
        ASSERT_EQ (module.factory->getClassInfo (0, &componentClass), kResultOk);
        ASSERT_EQ (module.factory->createInstance (componentClass.cid, Vst::IComponent::iid, (void**) &component), kResultOk);
        ASSERT_EQ (component->initialize (nullptr), kResultOk);
        TUID controllerClass {};
        ASSERT_EQ (component->getControllerClassId (controllerClass), kResultOk);
        ASSERT_EQ (module.factory->createInstance (controllerClass, Vst::IEditController::iid, (void**) &controller), kResultOk);
        ASSERT_EQ (controller->initialize (nullptr), kResultOk);
        ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint), kResultOk);
        ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint), kResultOk);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    void TearDown() override
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }
        for (FUnknown* point : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    // A text as the host hands it over, in UTF-16.
    static void toString128 (const std::string& text, Vst::String128 result)
    {
        size_t i = 0;
        for (; i < text.size() && i < 127; ++i)
            result[i] = (Vst::TChar) text[i];
        result[i] = 0;
    }

    LoadedModule module;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    const Vst::ParamID space = (Vst::ParamID) vst3IdFor ("SPACE").getLargeIntValue();
};

// setParamNormalized, as a host's generic editor or a controller script calls it.
TEST_F (Vst3Controller, HostileValuesKeepTheKnobOrAreLimited)
{
    for (const auto& hostile : hostile::values)
    {
        SCOPED_TRACE (hostile.name);
        ASSERT_EQ (controller->setParamNormalized (space, hostile::startPercent / 100.0), kResultOk);
        controller->setParamNormalized (space, hostile.value);
        EXPECT_DOUBLE_EQ (controller->getParamNormalized (space),
                          hostile::expectedPercent (hostile, hostile::startPercent) / 100.0);
    }
}

// getParamValueByString: a text without a number is an error, not a value for the host to use
// ("nan" used to give NaN, "abc" 0); a number, with or without its unit, is limited to the range.
TEST_F (Vst3Controller, TextsWithoutANumberAreAnError)
{
    for (const auto& text : hostile::refusedTexts)
    {
        Vst::String128 string {};
        toString128 (text, string);
        Vst::ParamValue value = 7.0;
        EXPECT_NE (controller->getParamValueByString (space, string, value), kResultOk) << '"' << text << '"';
    }
    for (const auto& [text, percent] : hostile::acceptedTexts)
    {
        Vst::String128 string {};
        toString128 (text, string);
        Vst::ParamValue value = -1.0;
        ASSERT_EQ (controller->getParamValueByString (space, string, value), kResultOk) << '"' << text << '"';
        EXPECT_FLOAT_EQ ((float) value, percent / 100.0f) << '"' << text << '"';
    }
}
} // namespace
