// SPDX-License-Identifier: AGPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PluginProcessor.h"

// The whole effect through the processor, as a host drives it: no play head (120 BPM, stopped),
// blocks of 512 samples, in place.
namespace
{
using Channels = std::vector<std::vector<float>>;

void setRaw (VellomireAudioProcessor& p, const char* id, float value)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void useLayout (VellomireAudioProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));
}

// Processes the input in place, block by block, and returns the output.
Channels render (VellomireAudioProcessor& p, Channels signal, int blockSize = 512, int firstBlockSize = 512)
{
    const int channels = (int) signal.size();
    const int length = (int) signal[0].size();
    juce::AudioBuffer<float> buffer (channels, std::max (blockSize, firstBlockSize));
    juce::MidiBuffer midi;
    for (int start = 0; start < length;)
    {
        const int n = std::min (start == 0 ? firstBlockSize : blockSize, length - start);
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, signal[(size_t) c].data() + start, n);
        p.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, signal[(size_t) c].begin() + start);
        start += n;
    }
    return signal;
}

Channels impulse (int channels, int length)
{
    Channels x ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    for (auto& channel : x)
        channel[0] = 0.5f;
    return x;
}

double rms (const std::vector<float>& v, double sampleRate, double fromSeconds, double toSeconds)
{
    const auto from = (size_t) (fromSeconds * sampleRate), to = (size_t) (toSeconds * sampleRate);
    double sum = 0.0;
    for (size_t t = from; t < to; ++t)
        sum += (double) v[t] * v[t];
    return std::sqrt (sum / (double) (to - from));
}

struct Config
{
    double sampleRate;
    int channels;
};

std::string describe (const Config& c)
{
    return std::to_string ((int) c.sampleRate) + " Hz, " + std::to_string (c.channels) + " ch";
}
} // namespace

class FullChainImpulse : public ::testing::TestWithParam<Config>
{};

