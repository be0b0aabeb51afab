// SPDX-License-Identifier: AGPL-3.0-or-later
// The built bundle loaded through JUCE's VST3 hosting, as a DAW loads it.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace hosted;

TEST (HostedPlugin, DescriptionAsAHostListsIt)
{
    const auto description = findDescription();
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->name, "VELLOMIRE");
    EXPECT_EQ (description->manufacturerName, "Kubro");
    EXPECT_EQ (description->version, "1.5.1");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_EQ (description->category, "Fx");
    EXPECT_FALSE (description->isInstrument);

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "VELLOMIRE");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

// A fresh instance lists five parameters: the four knobs in their host order, then the bypass that
// JUCE's VST3 hosting appends last, so adding or removing a knob fails the size check before any
// per-knob check runs.
TEST (HostedPlugin, ParametersInOrderThenTheWrappersBypass)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 5);

    struct Expected
    {
        const char* id;
        const char* name;
        float defaultValue;
        const char* text;
    };
    // Defaults are normalised 0..1 values. A fresh instance sits at its defaults, so each knob
    // shows its default as whole-percent text: SPACE at 0.65 shows "65".
    const Expected expected[] = { { "SPACE", "Space", 0.65f, "65" },
                                  { "FILTER", "Shimmer", 0.35f, "35" },
                                  { "GRAIN", "Grain", 0.25f, "25" },
                                  { "WASH", "Wash", 0.55f, "55" } };
    for (int index = 0; index < 4; ++index)
    {
        auto* param = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[index]);
        ASSERT_NE (param, nullptr);
        const auto& e = expected[index];
        EXPECT_EQ (param->getName (100), e.name);
        EXPECT_EQ (param->getParameterID(), vst3IdFor (e.id)) << e.id;
        EXPECT_NEAR (param->getDefaultValue(), e.defaultValue, 1e-6f);
        EXPECT_NEAR (param->getValue(), e.defaultValue, 1e-6f);
        EXPECT_EQ (param->getCurrentValueAsText(), e.text);
        EXPECT_EQ (param->getLabel(), "%");
        EXPECT_TRUE (param->isAutomatable());
        // Text is whole percent, rounded rather than cut off: exactly 12.5 percent shows 12, while
        // 0.135 shows 14. Any change in how the text rounds near a half shows up in this pair.
        EXPECT_EQ (param->getText (0.125f, 8), "12");
        EXPECT_EQ (param->getText (0.135f, 8), "14");
    }
    // The fifth entry must also be a hosted parameter, and below it must be the very object the
    // processor reports as its bypass, compared by pointer.
    auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[4]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getParameterID(), juce::String ((int) 0x62797073)); // 'byps'
    EXPECT_EQ (plugin->getBypassParameter(), bypass);
}

TEST (HostedPlugin, LatencyTailProgramsAndMidi)
{
    // Prepared at 48 kHz before latency and tail are read. The 12 second tail tells a host how
    // long to keep processing after the input stops.
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 12.0);
    EXPECT_EQ (plugin->getNumPrograms(), 0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    plugin->releaseResources();
}

