// SPDX-License-Identifier: AGPL-3.0-or-later
// Hostile input: NaN and infinities from a broken upstream plug-in, and finite levels far beyond
// full scale. The plug-in takes non-finite samples as silence, keeps its output finite for any
// finite input, and nothing it hears latches: the tail and the ducking recover.

#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float largest = std::numeric_limits<float>::max();

using Signal = std::vector<std::vector<float>>; // [channel][sample]

Signal noise (int channels, int length, float level, int seed)
{
    juce::Random random (seed);
    Signal signal ((size_t) channels, std::vector<float> ((size_t) length));
    for (auto& channel : signal)
        for (auto& x : channel)
            x = level * (2.0f * random.nextFloat() - 1.0f);
    return signal;
}

void setLayout (VellomireAudioProcessor& processor, int channels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    ASSERT_TRUE (processor.setBusesLayout (layout));
}

void setAllParameters (VellomireAudioProcessor& processor, float value)
{
    for (const char* id : vellomire::knobIds)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

// Runs a signal through a prepared processor in blocks and returns what comes out.
Signal render (VellomireAudioProcessor& processor, const Signal& input)
{
    const int channels = (int) input.size();
    const int length = (int) input[0].size();
    Signal output = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        juce::AudioBuffer<float> buffer (channels, n);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, output[(size_t) c].begin() + start);
    }
    return output;
}

Signal renderFresh (const Signal& input, float parameterValue = -1.0f)
{
    VellomireAudioProcessor processor;
    setLayout (processor, (int) input.size());
    if (parameterValue >= 0.0f)
        setAllParameters (processor, parameterValue);
    processor.prepareToPlay (sampleRate, blockSize);
    return render (processor, input);
}

::testing::AssertionResult allFinite (const Signal& signal)
{
    for (size_t c = 0; c < signal.size(); ++c)
        for (size_t i = 0; i < signal[c].size(); ++i)
            if (! std::isfinite (signal[c][i]))
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << " is " << signal[c][i];
    return ::testing::AssertionSuccess();
}

} // namespace

// A non-finite input sample is silence, for the dry and the wet path alike: the output is the
// very output of the same input with zeros in those places, bit for bit, before and after.
TEST (RobustInput, NonFiniteSamplesAreHeardAsSilence)
{
    struct Case
    {
        const char* what;
        int channels;
        std::function<void (Signal&)> poison;
    };
    const int second = (int) sampleRate;
    const Case cases[] = {
        { "one NaN on the left", 2, [] (Signal& s) { s[0][1000] = notANumber; } },
        { "+inf on both sides", 2, [] (Signal& s) { s[0][777] = s[1][777] = infinity; } },
        { "-inf on the right, at a block edge", 2, [] (Signal& s) { s[1][blockSize - 1] = -infinity; } },
        { "a burst of NaN across blocks", 2, [] (Signal& s) { std::fill (s[0].begin() + 3000, s[0].begin() + 5000, notANumber);
                                                              std::fill (s[1].begin() + 3000, s[1].begin() + 5000, notANumber); } },
        { "every other sample infinite", 2, [&] (Signal& s) { for (size_t i = 0; i < (size_t) second; i += 2) s[0][i] = s[1][i + 1] = i % 4 == 0 ? infinity : -infinity; } },
        { "NaN in mono", 1, [] (Signal& s) { std::fill (s[0].begin() + 100, s[0].begin() + 400, notANumber); } },
        { "NaN in the tail", 2, [&] (Signal& s) { s[0][(size_t) second + 5000] = notANumber; s[1][(size_t) second + 9000] = -infinity; } },
    };
    for (const auto& c : cases)
    {
        auto clean = noise (c.channels, 3 * second, 0.5f, 11);
        for (auto& channel : clean)
            std::fill (channel.begin() + second, channel.end(), 0.0f);

        auto poisoned = clean;
        c.poison (poisoned);
        auto zeroed = poisoned;
        for (auto& channel : zeroed)
            for (auto& x : channel)
                if (! std::isfinite (x))
                    x = 0.0f;

        const auto expected = renderFresh (zeroed);
        const auto actual = renderFresh (poisoned);
        ASSERT_TRUE (allFinite (actual)) << c.what;
        for (size_t ch = 0; ch < expected.size(); ++ch)
            for (size_t i = 0; i < expected[ch].size(); ++i)
                ASSERT_EQ (actual[ch][i], expected[ch][i]) << c.what << ": channel " << ch << " sample " << i;
    }
}

