// SPDX-License-Identifier: AGPL-3.0-or-later
// The built VELLOMIRE.clap loaded by our CLAP host (ClapTestHost), as a CLAP DAW loads it: what it
// declares, what it renders against the processor driven directly, its saved state and its editor.

#include "../fuzz/Vst3Component.h"
#include "../lv2/HostWindow.h"
#include "../support/HostileValues.h"
#include "../support/NewInstanceBounce.h"
#include "../support/TestPhrase.h"
#include "ClapTestHost.h"
#include "PluginProcessor.h"
#include "clap/EditorEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::uint32_t maxBlockSize = 1024;
constexpr const char* pluginId = "audio.kubro.vellomire";

// The CLAP IDs hosts store in their projects: pinned here, because they must never change.
const std::map<std::string, clap_id> clapIds { { "SPACE", 0x1808f0e5 },
                                               { "FILTER", 0x11554e77 },
                                               { "GRAIN", 0x3dca15ac },
                                               { "WASH", 0x667924ae } };

// What the processor saves with these knob values, set as its own editor sets them.
std::vector<char> processorStateWith (const std::map<std::string, float>& knobs)
{
    VellomireAudioProcessor processor;
    for (const auto& [id, value] : knobs)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return { static_cast<const char*> (state.getData()), static_cast<const char*> (state.getData()) + state.getSize() };
}

class ClapBundle : public ::testing::Test
{
protected:
    claptest::Module module { VELLOMIRE_CLAP_PATH };

    std::unique_ptr<claptest::Instance> activeInstance()
    {
        auto instance = std::make_unique<claptest::Instance> (module, pluginId);
        instance->activate (sampleRate, maxBlockSize);
        return instance;
    }
};

TEST_F (ClapBundle, DescribesItselfWithTheProcessorsNameVersionPortsLatencyAndTail)
{
    ASSERT_EQ (module.factory().get_plugin_count (&module.factory()), 1u);
    const auto* descriptor = module.factory().get_plugin_descriptor (&module.factory(), 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_STREQ (descriptor->id, pluginId);
    EXPECT_STREQ (descriptor->name, "VELLOMIRE");
    EXPECT_STREQ (descriptor->vendor, "Kubro");
    EXPECT_STREQ (descriptor->version, JucePlugin_VersionString);
    std::set<std::string> features;
    for (auto** feature = descriptor->features; *feature != nullptr; ++feature)
        features.insert (*feature);
    EXPECT_EQ (features, (std::set<std::string> { "audio-effect", "reverb", "stereo" }));
    EXPECT_THROW (claptest::Instance (module, "audio.kubro.other"), std::runtime_error);

    const auto instance = activeInstance();
    const auto* ports = instance->extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);
    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (ports->count (&instance->plugin(), isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (&instance->plugin(), 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_IS_MAIN, (std::uint32_t) CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ (info.in_place_pair, 0u);
    }

    // Stereo, or mono on both ports for a mono track; chosen only while inactive.
    const auto* configs = instance->extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_NE (configs, nullptr);
    ASSERT_EQ (configs->count (&instance->plugin()), 2u);
    std::map<clap_id, std::uint32_t> channelsById;
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        clap_audio_ports_config_t config {};
        ASSERT_TRUE (configs->get (&instance->plugin(), i, &config));
        EXPECT_EQ (config.main_input_channel_count, config.main_output_channel_count);
        channelsById[config.id] = config.main_output_channel_count;
    }
    EXPECT_EQ (channelsById, (std::map<clap_id, std::uint32_t> { { 0, 2 }, { 1, 1 } }));
    EXPECT_FALSE (configs->select (&instance->plugin(), 1));
    claptest::Instance inactive (module, pluginId);
    ASSERT_TRUE (configs->select (&inactive.plugin(), 1));
    clap_audio_port_info_t monoPort {};
    ASSERT_TRUE (ports->get (&inactive.plugin(), 0, false, &monoPort));
    EXPECT_EQ (monoPort.channel_count, 1u);
    EXPECT_STREQ (monoPort.port_type, CLAP_PORT_MONO);
    EXPECT_FALSE (configs->select (&inactive.plugin(), 7));

    const auto* latency = instance->extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);
    EXPECT_EQ (latency->get (&instance->plugin()), 0u);
    const auto* tail = instance->extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    ASSERT_NE (tail, nullptr);
    EXPECT_EQ (tail->get (&instance->plugin()), (std::uint32_t) (12 * sampleRate));
}

