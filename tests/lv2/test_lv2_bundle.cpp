// SPDX-License-Identifier: AGPL-3.0-or-later
// The built VELLOMIRE.lv2 loaded by our lilv host (Lv2TestHost), as an LV2 DAW loads it: what it
// declares, what it renders against the processor driven directly, and its saved state.

#include "../support/NewInstanceBounce.h"
#include "../support/TestPhrase.h"
#include "HostWindow.h"
#include "Lv2TestHost.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 1024;

struct Parameter
{
    std::string id, name;
    float minimum, maximum, defaultValue;
};

// The parameters as the processor itself defines them, in its order.
std::vector<Parameter> processorParameters()
{
    VellomireAudioProcessor processor;
    std::vector<Parameter> result;
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto range = ranged->getNormalisableRange();
        result.push_back ({ ranged->getParameterID().toStdString(), ranged->getName (100).toStdString(), range.start, range.end,
                            ranged->convertFrom0to1 (ranged->getDefaultValue()) });
    }
    return result;
}

class Lv2Bundle : public ::testing::Test
{
protected:
    lv2test::World world { VELLOMIRE_LV2_BUNDLE_FOLDER };
    const LilvPlugin* plugin = world.findPlugin (VELLOMIRE_LV2_URI);
    lv2test::UridMap uris;

    void SetUp() override { ASSERT_NE (plugin, nullptr) << VELLOMIRE_LV2_URI << " not found in " << VELLOMIRE_LV2_BUNDLE_FOLDER; }

    LilvNode* uri (const std::string& text) { return lilv_new_uri (world.get(), text.c_str()); }

    // The value of a property of a subject in the bundle's Turtle, null when it has none.
    std::unique_ptr<LilvNode, decltype (&lilv_node_free)> valueOf (const std::string& subject, const char* property)
    {
        LilvNode* s = uri (subject);
        LilvNode* p = uri (property);
        LilvNode* value = lilv_world_get (world.get(), s, p, nullptr);
        lilv_node_free (p);
        lilv_node_free (s);
        return { value, &lilv_node_free };
    }

    std::optional<float> numberOf (const std::string& subject, const char* property)
    {
        const auto value = valueOf (subject, property);
        if (value != nullptr && lilv_node_is_float (value.get()))
            return lilv_node_as_float (value.get());
        if (value != nullptr && lilv_node_is_int (value.get()))
            return (float) lilv_node_as_int (value.get());
        return std::nullopt;
    }

    std::string stringOf (const std::string& subject, const char* property)
    {
        const auto value = valueOf (subject, property);
        return value != nullptr ? lilv_node_as_string (value.get()) : "";
    }
};

TEST_F (Lv2Bundle, DeclaresTheProcessorsNameVersionPortsAndEditor)
{
    LilvNode* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "VELLOMIRE");
    lilv_node_free (name);
    LilvNode* author = lilv_plugin_get_author_name (plugin);
    ASSERT_NE (author, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author), "Kubro");
    lilv_node_free (author);

    // The version comes from VERSION: major.minor.micro, LV2 carries minor and micro.
    const auto version = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");
    EXPECT_EQ (numberOf (VELLOMIRE_LV2_URI, LV2_CORE__minorVersion), version[1].getFloatValue());
    EXPECT_EQ (numberOf (VELLOMIRE_LV2_URI, LV2_CORE__microVersion), version[2].getFloatValue());

    lv2test::Instance instance (world, *plugin, uris, sampleRate, maxBlockSize);
    EXPECT_EQ (instance.getNumAudioInputs(), 2);
    EXPECT_EQ (instance.getNumAudioOutputs(), 2);

    // The editor, as an X11 UI in the same binary.
    LilvUIs* editors = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (editors), 1u);
    const LilvUI* editor = lilv_uis_get (editors, lilv_uis_begin (editors));
    LilvNode* x11 = uri (LV2_UI__X11UI);
    EXPECT_TRUE (lilv_ui_is_a (editor, x11));
    EXPECT_STREQ (lilv_node_as_uri (lilv_ui_get_binary_uri (editor)), lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)));
    lilv_node_free (x11);
    lilv_uis_free (editors);
}

