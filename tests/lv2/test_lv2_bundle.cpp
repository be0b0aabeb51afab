// SPDX-License-Identifier: AGPL-3.0-or-later
// The built VELLOMIRE.lv2 loaded by our lilv host (Lv2TestHost), as an LV2 DAW loads it: what it
// declares, what it renders against the processor driven directly, and its saved state.

#include "../support/HostileValues.h"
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

    // The version comes from VERSION, as release numbers LV2 hosts read as such (an odd one, or a
    // minor version of 0, marks a development build): 100 * major + 2 * minor and 2 * patch, which
    // grow with the version across majors (1.5.1 is 110.2, 2.0.0 will be 200.0).
    const auto version = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");
    ASSERT_EQ (version.size(), 3);
    const auto minorVersion = numberOf (VELLOMIRE_LV2_URI, LV2_CORE__minorVersion);
    const auto microVersion = numberOf (VELLOMIRE_LV2_URI, LV2_CORE__microVersion);
    ASSERT_TRUE (minorVersion && microVersion);
    EXPECT_EQ (*minorVersion, 100 * version[0].getIntValue() + 2 * version[1].getIntValue());
    EXPECT_EQ (*microVersion, 2 * version[2].getIntValue());
    EXPECT_TRUE (*minorVersion > 0 && (int) *minorVersion % 2 == 0 && (int) *microVersion % 2 == 0);

    // A reverb, under the AGPL.
    LilvNode* type = uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNode* reverb = uri (LV2_CORE__ReverbPlugin);
    LilvNode* self = uri (VELLOMIRE_LV2_URI);
    EXPECT_TRUE (lilv_world_ask (world.get(), self, type, reverb));
    lilv_node_free (self);
    lilv_node_free (reverb);
    lilv_node_free (type);
    EXPECT_EQ (stringOf (VELLOMIRE_LV2_URI, "http://usefulinc.com/ns/doap#license"),
               "http://spdx.org/licenses/AGPL-3.0-or-later");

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

// Hosts that map control ports only (jalv's console, MOD) see each knob as one: symbol its ID,
// after the ports older sessions know by index, with the knob's name, range and default.
TEST_F (Lv2Bundle, ParametersAreControlPortsToo)
{
    LilvNode* controlPort = uri (LV2_CORE__ControlPort);
    LilvNode* inputPort = uri (LV2_CORE__InputPort);
    LilvNode* enabled = uri (LV2_CORE__enabled);
    const LilvPort* enabledPort = lilv_plugin_get_port_by_designation (plugin, inputPort, enabled);
    ASSERT_NE (enabledPort, nullptr);
    // Audio 0-3, atom in and out 4-5, latency 6, free-wheeling 7, enabled 8: as in 1.5.1.
    EXPECT_EQ (lilv_port_get_index (plugin, enabledPort), 8u);

    const auto expected = processorParameters();
    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), 9u + expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& parameter = expected[i];
        SCOPED_TRACE (parameter.id);
        LilvNode* symbol = lilv_new_string (world.get(), parameter.id.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);
        EXPECT_EQ (lilv_port_get_index (plugin, port), 9u + i);
        EXPECT_TRUE (lilv_port_is_a (plugin, port, controlPort));
        EXPECT_TRUE (lilv_port_is_a (plugin, port, inputPort));
        LilvNode* name = lilv_port_get_name (plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), parameter.name.c_str());
        lilv_node_free (name);
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        EXPECT_EQ (lilv_node_as_float (defaultValue), parameter.defaultValue);
        EXPECT_EQ (lilv_node_as_float (minimum), parameter.minimum);
        EXPECT_EQ (lilv_node_as_float (maximum), parameter.maximum);
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);
    }
    lilv_node_free (enabled);
    lilv_node_free (inputPort);
    lilv_node_free (controlPort);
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
    // The knobs moved through their control ports instead of patch:Set.
    bool throughControlPorts = false;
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
        {
            if (move.block == block && renderCase.throughControlPorts)
                instance.setControlPort (move.id, move.value);
            else if (move.block == block)
                instance.setParameter (move.id, move.value);
        }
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
                     41 },
        // A host of control ports: set before the first block, then automated.
        RenderCase { "KnobsMovedThroughControlPorts",
                     lv2test::Transport { 120.0f, true, 0.0 },
                     { { 0, "SPACE", 80.0f }, { 0, "WASH", 20.0f }, { 12, "FILTER", 90.0f }, { 30, "SPACE", 40.5f } },
                     { 512 },
                     std::nullopt,
                     true }),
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

//==============================================================================
// The knob values the plug-in sends back when the host asks with patch:Get, as a host's generic
// editor asks when it opens.
std::map<std::string, float> askedValues (lv2test::Instance& instance, const std::string& parameterId = {})
{
    std::vector<std::vector<float>> block (2, std::vector<float> (64, 0.0f));
    instance.forgetReportedParameters();
    instance.requestParameters (parameterId);
    instance.process (block, 0, 64);
    return instance.getReportedParameters();
}