TEST_F (ClapBundle, ParametersHaveTheProcessorsNamesRangesDefaultsAndTexts)
{
    VellomireAudioProcessor processor;
    const auto instance = activeInstance();
    const auto* params = instance->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    ASSERT_EQ (params->count (&instance->plugin()), (std::uint32_t) processor.getParameters().size());

    for (std::uint32_t i = 0; i < params->count (&instance->plugin()); ++i)
    {
        const auto& expected = *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[(int) i]);
        const auto id = expected.getParameterID().toStdString();
        SCOPED_TRACE (id);
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (&instance->plugin(), i, &info));
        EXPECT_EQ (info.id, clapIds.at (id));
        EXPECT_EQ (info.name, expected.getName (100).toStdString());
        EXPECT_EQ (info.min_value, expected.getNormalisableRange().start);
        EXPECT_EQ (info.max_value, expected.getNormalisableRange().end);
        EXPECT_EQ (info.default_value, expected.convertFrom0to1 (expected.getDefaultValue()));
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);

        double value = -1.0;
        ASSERT_TRUE (params->get_value (&instance->plugin(), info.id, &value));
        EXPECT_EQ (value, info.default_value);

        // The VST3's texts, both ways.
        for (const double shown : { 0.0, 12.34, 65.0, 99.96, 100.0 })
        {
            char text[CLAP_NAME_SIZE] {};
            ASSERT_TRUE (params->value_to_text (&instance->plugin(), info.id, shown, text, sizeof (text)));
            EXPECT_EQ (std::string (text), expected.getText (expected.convertTo0to1 ((float) shown), 128).toStdString());
            double read = -1.0;
            ASSERT_TRUE (params->text_to_value (&instance->plugin(), info.id, text, &read));
            EXPECT_EQ (read, expected.convertFrom0to1 (expected.getValueForText (text)));
        }
    }
    double value = 0.0;
    EXPECT_FALSE (params->get_value (&instance->plugin(), 12345, &value));
}

//==============================================================================
std::vector<std::vector<float>> testPhrase (int numSamples) { return ::testPhrase (numSamples, 17); }

// Something the host sends at a sample of a block: a knob value, or a new transport.
struct HostEvent
{
    int block;
    std::uint32_t sample;
    const char* knob; // null for a transport change
    float value = 0.0f;
    claptest::Transport transport = {};
};

struct RenderCase
{
    const char* name;
    std::optional<claptest::Transport> transport; // at the start; the host's timeline runs on from it
    std::vector<HostEvent> events;
    std::vector<int> blockSizes; // repeated until the phrase is done
    int channels = 2;            // 1: the mono configuration, fed the phrase's left channel
};

void PrintTo (const RenderCase& renderCase, std::ostream* os) { *os << renderCase.name; }

// The host's timeline: the last transport given, at the sample it was given, running on at its
// tempo while it plays.
struct Timeline
{
    claptest::Transport transport;
    long long since = 0;

    claptest::Transport at (long long sample) const
    {
        auto now = transport;
        if (now.playing)
            now.beats += (double) (sample - since) / sampleRate * now.bpm / 60.0;
        return now;
    }
};

// Runs the phrase in the case's blocks: `startBlock` gets the transport the host reports with each
// block (if any), then `render` runs the block with its events.
template <typename StartBlock, typename Render>
void runHost (const RenderCase& renderCase, int numSamples, StartBlock&& startBlock, Render&& render)
{
    std::optional<Timeline> timeline;
    if (renderCase.transport)
        timeline = Timeline { *renderCase.transport, 0 };
    int offset = 0;
    for (int block = 0; offset < numSamples; ++block)
    {
        const int size = std::min (renderCase.blockSizes[(size_t) block % renderCase.blockSizes.size()], numSamples - offset);
        startBlock (timeline ? std::optional (claptest::transportEvent (timeline->at (offset), 0)) : std::nullopt);
        for (const auto& event : renderCase.events)
            if (event.block == block && event.knob == nullptr)
                timeline = Timeline { event.transport, offset + (long long) event.sample };
        render (block, offset, size);
        offset += size;
    }
}

class ReferencePlayHead final : public juce::AudioPlayHead
{
public:
    std::optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! position)
            return {};
        return *position;
    }
};

