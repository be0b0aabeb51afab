// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the test phrase through one built plug-in bundle, loaded as a host loads it, and writes
// the output as raw 32-bit floats, channel after channel: the same render on the real CPU and on
// emulated ones must give the same file (tests/cpu).
//   vellomire_bundle_render vst3|lv2|clap OUTPUT

#include "../clap/ClapTestHost.h"
#include "../lv2/Lv2TestHost.h"
#include "../support/TestPhrase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

namespace
{
// main picks one of three renderers by the format named on the command line; each loads its bundle
// through that format's host, sets the four knobs from the table below, and feeds the phrase
// through in blocks of blockSize until length samples are done. The knob table, rate, block size
// and length are shared by all three, so every format renders the same input with the same
// settings. Each renderer takes the phrase by value and returns it processed, and any failure
// along the way throws to main, which reports it and exits with 1.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 72000; // 1.5 s: the phrase's bursts, then its tail

// Away from the defaults, so that every stage works: a long shimmering tail, grains and tape.
struct Knob
{
    const char* id;   // what the LV2 names it
    const char* name; // what the VST3 and the CLAP show
    float value;
};
const Knob knobs[] { { "SPACE", "Space", 80.0f },
                     { "FILTER", "Shimmer", 70.0f },
                     { "GRAIN", "Grain", 60.0f },
                     { "WASH", "Wash", 45.0f } };

using Audio = std::vector<std::vector<float>>;
using ProcessBlock = std::function<void (Audio&, int offset, int numSamples)>;

// Counts matches, not distinct knobs: a name found twice makes up for one not found at all.
void expectEveryKnobSet (size_t knobsSet)
{
    if (knobsSet != std::size (knobs))
        throw std::runtime_error ("the plug-in shows " + std::to_string (knobsSet) + " of the four knobs");
}

void renderInBlocks (Audio& audio, const ProcessBlock& process)
{
    // 72000 samples are 140 full blocks of 512 (71680 samples) and then one last block of 320.
    for (int offset = 0; offset < length; offset += blockSize)
        process (audio, offset, std::min (blockSize, length - offset));
}

Audio throughVst3 (Audio audio)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, VELLOMIRE_BUNDLE_PATH);
    // Refuses a file with more than one plug-in as well as one with none.
    if (types.size() != 1)
        throw std::runtime_error ("no VST3 plug-in in " VELLOMIRE_BUNDLE_PATH);
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
        throw std::runtime_error (("the VST3 does not load: " + error).toStdString());

    size_t knobsSet = 0;
    for (auto* parameter : plugin->getParameters())
        for (const auto& knob : knobs)
            if (parameter->getName (100) == knob.name)
            {
                // The VST3 takes values normalised to 0…1 while the table is in percent, so 80
                // becomes 0.8.
                parameter->setValueNotifyingHost (knob.value / 100.0f);
                ++knobsSet;
            }
    expectEveryKnobSet (knobsSet);
    // Set before prepareToPlay, so the plug-in is already in non-realtime mode when it prepares.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;
    renderInBlocks (audio, [&] (Audio& a, int offset, int numSamples) {
        // The buffer refers to the vectors' own samples from offset on, so processBlock overwrites
        // the phrase in place and no copying back is needed.
        float* channels[] { a[0].data() + offset, a[1].data() + offset };
        juce::AudioBuffer<float> buffer (channels, 2, numSamples);
        plugin->processBlock (buffer, midi);
    });
    plugin->releaseResources();
    return audio;
}

Audio throughLv2 (Audio audio)
{
    lv2test::World world { VELLOMIRE_LV2_BUNDLE_FOLDER };
    const LilvPlugin* plugin = world.findPlugin (VELLOMIRE_LV2_URI);
    if (plugin == nullptr)
        throw std::runtime_error ("no " VELLOMIRE_LV2_URI " in " VELLOMIRE_LV2_BUNDLE_FOLDER);
    lv2test::UridMap uris;
    lv2test::Instance instance (world, *plugin, uris, sampleRate, blockSize);
    // The LV2 takes the table's percent values as they are, by the knob's id.
    for (const auto& knob : knobs)
        instance.setParameter (knob.id, knob.value);
    renderInBlocks (audio, [&] (Audio& a, int offset, int numSamples) { instance.process (a, offset, numSamples); });
    return audio;
}

Audio throughClap (Audio audio)
{
    claptest::Module module { VELLOMIRE_CLAP_PATH };
    claptest::Instance instance (module, "audio.kubro.vellomire");
    instance.activate (sampleRate, blockSize);
    const auto* params = instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    size_t knobsSet = 0;
    // With no params extension the loop never runs, knobsSet stays 0 and the check below throws.
    for (std::uint32_t i = 0; params != nullptr && i < params->count (&instance.plugin()); ++i)
    {
        clap_param_info_t info {};
        if (params->get_info (&instance.plugin(), i, &info))
            for (const auto& knob : knobs)
                if (std::string (info.name) == knob.name)
                {
                    // Queued at sample 0, so the knobs are set from the start of the first block
                    // processed.
                    instance.queueParameter (info.id, knob.value, 0);
                    ++knobsSet;
                }
    }
    expectEveryKnobSet (knobsSet);
    renderInBlocks (audio, [&] (Audio& a, int offset, int numSamples) {
        // Any status other than CLAP_PROCESS_CONTINUE counts as a failure, not only
        // CLAP_PROCESS_ERROR.
        if (instance.process (a, offset, numSamples) != CLAP_PROCESS_CONTINUE)
            throw std::runtime_error ("the CLAP's process failed");
    });
    return audio;
}
} // namespace

int main (int argc, char** argv)
{
    const std::map<std::string, Audio (*) (Audio)> formats { { "vst3", throughVst3 },
                                                             { "lv2", throughLv2 },
                                                             { "clap", throughClap } };
    // Exits with 2 on wrong usage, 1 on a failed render or write, and 0 on success.
    if (argc != 3 || formats.count (argv[1]) == 0)
    {
        std::fprintf (stderr, "usage: %s vst3|lv2|clap OUTPUT\n", argv[0]);
        return 2;
    }
    try
    {
        // The tail check starts at length / 3 = 24000 samples (0.5 s), and each channel needs at
        // least one sample louder than 1e-3 from there on.
        const auto rendered = formats.at (argv[1]) (testPhrase (length, 7));
        // A silent or unprocessed render would compare equal too: the reverb must ring on past the phrase.
        for (const auto& channel : rendered)
            if (std::none_of (channel.begin() + length / 3, channel.end(), [] (float v) { return std::abs (v) > 1.0e-3f; }))
                throw std::runtime_error ("no reverb tail after the phrase");
        std::ofstream out (argv[2], std::ios::binary);
        // Channels are written one after another, each 72000 floats of 4 bytes, 288000 bytes per
        // channel.
        for (const auto& channel : rendered)
            out.write (reinterpret_cast<const char*> (channel.data()), (std::streamsize) (channel.size() * sizeof (float)));
        // Checked once after every write, since a failed write leaves the stream failed.
        if (! out)
            throw std::runtime_error (std::string ("cannot write ") + argv[2]);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