TEST_F (Lv2Bundle, ParametersHaveTheProcessorsNamesRangesAndDefaults)
{
    // Hosts list the parameters a plug-in takes from its patch:writable properties.
    LilvNode* writable = uri (LV2_PATCH__writable);
    LilvNodes* declared = lilv_plugin_get_value (plugin, writable);
    std::set<std::string> declaredUris;
    LILV_FOREACH (nodes, i, declared)
    declaredUris.insert (lilv_node_as_uri (lilv_nodes_get (declared, i)));
    lilv_nodes_free (declared);
    lilv_node_free (writable);

    const auto expected = processorParameters();
    ASSERT_EQ (declaredUris.size(), expected.size());
    for (const auto& parameter : expected)
    {
        SCOPED_TRACE (parameter.id);
        const auto parameterUri = std::string (VELLOMIRE_LV2_URI) + ":" + parameter.id;
        EXPECT_TRUE (declaredUris.count (parameterUri));
        EXPECT_EQ (stringOf (parameterUri, "http://www.w3.org/2000/01/rdf-schema#label"), parameter.name);
        EXPECT_EQ (numberOf (parameterUri, LV2_CORE__minimum), parameter.minimum);
        EXPECT_EQ (numberOf (parameterUri, LV2_CORE__maximum), parameter.maximum);
        EXPECT_EQ (numberOf (parameterUri, LV2_CORE__default), parameter.defaultValue);
    }
}

//==============================================================================
std::vector<std::vector<float>> testPhrase (int numSamples) { return ::testPhrase (numSamples, 13); }

// Knob moves in the plug-in's own units, sent before the given block.
struct KnobMove
{
    int block;
    const char* id;
    float value;
};

struct RenderCase
{
    const char* name;
    std::optional<lv2test::Transport> transport; // reported once, before the first block
    std::vector<KnobMove> moves;
    std::vector<int> blockSizes; // repeated until the phrase is done
    // The host resets the instance before this block: deactivate() and activate() for the LV2, a
    // new prepareToPlay for the processor, as a VST3 host's setActive gives it.
    std::optional<int> reactivateBeforeBlock = {};
};

void PrintTo (const RenderCase& renderCase, std::ostream* os) { *os << renderCase.name; }

std::vector<int> blockLayout (const RenderCase& renderCase, int numSamples)
{
    std::vector<int> sizes;
    for (int done = 0, i = 0; done < numSamples; ++i)
    {
        const int size = std::min (renderCase.blockSizes[(size_t) i % renderCase.blockSizes.size()], numSamples - done);
        sizes.push_back (size);
        done += size;
    }
    return sizes;
}

// The transport as reported once, running on in real time while it plays.
class ReportedPlayHead final : public juce::AudioPlayHead
{
public:
    explicit ReportedPlayHead (const lv2test::Transport& reported) : transport (reported) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (transport.playing);
        info.setPpqPosition (transport.beat);
        if (transport.bpm)
        {
            info.setBpm (*transport.bpm);
            info.setPpqPosition (transport.beat + (double) samplesPlayed / sampleRate * *transport.bpm / 60.0);
        }
        return info;
    }

    void advance (int numSamples) noexcept
    {
        if (transport.playing)
            samplesPlayed += numSamples;
    }

private:
    lv2test::Transport transport;
    juce::int64 samplesPlayed = 0;
};

// The processor driven directly as the LV2 wrapper drives it: prepared at instantiation with the
// defaults, knob moves applied before their block, the transport running on from its report.
std::vector<std::vector<float>> renderDirectly (const RenderCase& renderCase, std::vector<std::vector<float>> audio)
{
    VellomireAudioProcessor processor;
    std::optional<ReportedPlayHead> playHead;
    if (renderCase.transport)
        processor.setPlayHead (&playHead.emplace (*renderCase.transport));
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);

    juce::MidiBuffer midi;
    int offset = 0, block = 0;
    for (const int size : blockLayout (renderCase, (int) audio[0].size()))
    {
        for (const auto& move : renderCase.moves)
        {
            if (move.block == block)
            {
                auto* parameter = processor.valueTreeState.getParameter (move.id);
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (move.value));
            }
        }

        if (renderCase.reactivateBeforeBlock == block)
            processor.prepareToPlay (sampleRate, maxBlockSize);

        float* channels[] { audio[0].data() + offset, audio[1].data() + offset };
        juce::AudioBuffer<float> buffer (channels, 2, size);
        processor.processBlock (buffer, midi);
        if (playHead)
            playHead->advance (size);
        offset += size;
        ++block;
    }
    return audio;
}