// Finite input up to the largest float never makes the output non-finite, at the default
// settings and with every knob at either end.
TEST (RobustInput, FiniteInputOfAnyMagnitudeGivesFiniteOutput)
{
    struct Case
    {
        const char* what;
        std::function<float (int channel, int i)> sample;
    };
    const Case cases[] = {
        { "largest float on both sides", [] (int, int) { return largest; } },
        { "largest negative float", [] (int, int) { return -largest; } },
        { "largest float, opposite sides", [] (int c, int) { return c == 0 ? largest : -largest; } },
        { "largest float alternating", [] (int, int i) { return i % 2 == 0 ? largest : -largest; } },
        { "square wave at 1e38", [] (int, int i) { return (i / 50) % 2 == 0 ? 1e38f : -1e38f; } },
        { "sine at 1e30", [] (int c, int i) { return 1e30f * std::sin (0.05f * (float) i + (float) c); } },
        { "sine at 1e6", [] (int, int i) { return 1e6f * std::sin (0.01f * (float) i); } },
    };
    for (float parameterValue : { -1.0f, 0.0f, 100.0f })
    {
        for (const auto& c : cases)
        {
            Signal input (2, std::vector<float> ((size_t) (2 * sampleRate), 0.0f));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < (int) (0.5 * sampleRate); ++i)
                    input[(size_t) ch][(size_t) i] = c.sample (ch, i);
            EXPECT_TRUE (allFinite (renderFresh (input, parameterValue))) << c.what << ", knobs at " << parameterValue;
        }
    }
}

// After a blast at the largest float and the length of the tail in silence, the plug-in sounds
// as a fresh one does: nothing stayed stuck (a saturated ducking envelope, a poisoned delay line).
TEST (RobustInput, NothingLatchesAfterAnOverload)
{
    const size_t second = (size_t) sampleRate;
    auto input = noise (2, 17 * (int) second, 0.5f, 5);
    for (auto& channel : input)
    {
        std::fill (channel.begin(), channel.begin() + (long) second, largest);
        std::fill (channel.begin() + (long) second, channel.begin() + 15 * (long) second, 0.0f);
    }
    VellomireAudioProcessor overloaded;
    overloaded.prepareToPlay (sampleRate, blockSize);
    const auto output = render (overloaded, input);
    ASSERT_TRUE (allFinite (output));

    Signal music;
    for (const auto& channel : input)
        music.emplace_back (channel.begin() + 15 * (long) second, channel.end());
    const auto fresh = renderFresh (music);

    // At the default settings the dry gain is exactly 1, so output minus input is the wet signal.
    const auto wetLevel = [] (const std::vector<float>& out, const std::vector<float>& in, size_t from) {
        double sum = 0.0;
        for (size_t i = from; i < out.size(); ++i)
            sum += ((double) out[i] - in[i]) * ((double) out[i] - in[i]);
        return std::sqrt (sum / (double) (out.size() - from));
    };
    for (size_t c = 0; c < 2; ++c)
    {
        // The shimmer's random grain choices run on differently, so the two differ in detail; a
        // stuck ducking gain alone would be 10 dB down, a poisoned path far more.
        const double ratio = wetLevel (output[c], input[c], 15 * second) / wetLevel (fresh[c], music[c], 0);
        EXPECT_NEAR (20.0 * std::log10 (ratio), 0.0, 1.0) << "channel " << c;
    }
}

// A knob's value that is not a number (JUCE limits infinities to the range, not NaN), reaching the processor past every format's checks
// (here straight through the parameter): the knob keeps its last value, so the output is the very
// output of the knob left alone, bit for bit, and finite.
TEST (RobustInput, AKnobValueThatIsNotAFiniteNumberKeepsTheLastOne)
{
    const auto input = noise (2, 40 * blockSize, 0.3f, 11);
    const auto untouched = renderFresh (input);

    VellomireAudioProcessor processor;
    setLayout (processor, 2);
    processor.prepareToPlay (sampleRate, blockSize);
    Signal output = input;
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        if (block == 5)
            for (const char* id : { "SPACE", "WASH" })
                processor.valueTreeState.getParameter (id)->setValueNotifyingHost (notANumber);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + block * blockSize, blockSize);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize,
                       output[(size_t) c].begin() + block * blockSize);
    }
    EXPECT_TRUE (allFinite (output));
    EXPECT_EQ (output, untouched);
}