TEST_F (Lv2Bundle, PatchGetIsAnsweredForOneParameterOrAll)
{
    lv2test::Instance instance (world, *plugin, uris, sampleRate, maxBlockSize);
    EXPECT_EQ (askedValues (instance, "GRAIN"), (std::map<std::string, float> { { "GRAIN", 25.0f } }));
    instance.setParameter ("WASH", 12.0f);
    EXPECT_EQ (askedValues (instance),
               (std::map<std::string, float> { { "SPACE", 65.0f }, { "FILTER", 35.0f }, { "GRAIN", 25.0f }, { "WASH", 12.0f } }));
}

// Every value a host may send, by patch:Set and by the knob's control port: the knob keeps its
// value or is limited to its range, the output stays finite, and the knob still follows the host
// afterwards.
class Lv2HostileValue : public Lv2Bundle, public ::testing::WithParamInterface<hostile::Value>
{};

TEST_P (Lv2HostileValue, LeavesTheOutputFiniteAndTheKnobInItsRange)
{
    const auto& hostile = GetParam();
    for (const bool throughPort : { false, true })
    {
        SCOPED_TRACE (throughPort ? "through the control port" : "through patch:Set");
        lv2test::Instance instance (world, *plugin, uris, sampleRate, maxBlockSize);
        const auto setSpace = [&] (double value) {
            if (throughPort)
                instance.setControlPort ("SPACE", (float) value);
            else
                instance.setParameter ("SPACE", (float) value);
        };
        auto audio = testPhrase ((int) sampleRate);
        const int blockSize = 1000;
        const auto processBlocks = [&] (int from, int to) {
            for (int block = from; block < to; ++block)
                instance.process (audio, block * blockSize, blockSize);
        };

        setSpace (hostile::startPercent);
        processBlocks (0, 10);
        setSpace (hostile.value);
        processBlocks (10, 20);
        EXPECT_EQ (askedValues (instance, "SPACE").at ("SPACE"), hostile::expectedPercent (hostile, hostile::startPercent));

        setSpace (hostile::recoveryPercent);
        processBlocks (20, 48);
        EXPECT_EQ (askedValues (instance, "SPACE").at ("SPACE"), hostile::recoveryPercent);
        EXPECT_TRUE (hostile::allFinite (audio));
    }
}

INSTANTIATE_TEST_SUITE_P (HostileValues, Lv2HostileValue, ::testing::ValuesIn (hostile::values), hostile::testName);

// A host restores the plug-in's state while it keeps the control ports at the values it first gave
// them: their defaults, when the session or preset was saved before the ports existed (Ardour
// saves no value for knobs it knew only as patch parameters). The state must win; a port the host
// moves afterwards counts.
TEST_F (Lv2Bundle, RestoredStateWinsOverControlPortsThatDidNotMove)
{
    const std::map<std::string, float> knobs { { "SPACE", 12.5f }, { "FILTER", 88.0f }, { "GRAIN", 3.0f }, { "WASH", 100.0f } };
    lv2test::Instance saving (world, *plugin, uris, sampleRate, maxBlockSize);
    for (const auto& [id, value] : knobs)
        saving.setParameter (id, value);
    std::vector<std::vector<float>> block (2, std::vector<float> (256, 0.0f));
    saving.process (block, 0, 256);
    const auto saved = saving.saveState();

    // Ports at their defaults, as the host first gave them.
    lv2test::Instance restoring (world, *plugin, uris, sampleRate, maxBlockSize);
    restoring.restoreState (saved);
    EXPECT_EQ (askedValues (restoring), knobs);

    // Ports the host set elsewhere before restoring the state (a session that saved them too):
    // the state is the plug-in's whole saved state, and it wins.
    lv2test::Instance restoringOverPorts (world, *plugin, uris, sampleRate, maxBlockSize);
    restoringOverPorts.setControlPort ("SPACE", 90.0f);
    restoringOverPorts.restoreState (saved);
    EXPECT_EQ (askedValues (restoringOverPorts), knobs);
    // Moved after the restore: the port sets the knob.
    restoringOverPorts.setControlPort ("SPACE", 91.0f);
    EXPECT_EQ (askedValues (restoringOverPorts, "SPACE").at ("SPACE"), 91.0f);

    // With no state to restore, a port the host sets before the first block sets the knob (as jalv's
    // "-c SPACE=80" does), and the plug-in tells the host with a patch:Set, for hosts that show the
    // patch parameters too.
    lv2test::Instance portsOnly (world, *plugin, uris, sampleRate, maxBlockSize);
    portsOnly.setControlPort ("SPACE", 80.0f);
    portsOnly.process (block, 0, 256);
    EXPECT_EQ (portsOnly.getReportedParameters(), (std::map<std::string, float> { { "SPACE", 80.0f } }));
    EXPECT_EQ (askedValues (portsOnly, "SPACE").at ("SPACE"), 80.0f);
}
} // namespace