std::vector<std::vector<float>> renderThroughLv2 (lv2test::Instance& instance, const RenderCase& renderCase,
                                                  std::vector<std::vector<float>> audio)
{
    if (renderCase.transport)
        instance.setTransport (*renderCase.transport);
    int offset = 0, block = 0;
    for (const int size : blockLayout (renderCase, (int) audio[0].size()))
    {
        if (renderCase.reactivateBeforeBlock == block)
            instance.reactivate();
        for (const auto& move : renderCase.moves)
            if (move.block == block)
                instance.setParameter (move.id, move.value);
        instance.process (audio, offset, size);
        offset += size;
        ++block;
    }
    return audio;
}

class Lv2Render : public Lv2Bundle, public ::testing::WithParamInterface<RenderCase>
{};

TEST_P (Lv2Render, EqualsTheProcessorsOwnRenderBitForBit)
{
    const auto input = testPhrase ((int) sampleRate * 2);
    lv2test::Instance instance (world, *plugin, uris, sampleRate, maxBlockSize);

    const auto throughLv2 = renderThroughLv2 (instance, GetParam(), input);
    const auto direct = renderDirectly (GetParam(), input);

    expectSameRenderOfPhrase (throughLv2, direct);
}

INSTANTIATE_TEST_SUITE_P (
    HostSituations, Lv2Render,
    ::testing::Values (
        // No transport reported at all (a host without time support), defaults, whole blocks.
        RenderCase { "DefaultsWithoutTransport", std::nullopt, {}, { maxBlockSize } },
        // Knobs set right after loading, a transport that plays at 90 BPM, reported only once as
        // Ardour and jalv do, and blocks of changing size.
        RenderCase { "KnobsAndPlayingTransport",
                     lv2test::Transport { 90.0f, true, 0.0 },
                     { { 0, "SPACE", 80.0f }, { 0, "FILTER", 60.0f }, { 0, "GRAIN", 40.0f }, { 0, "WASH", 30.0f } },
                     { 512, 37, 1024, 300 } },
        // Automation: knobs moving while the phrase plays, transport stopped at 140 BPM.
        RenderCase { "KnobsMovingWhileStopped",
                     lv2test::Transport { 140.0f, false, 0.0 },
                     { { 3, "SPACE", 20.0f }, { 20, "GRAIN", 100.0f }, { 20, "WASH", 0.0f }, { 50, "FILTER", 95.5f } },
                     { 256 } },
        // Playing from the middle of the third bar, reported as Ardour reports it: the tempo gate
        // must follow the beat, not restart at every block.
        RenderCase { "PositionGivenAsBarAndBeat",
                     lv2test::Transport { 120.0f, true, 9.5, true },
                     { { 0, "GRAIN", 80.0f } },
                     { 1024 } },
        // The host resets the instance in the middle of the phrase, with a knob moved just
        // before: the tails, phases and glides start again as after a VST3 host's re-prepare.
        RenderCase { "ReactivatedMidPhrase",
                     lv2test::Transport { 100.0f, true, 0.0 },
                     { { 0, "SPACE", 90.0f }, { 0, "FILTER", 70.0f }, { 40, "GRAIN", 60.0f } },
                     { 512 },
                     41 }),
    [] (const auto& info) { return std::string (info.param.name); });