TEST (HostedPlugin, ProcessesStereoAndMono)
{
    using Set = juce::AudioChannelSet;
    for (const auto& set : { Set::stereo(), Set::mono() })
    {
        // A new instance for each layout, with the buses set before prepareToPlay, in the order a
        // host sets them.
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (plugin->setBusesLayout (layout)) << set.getDescription();
        EXPECT_EQ (plugin->getTotalNumInputChannels(), set.size());
        EXPECT_EQ (plugin->getTotalNumOutputChannels(), set.size());

        plugin->prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> buffer (set.size(), 256);
        juce::MidiBuffer midi;
        bool sawSound = false;
        for (int block = 0; block < 40; ++block)
        {
            buffer.clear();
            // A single 0.5 impulse at the start of block 0 is the only input. Across 40 blocks of
            // 256 samples (about 0.23 s at 44.1 kHz), the output must be non-zero somewhere.
            if (block == 0)
                for (int c = 0; c < set.size(); ++c)
                    buffer.setSample (c, 0, 0.5f);
            plugin->processBlock (buffer, midi);
            for (int c = 0; c < set.size(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    // ASSERT stops at the first non-finite sample instead of reporting every later
                    // one.
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
                    sawSound = sawSound || buffer.getSample (c, i) != 0.0f;
                }
        }
        EXPECT_TRUE (sawSound) << set.getDescription();
        plugin->releaseResources();
    }
}

TEST (HostedPlugin, StateTravelsThroughTheHost)
{
    auto source = loadPlugin();
    auto target = loadPlugin();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    const auto fresh = componentState (*source);
    ASSERT_GT (fresh.getSize(), 8u);
    // The saved state is a four-byte tag, then a four-byte length read in the machine's byte
    // order, then that many bytes of XML text.
    EXPECT_EQ (std::memcmp (fresh.getData(), "VC2!", 4), 0);
    std::uint32_t length = 0;
    std::memcpy (&length, (const char*) fresh.getData() + 4, 4);
    const juce::String text ((const char*) fresh.getData() + 8, length);
    // Knobs appear sorted by id, not in parameter order, and hold percent with one decimal:
    // SPACE's normalised default of 0.65 is saved as 65.0.
    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS><PARAM id=\"FILTER\" value=\"35.0\"/>"
                     "<PARAM id=\"GRAIN\" value=\"25.0\"/><PARAM id=\"SPACE\" value=\"65.0\"/>"
                     "<PARAM id=\"WASH\" value=\"55.0\"/></PARAMS>");
    // The XML is followed by a zero byte. Whatever comes after it is the wrapper's own data, found
    // here only by the name it contains.
    EXPECT_EQ (((const char*) fresh.getData())[8 + length], 0);
    const std::string trailer ((const char*) fresh.getData() + 9 + length, fresh.getSize() - 9 - length);
    EXPECT_NE (trailer.find ("JUCEPrivateData"), std::string::npos);

    // Two knobs are moved off their defaults (0.65 to 0.2, 0.55 to 0.9), so a target that ignored
    // the state would fail the last two checks.
    source->getParameters()[0]->setValueNotifyingHost (0.2f);
    source->getParameters()[3]->setValueNotifyingHost (0.9f);
    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    target->setStateInformation (saved.getData(), (int) saved.getSize());

    for (int index = 0; index < 4; ++index)
        EXPECT_NEAR (target->getParameters()[index]->getValue(), source->getParameters()[index]->getValue(), 1e-6f) << index;
    EXPECT_NEAR (target->getParameters()[0]->getValue(), 0.2f, 1e-6f);
    EXPECT_NEAR (target->getParameters()[3]->getValue(), 0.9f, 1e-6f);
}

namespace
{
// A second of noise bursts, then a second of silence for the tail.
juce::AudioBuffer<float> burstPhrase (double sampleRate)
{
    // The seed is fixed, so every call returns the same samples. The bounce test relies on this
    // when it renders a second phrase into another instance.
    juce::Random random (17);
    juce::AudioBuffer<float> phrase (2, (int) (2.0 * sampleRate));
    phrase.clear();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < (int) sampleRate; ++i)
            phrase.setSample (c, i, (i / 3000) % 2 == 0 ? random.nextFloat() - 0.5f : 0.0f);
    return phrase;
}

// audio is taken by value and processed in place, so the caller's buffer stays untouched. Only two
// channels are used, and the last block is shorter when the length is not a multiple: 88200
// samples in 512-sample blocks end with a 136-sample block.
juce::AudioBuffer<float> renderInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float> audio, int blockSize)
{
    juce::MidiBuffer midi;
    for (int offset = 0; offset < audio.getNumSamples(); offset += blockSize)
    {
        // The block refers into audio's own channels at the offset, without copying, so
        // processBlock writes straight into the returned buffer.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, offset,
                                        std::min (blockSize, audio.getNumSamples() - offset));
        plugin.processBlock (block, midi);
    }
    return audio;
}