// The processor driven directly, as a host would drive it if its blocks ended wherever an event
// falls: each piece with the transport reported last, moved on at its tempo while playing.
std::vector<std::vector<float>> renderDirectly (const RenderCase& renderCase, std::vector<std::vector<float>> audio)
{
    VellomireAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (renderCase.channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (renderCase.channels));
    EXPECT_TRUE (processor.setBusesLayout (layout));
    ReferencePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, (int) maxBlockSize);
    processor.prepareToPlay (sampleRate, (int) maxBlockSize);
    juce::MidiBuffer midi;

    std::optional<clap_event_transport_t> reported;
    std::uint32_t reportedAt = 0;
    const auto renderPiece = [&] (int offset, std::uint32_t start, std::uint32_t end) {
        if (end <= start)
            return;
        playHead.position.reset();
        if (reported)
        {
            const bool playing = (reported->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (playing);
            info.setBpm (reported->tempo);
            const double seconds = playing ? (double) (start - reportedAt) / sampleRate : 0.0;
            info.setPpqPosition (claptest::beatsOf (*reported) + seconds * reported->tempo / 60.0);
            playHead.position = info;
        }
        std::vector<float*> channels;
        for (auto& channel : audio)
            channels.push_back (channel.data() + offset);
        juce::AudioBuffer<float> buffer (channels.data(), (int) channels.size(), (int) start, (int) (end - start));
        processor.processBlock (buffer, midi);
    };

    const auto startBlock = [&] (std::optional<clap_event_transport_t> transport) {
        reported = transport;
        reportedAt = 0;
    };
    const auto renderBlock = [&] (int block, int offset, int size) {
        std::uint32_t start = 0;
        for (const auto& event : renderCase.events)
        {
            if (event.block != block)
                continue;
            renderPiece (offset, start, std::max (start, event.sample));
            start = std::max (start, event.sample);
            if (event.knob != nullptr)
            {
                auto* parameter = processor.valueTreeState.getParameter (event.knob);
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (event.value));
            }
            else
            {
                reported = claptest::transportEvent (event.transport, event.sample);
                reportedAt = event.sample;
            }
        }
        renderPiece (offset, start, (std::uint32_t) size);
    };
    runHost (renderCase, (int) audio[0].size(), startBlock, renderBlock);
    return audio;
}

std::vector<std::vector<float>> renderThroughClap (claptest::Instance& instance, const RenderCase& renderCase,
                                                   std::vector<std::vector<float>> audio)
{
    const auto startBlock = [&] (std::optional<clap_event_transport_t> transport) { instance.setBlockTransport (transport); };
    const auto renderBlock = [&] (int block, int offset, int size) {
        for (const auto& event : renderCase.events)
        {
            if (event.block != block)
                continue;
            if (event.knob != nullptr)
                instance.queueParameter (clapIds.at (event.knob), event.value, event.sample);
            else
                instance.queueTransport (claptest::transportEvent (event.transport, event.sample));
        }
        ASSERT_EQ (instance.process (audio, offset, size), CLAP_PROCESS_CONTINUE);
    };
    runHost (renderCase, (int) audio[0].size(), startBlock, renderBlock);
    return audio;
}

class ClapRender : public ClapBundle, public ::testing::WithParamInterface<RenderCase>
{};

TEST_P (ClapRender, EqualsTheProcessorsOwnRenderBitForBit)
{
    auto input = testPhrase ((int) sampleRate * 2);
    input.resize ((size_t) GetParam().channels);
    claptest::Instance instance (module, pluginId);
    if (GetParam().channels == 1)
    {
        const auto* configs = instance.extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
        ASSERT_TRUE (configs->select (&instance.plugin(), 1));
    }
    instance.activate (sampleRate, maxBlockSize);

    const auto throughClap = renderThroughClap (instance, GetParam(), input);
    const auto direct = renderDirectly (GetParam(), input);

    expectSameRenderOfPhrase (throughClap, direct);
}