// A bounce (free-wheeling) after a while of live playback starts from exactly the state of a new
// instance with the same knobs, however long the instance played and whether or not the host
// reset it in between: two bounces of the same project give the same file.
TEST_F (Lv2Bundle, ABounceAfterLivePlaybackStartsAsANewInstance)
{
    const auto input = testPhrase ((int) sampleRate * 2);
    const std::map<std::string, float> knobs { { "SPACE", 85.0f }, { "FILTER", 65.0f }, { "GRAIN", 35.0f }, { "WASH", 55.0f } };

    // A new instance with these knobs, prepared for a bounce.
    const auto reference = newInstanceBounce (knobs, input, sampleRate, maxBlockSize);

    struct Case
    {
        int liveBlocks;
        bool reactivateBeforeBounce;
    };
    for (const auto [liveBlocks, reactivate] : { Case { 3, false }, Case { 211, false }, Case { 97, true } })
    {
        SCOPED_TRACE (std::to_string (liveBlocks) + " live blocks" + (reactivate ? ", then reactivated" : ""));
        lv2test::Instance instance (world, *plugin, uris, sampleRate, maxBlockSize);
        instance.setFreeWheeling (false);
        auto live = testPhrase (liveBlocks * 300);
        for (int block = 0; block < liveBlocks; ++block)
        {
            // The knobs move while it plays and come to rest where the bounce wants them.
            for (const auto& [id, value] : knobs)
                instance.setParameter (id, block + 1 == liveBlocks ? value : (float) ((block * 37) % 101));
            instance.process (live, block * 300, 300);
        }
        if (reactivate)
            instance.reactivate();

        instance.setFreeWheeling (true);
        auto bounce = input;
        for (int offset = 0; offset < (int) input[0].size(); offset += maxBlockSize)
            instance.process (bounce, offset, std::min (maxBlockSize, (int) input[0].size() - offset));

        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (bounce[c].data(), reference[c].data(), reference[c].size() * sizeof (float)), 0)
                << "channel " << c;
    }
}

//==============================================================================
TEST_F (Lv2Bundle, EditorOpensInsideTheHostsWindowAtItsOwnSize)
{
    const auto window = lv2test::HostWindow::open();
    if (window == nullptr)
        GTEST_SKIP() << "needs an X display; ctest also runs this test under xvfb-run";

    lv2test::Instance instance (world, *plugin, uris, sampleRate, maxBlockSize);
    lv2test::Editor editor (*plugin, instance, uris, window->id());
    EXPECT_NE (editor.getWidget(), nullptr);
    // The editor's fixed size, 476 by 452 pixels, asked of the host's window.
    EXPECT_EQ (editor.getRequestedWidth(), 476);
    EXPECT_EQ (editor.getRequestedHeight(), 452);

    // Knob moves from the host and audio while the editor is open and the host idles it.
    std::vector<std::vector<float>> block (2, std::vector<float> (256, 0.1f));
    for (int i = 0; i < 20; ++i)
    {
        instance.setParameter ("SPACE", (float) (i * 5));
        instance.process (block, 0, 256);
        window->dispatchEvents();
        EXPECT_TRUE (editor.idle());
    }
}

TEST_F (Lv2Bundle, StateSavedByOneInstanceRestoresIntoAnother)
{
    const std::map<std::string, float> knobs { { "SPACE", 12.5f }, { "FILTER", 88.0f }, { "GRAIN", 3.0f }, { "WASH", 100.0f } };
    std::vector<std::vector<float>> block (2, std::vector<float> (256, 0.0f));

    lv2test::Instance saving (world, *plugin, uris, sampleRate, maxBlockSize);
    for (const auto& [id, value] : knobs)
        saving.setParameter (id, value);
    saving.process (block, 0, 256);
    const auto saved = saving.saveState();

    lv2test::Instance restoring (world, *plugin, uris, sampleRate, maxBlockSize);
    restoring.restoreState (saved);
    restoring.process (block, 0, 256);

    // The restored instance tells the host its new knob values, as a host's generic UI shows them ...
    EXPECT_EQ (restoring.getReportedParameters(), knobs);
    // ... and saves exactly what it was given.
    EXPECT_EQ (restoring.saveState(), saved);

    // A fresh instance saves something else: the comparison above can fail.
    lv2test::Instance fresh (world, *plugin, uris, sampleRate, maxBlockSize);
    EXPECT_NE (fresh.saveState(), saved);
}
} // namespace