TEST_P (FullChainImpulse, DefaultsGiveTheDirectSoundThenAFiniteDecayingTail)
{
    const auto config = GetParam();
    VellomireAudioProcessor p;
    useLayout (p, config.channels);
    p.prepareToPlay (config.sampleRate, 512);
    const auto out = render (p, impulse (config.channels, (int) (4.0 * config.sampleRate)));

    for (const auto& channel : out)
    {
        // The dry impulse passes untouched (dry gain 1 at the default WASH) and is alone at first.
        // The earliest wet sound is the first multi-tap repeat (a sixteenth of a beat times 0.8375,
        // 26.2 ms at 120 BPM) through the tape delay (8 ms, at least 3.8 ms with wow and drift).
        EXPECT_EQ (channel[0], 0.5f) << describe (config);
        const auto firstWet = (size_t) std::distance (channel.begin() + 1, std::find_if (channel.begin() + 1, channel.end(),
                                                                                         [] (float v) { return v != 0.0f; }))
                              + 1;
        EXPECT_GE (firstWet, (size_t) (0.030 * config.sampleRate)) << describe (config);
        EXPECT_LT (firstWet, (size_t) (0.050 * config.sampleRate)) << describe (config);

        for (const float v : channel)
            ASSERT_TRUE (std::isfinite (v)) << describe (config);

        // A reverb tail that dies away: with T60 about 2.15 s at the default Space, 2.9 s later it
        // is about 80 dB down; the shimmer feeding back must not hold it up by more than 20 dB.
        const double early = rms (channel, config.sampleRate, 0.1, 0.6);
        const double late = rms (channel, config.sampleRate, 3.0, 3.5);
        EXPECT_GT (early, 1e-3) << describe (config);
        EXPECT_LT (late, 1e-3 * early) << describe (config);
    }
    if (config.channels == 2)
    {
        EXPECT_NE (out[0], out[1]) << "the tail is stereo: " << describe (config);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, FullChainImpulse,
                          ::testing::Values (Config { 44100.0, 2 }, Config { 48000.0, 2 }, Config { 96000.0, 2 },
                                             Config { 44100.0, 1 }, Config { 48000.0, 1 }, Config { 96000.0, 1 }));

TEST (FullChain, SilenceAfterSoundSettlesFarBelowAudibility)
{
    // Denormals are flushed, so every decaying state ends in exact zeros except where a slow
    // one-pole stops moving: once state * coefficient falls below the smallest normal float the
    // step is flushed to zero and the state holds (the 120 Hz wet highpass holds at about 7e-37).
    // What reaches the output is then a constant residue near -730 dBFS, not a circulating
    // signal. A short Space (T60 0.53 s) keeps the run short.
    for (const int channels : { 2, 1 })
    {
        constexpr double rate = 44100.0;
        VellomireAudioProcessor p;
        useLayout (p, channels);
        setRaw (p, vellomire::idOf (vellomire::Knob::space), 10.0f);
        p.prepareToPlay (rate, 512);

        Channels x ((size_t) channels, std::vector<float> ((size_t) (16.0 * rate), 0.0f));
        juce::Random random (21);
        for (auto& channel : x)
            for (size_t t = 0; t < (size_t) (0.5 * rate); ++t)
                channel[t] = 0.8f * (2.0f * random.nextFloat() - 1.0f);
        const auto out = render (p, x);

        for (const auto& channel : out)
        {
            EXPECT_GT (std::abs (channel[(size_t) (1.0 * rate)]), 1e-4f) << channels << " ch"; // there was a tail
            const auto lastSecond = channel.end() - (ptrdiff_t) rate;
            for (auto it = lastSecond; it != channel.end(); ++it)
            {
                ASSERT_LT (std::abs (*it), 1e-30f) << channels << " ch"; // -600 dBFS
                ASSERT_EQ (*it, *lastSecond) << channels << " ch";       // settled, not moving
            }
        }
    }
}

TEST (FullChain, SpaceZeroGivesTheInputExactly)
{
    for (const int channels : { 2, 1 })
    {
        VellomireAudioProcessor p;
        useLayout (p, channels);
        setRaw (p, vellomire::idOf (vellomire::Knob::space), 0.0f);
        setRaw (p, vellomire::idOf (vellomire::Knob::wash), 100.0f); // the dry cut scales with Space: none at 0
        p.prepareToPlay (48000.0, 256);

        Channels x ((size_t) channels, std::vector<float> (48000));
        juce::Random random (8);
        for (auto& channel : x)
            for (auto& v : channel)
                v = 2.0f * random.nextFloat() - 1.0f;
        const auto out = render (p, x, 256);
        for (size_t c = 0; c < x.size(); ++c)
            EXPECT_EQ (out[c], x[c]) << channels << " ch";
    }
}

TEST (FullChain, BlockSizeDoesNotChangeTheSound)
{
    // Parameters held steady: after the first block (whose network gains still see the size the
    // network starts from) the per-block updates see the same values whatever the block length,
    // so the output must be identical sample for sample.
    auto renderWith = [] (int blockSize) {
        VellomireAudioProcessor p;
        useLayout (p, 2);
        setRaw (p, vellomire::idOf (vellomire::Knob::grain), 80.0f);
        setRaw (p, vellomire::idOf (vellomire::Knob::shimmer), 70.0f);
        p.prepareToPlay (44100.0, blockSize);
        Channels x (2, std::vector<float> (44100, 0.0f));
        juce::Random random (4);
        for (size_t t = 0; t < 4410; ++t)
            x[0][t] = x[1][t] = 0.5f * (2.0f * random.nextFloat() - 1.0f);
        return render (p, x, blockSize, 512);
    };
    const auto reference = renderWith (512);
    for (const int blockSize : { 1, 37, 4096 })
        EXPECT_EQ (renderWith (blockSize), reference) << "blocks of " << blockSize;
}