INSTANTIATE_TEST_SUITE_P (HostSituations, ClapRender,
                          ::testing::Values (
                              // No transport at all (a host without one), defaults, whole blocks.
                              RenderCase { "DefaultsWithoutTransport", std::nullopt, {}, { (int) maxBlockSize } },
                              // Automation inside blocks, at the first, a middle and the last sample, two at one sample;
                              // the transport stopped at 140 BPM.
                              RenderCase { "AutomationInsideBlocks",
                                           claptest::Transport { 140.0, false, 0.0 },
                                           { { 3, 100, "SPACE", 20.0f },
                                             { 20, 0, "GRAIN", 100.0f },
                                             { 20, 700, "WASH", 0.0f },
                                             { 20, 700, "SPACE", 90.0f },
                                             { 50, 1023, "FILTER", 95.5f },
                                             { 60, 512, "GRAIN", 12.3f } },
                                           { 1024 } },
                              // Knobs set with the first block, a transport playing at 90 BPM, blocks of odd and changing
                              // sizes down to one sample.
                              RenderCase { "OddBlocksWhilePlaying",
                                           claptest::Transport { 90.0, true, 0.0 },
                                           { { 0, 0, "SPACE", 80.0f },
                                             { 0, 0, "FILTER", 60.0f },
                                             { 0, 0, "GRAIN", 40.0f },
                                             { 0, 0, "WASH", 30.0f },
                                             { 7, 13, "GRAIN", 70.0f } },
                                           { 512, 37, 1024, 300, 1, 999 } },
                              // The transport changing inside a block: a jump in position and tempo, then a stop, with
                              // the grain gate following the beat.
                              RenderCase { "TransportChangesInsideBlocks",
                                           claptest::Transport { 120.0, true, 9.5 },
                                           { { 0, 0, "GRAIN", 80.0f },
                                             { 10, 333, nullptr, 0.0f, claptest::Transport { 75.0, true, 33.25 } },
                                             { 40, 1000, nullptr, 0.0f, claptest::Transport { 75.0, false, 40.0 } },
                                             { 55, 5, nullptr, 0.0f, claptest::Transport { 200.0, true, 2.0 } } },
                                           { 1024 } },
                              // A mono track: the mono configuration, with automation inside blocks while playing.
                              RenderCase { "MonoConfiguration",
                                           claptest::Transport { 100.0, true, 0.0 },
                                           { { 5, 200, "SPACE", 30.0f }, { 30, 64, "FILTER", 70.0f } },
                                           { 480 },
                                           1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A bounce (the host's render mode offline) after a while of live playback starts from exactly
// the state of a new instance with the same knobs, whether or not the host reset the instance
// in between: two bounces of the same project give the same file.
TEST_F (ClapBundle, ABounceAfterLivePlaybackStartsAsANewInstance)
{
    const auto input = testPhrase ((int) sampleRate * 2);
    const std::map<std::string, float> knobs { { "SPACE", 85.0f }, { "FILTER", 65.0f }, { "GRAIN", 35.0f }, { "WASH", 55.0f } };

    // A new instance with these knobs, prepared for a bounce.
    const auto reference = newInstanceBounce (knobs, input, sampleRate, (int) maxBlockSize);

    struct Case
    {
        int liveBlocks;
        bool resetBeforeBounce;
    };
    for (const auto [liveBlocks, resetFirst] : { Case { 2, false }, Case { 173, false }, Case { 61, true } })
    {
        SCOPED_TRACE (std::to_string (liveBlocks) + " live blocks" + (resetFirst ? ", then reset" : ""));
        auto instance = activeInstance();
        const auto* render = instance->extension<clap_plugin_render_t> (CLAP_EXT_RENDER);
        ASSERT_NE (render, nullptr);
        ASSERT_TRUE (render->set (&instance->plugin(), CLAP_RENDER_REALTIME));
        auto live = testPhrase (liveBlocks * 300);
        for (int block = 0; block < liveBlocks; ++block)
        {
            // The knobs move while it plays and come to rest where the bounce wants them.
            for (const auto& [id, value] : knobs)
                instance->queueParameter (clapIds.at (id), block + 1 == liveBlocks ? value : (float) ((block * 37) % 101), 0);
            ASSERT_EQ (instance->process (live, block * 300, 300), CLAP_PROCESS_CONTINUE);
        }
        if (resetFirst)
            instance->plugin().reset (&instance->plugin());

        ASSERT_TRUE (render->set (&instance->plugin(), CLAP_RENDER_OFFLINE));
        auto bounce = input;
        for (int offset = 0; offset < (int) input[0].size(); offset += (int) maxBlockSize)
            ASSERT_EQ (instance->process (bounce, offset, std::min ((int) maxBlockSize, (int) input[0].size() - offset)),
                       CLAP_PROCESS_CONTINUE);

        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (bounce[c].data(), reference[c].data(), reference[c].size() * sizeof (float)), 0)
                << "channel " << c;
    }
}

// What is not for it changes nothing: a parameter it does not have, MIDI, its own parameter's ID in
// another event space. Nor does processing in place change a bit.
TEST_F (ClapBundle, EventsNotForItAndInPlaceBuffersLeaveTheSoundAlone)
{
    const auto plain = activeInstance();
    const auto host = activeInstance();
    host->setInPlace (true);

    auto expected = testPhrase (48000);
    auto audio = expected;
    for (int offset = 0; offset + 480 <= 48000; offset += 480)
    {
        host->queueParameter (123, 50.0, 100);
        clap_event_midi_t noteOn {};
        noteOn.header = { sizeof (noteOn), 200, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
        noteOn.data[0] = 0x90;
        noteOn.data[1] = 60;
        noteOn.data[2] = 100;
        host->queueEvent (noteOn.header);
        clap_event_param_value_t elsewhere {};
        elsewhere.header = { sizeof (elsewhere), 300, 7, CLAP_EVENT_PARAM_VALUE, 0 };
        elsewhere.param_id = clapIds.at ("SPACE");
        elsewhere.value = 0.0;
        host->queueEvent (elsewhere.header);

        ASSERT_EQ (host->process (audio, offset, 480), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ (plain->process (expected, offset, 480), CLAP_PROCESS_CONTINUE);
    }
    EXPECT_EQ (audio, expected);
    EXPECT_NE (audio, testPhrase (48000));
}

//==============================================================================
TEST_F (ClapBundle, StateIsTheProcessorsOwnAndRestoresIntoAnotherInstance)
{
    const std::map<std::string, float> knobs { { "SPACE", 12.5f }, { "FILTER", 88.0f }, { "GRAIN", 3.0f }, { "WASH", 100.0f } };
    std::vector<std::vector<float>> block (2, std::vector<float> (256, 0.0f));

    // Knobs moved by host automation while processing, as a host plays back a project.
    const auto saving = activeInstance();
    for (const auto& [id, value] : knobs)
        saving->queueParameter (clapIds.at (id), value, 17);
    saving->process (block, 0, 256);
    // In small pieces, as a host's stream may take them: the plug-in goes on until all is written.
    const auto saved = saving->saveState (7);

    // The same bytes the processor saves, and so the VST3 (the wrapper's own data comes after it).
    EXPECT_EQ (saved, processorStateWith (knobs));

    const auto restoring = activeInstance();
    ASSERT_TRUE (restoring->loadState (saved, 100));
    EXPECT_EQ (restoring->valueRescans, 1);
    const auto* params = restoring->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    for (const auto& [id, value] : knobs)
    {
        double restored = -1.0;
        ASSERT_TRUE (params->get_value (&restoring->plugin(), clapIds.at (id), &restored));
        EXPECT_EQ (restored, value) << id;
    }
    // A load is not the user's move: nothing goes back to the host as automation.
    restoring->process (block, 0, 256);
    EXPECT_TRUE (restoring->parameterOutputs.empty());
    EXPECT_EQ (restoring->saveState(), saved);

    // A fresh instance saves something else: the comparisons above can fail.
    EXPECT_NE (activeInstance()->saveState(), saved);
}

// The VST3 saves our state followed by its wrapper's trailer: a project moving between the formats
// keeps its sound, both ways.
TEST_F (ClapBundle, StateIsTheVst3sWithoutItsTrailerAndAVst3StateLoads)
{
    static auto* vst3 = vst3_component::make(); // once: making one starts JUCE's message thread
    const auto moved = vst3_component::movedProcessorState();
    vst3_component::setState (*vst3, moved.getData(), moved.getSize());
    const auto vst3State = vst3_component::getState (*vst3);
    const std::vector<char> vst3Bytes (static_cast<const char*> (vst3State.getData()),
                                       static_cast<const char*> (vst3State.getData()) + vst3State.getSize());

    const auto instance = activeInstance();
    ASSERT_TRUE (instance->loadState (vst3Bytes));
    const auto clapBytes = instance->saveState();
    ASSERT_LT (clapBytes.size(), vst3Bytes.size());
    EXPECT_TRUE (std::equal (clapBytes.begin(), clapBytes.end(), vst3Bytes.begin()));
    EXPECT_EQ (clapBytes, std::vector<char> (static_cast<const char*> (moved.getData()),
                                             static_cast<const char*> (moved.getData()) + moved.getSize()));

    // And back: the VST3 takes the CLAP's state and saves what it saved before.
    vst3_component::setState (*vst3, clapBytes.data(), clapBytes.size());
    EXPECT_EQ (vst3_component::getState (*vst3), vst3State);
}

TEST_F (ClapBundle, ParametersFlushedWhileNotProcessingAreSavedAndNotEchoed)
{
    claptest::Instance instance (module, pluginId);
    instance.queueParameter (clapIds.at ("WASH"), 42.0, 0);
    instance.flushParameters();
    instance.idle();

    const auto* params = instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    double value = 0.0;
    ASSERT_TRUE (params->get_value (&instance.plugin(), clapIds.at ("WASH"), &value));
    EXPECT_EQ (value, 42.0);
    EXPECT_EQ (instance.saveState(), processorStateWith ({ { "WASH", 42.0f } }));
    EXPECT_TRUE (instance.parameterOutputs.empty());
}

//==============================================================================
// Every value a host may send, with the audio and by flush while nothing processes: the knob keeps
// its value or is limited to its range, the output stays finite, and the knob still follows the
// host afterwards (a NaN used to silence the plug-in until it was reset).
class ClapHostileValue : public ClapBundle, public ::testing::WithParamInterface<hostile::Value>
{};

TEST_P (ClapHostileValue, LeavesTheOutputFiniteAndTheKnobInItsRange)
{
    const auto& hostile = GetParam();
    const auto space = clapIds.at ("SPACE");
    for (const bool flushed : { false, true })
    {
        SCOPED_TRACE (flushed ? "by flush" : "with the audio");
        const auto instance = activeInstance();
        const auto* params = instance->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        const auto valueOfSpace = [&] {
            double value = -1.0;
            EXPECT_TRUE (params->get_value (&instance->plugin(), space, &value));
            return value;
        };
        const auto setSpace = [&] (double value) {
            instance->queueParameter (space, value, flushed ? 0 : 100);
            if (flushed)
                instance->flushParameters();
        };
        auto audio = testPhrase (48000);
        const auto processBlocks = [&] (int from, int to) {
            for (int block = from; block < to; ++block)
                ASSERT_EQ (instance->process (audio, block * 480, 480), CLAP_PROCESS_CONTINUE);
        };

        setSpace (hostile::startPercent);
        processBlocks (0, 25);
        setSpace (hostile.value);
        processBlocks (25, 50);
        EXPECT_EQ (valueOfSpace(), hostile::expectedPercent (hostile, hostile::startPercent));

        setSpace (hostile::recoveryPercent);
        processBlocks (50, 100);
        EXPECT_EQ (valueOfSpace(), hostile::recoveryPercent);
        EXPECT_TRUE (hostile::allFinite (audio));
    }
}

INSTANTIATE_TEST_SUITE_P (HostileValues, ClapHostileValue, ::testing::ValuesIn (hostile::values), hostile::testName);

// A host's generic editor sends what the user typed: a number, with or without its unit, is read
// and limited to the range; a text without one is refused (it used to read as 0, "nan" as NaN).
TEST_F (ClapBundle, TextsWithoutANumberAreRefusedAndNumbersAreLimitedToTheRange)
{
    VellomireAudioProcessor processor;
    const auto instance = activeInstance();
    const auto* params = instance->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    for (const auto& [id, clapId] : clapIds)
    {
        SCOPED_TRACE (id);
        for (const auto& text : hostile::refusedTexts)
        {
            double value = 7.0;
            EXPECT_FALSE (params->text_to_value (&instance->plugin(), clapId, text.c_str(), &value)) << '"' << text << '"';
            EXPECT_EQ (value, 7.0);
        }
        const auto& parameter = *processor.valueTreeState.getParameter (id);
        for (const auto& [text, percent] : hostile::acceptedTexts)
        {
            double value = -1.0;
            ASSERT_TRUE (params->text_to_value (&instance->plugin(), clapId, text.c_str(), &value)) << '"' << text << '"';
            EXPECT_EQ (value, parameter.convertFrom0to1 (parameter.convertTo0to1 (percent))) << '"' << text << '"';
        }
        for (const auto& hostile : hostile::values)
        {
            char text[CLAP_NAME_SIZE] {};
            EXPECT_EQ (params->value_to_text (&instance->plugin(), clapId, hostile.value, text, sizeof (text)),
                       std::isfinite (hostile.value))
                << hostile.name;
        }
    }
}

// A host must know when a project or preset did not load: state.load returns false for anything
// it did not restore, and the knobs stay where they were.
TEST_F (ClapBundle, StatesItDidNotRestoreAreRefusedAndChangeNothing)
{
    const auto valid = processorStateWith ({ { "SPACE", 12.5f }, { "FILTER", 88.0f }, { "GRAIN", 3.0f }, { "WASH", 100.0f } });
    std::vector<char> randomBytes (300);
    std::mt19937 random (5);
    for (auto& byte : randomBytes)
        byte = (char) (random() & 0xff);
    // Another plug-in's state in the same wrapping.
    juce::MemoryBlock foreignBlock;
    juce::XmlElement foreignState ("PLUGINSTATE");
    foreignState.setAttribute ("gain", 0.5);
    juce::AudioProcessor::copyXmlToBinary (foreignState, foreignBlock);
    const std::vector<char> foreign (static_cast<const char*> (foreignBlock.getData()),
                                     static_cast<const char*> (foreignBlock.getData()) + foreignBlock.getSize());
    std::vector<char> endless (valid);
    endless.resize (3 << 20, ' ');

    struct Case
    {
        const char* name;
        std::vector<char> bytes;
        std::size_t failAt = SIZE_MAX;
    };
    const Case cases[] {
        { "an empty stream", {} },
        { "random bytes", randomBytes },
        { "the first half of a state", std::vector<char> (valid.begin(), valid.begin() + (std::ptrdiff_t) valid.size() / 2) },
        { "another plug-in's state", foreign },
        { "a stream that fails halfway", valid, valid.size() / 2 },
        { "a stream that goes on for megabytes", endless },
    };
    for (const auto& refused : cases)
    {
        SCOPED_TRACE (refused.name);
        const auto instance = activeInstance();
        std::vector<std::vector<float>> block (2, std::vector<float> (256, 0.0f));
        for (const auto& [id, clapId] : clapIds)
            instance->queueParameter (clapId, 77.0, 0);
        instance->process (block, 0, 256);
        const auto before = instance->saveState();

        EXPECT_FALSE (instance->loadStateFailingAt (refused.bytes, refused.failAt));
        EXPECT_EQ (instance->valueRescans, 0);
        EXPECT_EQ (instance->saveState(), before);
        const auto* params = instance->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        for (const auto& [id, clapId] : clapIds)
        {
            double value = -1.0;
            ASSERT_TRUE (params->get_value (&instance->plugin(), clapId, &value));
            EXPECT_EQ (value, 77.0) << id;
        }
    }
    // The valid state through the same stream loads: the refusals above are the data's.
    const auto instance = activeInstance();
    EXPECT_TRUE (instance->loadStateFailingAt (valid, SIZE_MAX));
    EXPECT_EQ (instance->saveState(), valid);
}

// The ring the editor's moves wait in for the host's next flush, filled far beyond its size by a
// host that does not flush: the events still come in order, every begin with its end, and the
// knob's latest value last.
TEST (ClapEditorEvents, AFullRingKeepsTheOrderEveryBeginsEndAndTheLatestValue)
{
    using Kind = vellomire::clap::EditorEvents::Kind;
    vellomire::clap::EditorEvents events;
    float value = 0.0f;
    for (int gesture = 0; gesture < 200; ++gesture)
    {
        events.gestureBegins();
        for (int move = 0; move < 3; ++move)
            events.valueChanged (value += 0.25f);
        events.gestureEnds();
    }
    std::vector<std::pair<Kind, float>> drained;
    const auto drain = [&] { events.drain ([&] (Kind kind, float v) { drained.emplace_back (kind, v); }, value); };
    drain();

    ASSERT_LE (drained.size(), vellomire::clap::EditorEvents::capacity + 1);
    int openGestures = 0;
    float lastValue = 0.0f;
    for (const auto& [kind, v] : drained)
    {
        openGestures += kind == Kind::gestureBegin ? 1 : kind == Kind::gestureEnd ? -1 : 0;
        ASSERT_TRUE (openGestures == 0 || openGestures == 1);
        if (kind == Kind::value)
        {
            EXPECT_GT (v, lastValue);
            lastValue = v;
        }
    }
    EXPECT_EQ (openGestures, 0);
    EXPECT_EQ (drained.back(), std::make_pair (Kind::value, value));

    // Emptied, it takes a gesture whole again.
    drained.clear();
    events.gestureBegins();
    events.valueChanged (1.0f);
    events.valueChanged (2.0f);
    events.gestureEnds();
    drain();
    EXPECT_EQ (drained, (std::vector<std::pair<Kind, float>> { { Kind::gestureBegin, 0.0f },
                                                               { Kind::value, 1.0f },
                                                               { Kind::value, 2.0f },
                                                               { Kind::gestureEnd, 0.0f } }));
}

// Without an X display (a headless render server, a session over ssh without X) the plug-in offers
// no editor rather than one that cannot open. ctest runs this without DISPLAY.
TEST_F (ClapBundle, NoEditorWithoutAnXDisplay)
{
    if (std::getenv ("DISPLAY") != nullptr)
        GTEST_SKIP() << "an X display is set; ctest also runs this test without DISPLAY";
    const auto instance = activeInstance();
    const auto* gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    const auto* plugin = &instance->plugin();
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
    const char* api = nullptr;
    bool floating = true;
    EXPECT_FALSE (gui->get_preferred_api (plugin, &api, &floating));
    EXPECT_FALSE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_EQ (instance->timerCount(), 0u);
}

//==============================================================================
TEST_F (ClapBundle, EditorPaintsInTheHostsWindowAndTellsTheHostOfKnobMoves)
{
    const auto window = lv2test::HostWindow::open();
    if (window == nullptr)
        GTEST_SKIP() << "needs an X display; ctest also runs this test under xvfb-run";

    const auto instance = activeInstance();
    const auto* gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    const auto* plugin = &instance->plugin();
    EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true));
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));

    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    EXPECT_EQ (width, 476u);
    EXPECT_EQ (height, 452u);
    EXPECT_TRUE (gui->can_resize (plugin)); // to the zooms' sizes (test_clap_editor.cpp)
    // The host drives JUCE's loop: a timer and the X connection's descriptor.
    EXPECT_EQ (instance->timerCount(), 1u);
    EXPECT_GE (instance->watchedFdCount(), 1u);

    clap_window_t parent { CLAP_WINDOW_API_X11, {} };
    parent.x11 = window->id();
    ASSERT_TRUE (gui->set_parent (plugin, &parent));
    ASSERT_TRUE (gui->show (plugin));

    // Knob moves from the host and audio while the editor is open and the host's loop turns.
    std::vector<std::vector<float>> block (2, std::vector<float> (256, 0.1f));
    for (int i = 0; i < 60; ++i)
    {
        instance->queueParameter (clapIds.at ("SPACE"), i, 0);
        instance->process (block, 0, 256);
        window->dispatchEvents();
        instance->idle();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // Painted: the knobs, labels and background show many colours where the host's window is black.
    const auto pixels = window->pixels ((int) width, (int) height);
    EXPECT_GT (std::set<unsigned long> (pixels.begin(), pixels.end()).size(), 50u);

    // The user turns the Space knob up: the host hears of it as a gesture around its new values,
    // as it records automation.
    const auto runHostLoop = [&] {
        for (int i = 0; i < 20; ++i)
        {
            instance->process (block, 0, 256);
            window->dispatchEvents();
            instance->idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };
    runHostLoop();
    EXPECT_TRUE (instance->parameterOutputs.empty()) << "the host's own knob moves went back to it";
    window->drag (119, 170, -60);
    runHostLoop();
    EXPECT_EQ (instance->gestureBegins, 1);
    EXPECT_EQ (instance->gestureEnds, 1);
    ASSERT_FALSE (instance->parameterOutputs.empty());
    const auto& last = instance->parameterOutputs.back();
    EXPECT_EQ (last.param_id, clapIds.at ("SPACE"));
    double space = 0.0;
    ASSERT_TRUE (instance->extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_value (plugin, last.param_id, &space));
    EXPECT_EQ (last.value, space);
    EXPECT_GT (space, 59.0);

    gui->destroy (plugin);
    EXPECT_EQ (instance->timerCount(), 0u);
    EXPECT_EQ (instance->watchedFdCount(), 0u);
}

// An editor open in the host's window, shown, its first paint done.
class ClapEditorWindow : public ClapBundle
{
protected:
    void SetUp() override
    {
        window = lv2test::HostWindow::open();
        if (window == nullptr)
            GTEST_SKIP() << "needs an X display; ctest also runs this test under xvfb-run";
        instance = activeInstance();
        gui = instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_TRUE (gui->create (&instance->plugin(), CLAP_WINDOW_API_X11, false));
        clap_window_t parent { CLAP_WINDOW_API_X11, {} };
        parent.x11 = window->id();
        ASSERT_TRUE (gui->set_parent (&instance->plugin(), &parent));
        ASSERT_TRUE (gui->show (&instance->plugin()));
        runHostLoop (20, false);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            gui->destroy (&instance->plugin());
    }

    // The host's main loop turning: X events, the plug-in's timers and descriptors, and a block
    // processed each turn only when asked (a host flushes the editor's moves with every block).
    void runHostLoop (int turns, bool processing)
    {
        std::vector<std::vector<float>> block (2, std::vector<float> (256, 0.1f));
        for (int i = 0; i < turns; ++i)
        {
            if (processing)
                instance->process (block, 0, 256);
            window->dispatchEvents();
            instance->idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    std::unique_ptr<lv2test::HostWindow> window;
    std::unique_ptr<claptest::Instance> instance;
    const clap_plugin_gui_t* gui = nullptr;
};

// Two drags of the Space knob before the host flushes: two gestures, each begin before its
// values and its end, in the order the user made them (they used to come out as one gesture, or
// as a value without a begin and a stray end).
TEST_F (ClapEditorWindow, EditorGesturesOfTwoDragsBetweenFlushesComeOutBalancedAndInOrder)
{
    window->drag (119, 170, -60);
    runHostLoop (15, false);
    window->drag (119, 170, 40);
    runHostLoop (15, false);
    EXPECT_TRUE (instance->parameterEvents.empty());
    instance->flushParameters();

    std::vector<std::uint16_t> types;
    for (const auto& event : instance->parameterEvents)
    {
        EXPECT_EQ (event.param, clapIds.at ("SPACE"));
        if (types.empty() || types.back() != event.type || event.type != CLAP_EVENT_PARAM_VALUE)
            types.push_back (event.type);
    }
    // Each drag: its begin, its values (shown here as one), its end.
    EXPECT_EQ (types, (std::vector<std::uint16_t> { CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE,
                                                    CLAP_EVENT_PARAM_GESTURE_END, CLAP_EVENT_PARAM_GESTURE_BEGIN,
                                                    CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_GESTURE_END }));
    // The first drag raised the knob, the second lowered it again.
    const auto valueAfter = [&] (int gestureEnd) {
        double last = 0.0;
        int ends = 0;
        for (const auto& event : instance->parameterEvents)
        {
            if (event.type == CLAP_EVENT_PARAM_VALUE && ends == gestureEnd - 1)
                last = event.value;
            ends += event.type == CLAP_EVENT_PARAM_GESTURE_END;
        }
        return last;
    };
    EXPECT_GT (valueAfter (1), 65.0);
    EXPECT_LT (valueAfter (2), valueAfter (1));
}

// hide() takes the editor off the screen before it returns, with nothing of the host's loop
// running after it (JUCE alone would tell the X server only when it next reads an event).
TEST_F (ClapEditorWindow, EditorHiddenLeavesTheScreenAtOnce)
{
    ASSERT_EQ (window->mappedChildren(), 1);
    ASSERT_TRUE (gui->hide (&instance->plugin()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    while (window->mappedChildren() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (window->mappedChildren(), 0);

    ASSERT_TRUE (gui->show (&instance->plugin()));
    const auto shownBy = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    while (window->mappedChildren() != 1 && std::chrono::steady_clock::now() < shownBy)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (window->mappedChildren(), 1);
}
} // namespace