void setKnobs (juce::AudioPluginInstance& plugin, const std::array<float, 4>& normalised)
{
    for (int k = 0; k < 4; ++k)
        plugin.getParameters()[k]->setValueNotifyingHost (normalised[(size_t) k]);
}

// Compares bit for bit with memcmp, so 0.0 and -0.0 differ and a near-equal sample counts as a
// mismatch. b needs at least a's channels and samples.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

// Two bounces of the same project give the same file: however long the instance played live
// before, and whether the host prepares it again for the bounce or only switches it to offline
// processing, the bounce equals that of a new instance loaded from the project.
TEST (HostedPlugin, ABounceAfterLivePlaybackEqualsANewInstancesBounce)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;
    const std::array<float, 4> knobs { 0.9f, 0.7f, 0.45f, 0.6f };
    const auto phrase = burstPhrase (rate);

    // The project: an instance with these knobs, saved as a host saves it.
    juce::MemoryBlock project;
    {
        auto source = loadPlugin (rate, blockSize);
        ASSERT_NE (source, nullptr);
        source->prepareToPlay (rate, blockSize);
        setKnobs (*source, knobs);
        renderInBlocks (*source, juce::AudioBuffer<float> (2, blockSize), blockSize); // delivers the knob moves
        source->getStateInformation (project);
    }
    auto fresh = loadPlugin (rate, blockSize);
    fresh->setStateInformation (project.getData(), (int) project.getSize());
    // The reference is an offline render of a new instance restored from the project, switched to
    // non-realtime before it is prepared.
    fresh->setNonRealtime (true);
    fresh->prepareToPlay (rate, blockSize);
    const auto reference = renderInBlocks (*fresh, phrase, blockSize);

    // The seed is fixed, so the live block counts and random knob settings are the same on every
    // run, and a failure repeats.
    juce::Random random (2212);
    for (const bool preparedAgain : { false, true })
        for (int round = 0; round < 2; ++round)
        {
            // Between 1 and 400 blocks of 512 samples, up to about 4.6 s of live play at 44.1 kHz.
            const int liveBlocks = 1 + random.nextInt (400);
            SCOPED_TRACE (std::to_string (liveBlocks) + " live blocks" + (preparedAgain ? ", prepared again offline" : ""));
            auto plugin = loadPlugin (rate, blockSize);
            plugin->prepareToPlay (rate, blockSize);
            juce::AudioBuffer<float> live (2, blockSize);
            for (int block = 0; block < liveBlocks; ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        live.setSample (c, i, 0.3f * (random.nextFloat() - 0.5f));
                // Only the last live block sets the project's knobs; each earlier block gets
                // random ones. The offline render must therefore match the reference whatever knob
                // history came before.
                setKnobs (*plugin, block + 1 == liveBlocks ? knobs
                                                           : std::array<float, 4> { random.nextFloat(), random.nextFloat(),
                                                                                    random.nextFloat(), random.nextFloat() });
                juce::MidiBuffer midi;
                plugin->processBlock (live, midi);
            }

            // Still live, the same phrase carries on from what played: not the bounce.
            if (round == 0 && ! preparedAgain)
            {
                // Only on the first round: a control showing that, without the switch to offline,
                // the phrase played after another phrase gives different bits. The equality
                // checked below therefore does not hold trivially.
                auto carriedOn = loadPlugin (rate, blockSize);
                carriedOn->setStateInformation (project.getData(), (int) project.getSize());
                carriedOn->prepareToPlay (rate, blockSize);
                renderInBlocks (*carriedOn, burstPhrase (rate), blockSize);
                EXPECT_FALSE (sameBits (renderInBlocks (*carriedOn, phrase, blockSize), reference));
            }

            // In the first two rounds the switch to offline is all the instance gets before the
            // comparison. In the last two, prepareToPlay runs again after it.
            plugin->setNonRealtime (true);
            if (preparedAgain)
                plugin->prepareToPlay (rate, blockSize);
            EXPECT_TRUE (sameBits (renderInBlocks (*plugin, phrase, blockSize), reference));
        }
}
