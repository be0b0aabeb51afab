// SPDX-License-Identifier: AGPL-3.0-or-later
// vellomire-compare: the built VELLOMIRE.vst3 and another VST3 plug-in, both loaded through JUCE's
// VST3 hosting as a DAW loads them, timed in turns on the same signal; prints both costs and their
// ratio. `vellomire-bench --compare` runs it (after timing VELLOMIRE in-process), so it is a host
// program of its own: its JUCE is compiled as a host's, never shared with a plug-in's.

#include "SideBySide.h"
#include "common/Failure.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace
{
// VELLOMIRE's knobs as a host lists them; "extreme" turns all of them to the top.
const char* const knobNames[] { "Space", "Shimmer", "Grain", "Wash" };

// A VST3 plug-in loaded, given the main buses the options ask for (any others off) and prepared.
class HostedPlugin
{
public:
    // Each step that can fail throws tools::Failure, so a HostedPlugin either exists fully
    // prepared or not at all. If the layout is refused, the instance is freed as a member, and the
    // destructor's releaseResources never runs for a plug-in that was never prepared.
    HostedPlugin (const std::string& path, const bench::SideBySideOptions& options)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        // This fills types with each plug-in the bundle declares. Only the first is opened, and an
        // empty list means nothing at the path can be loaded by this host.
        format.findAllTypesForFile (types, path);
        if (types.isEmpty())
            throw tools::Failure (path + ": not a VST3 plug-in this host can load");

        juce::String error;
        // The instance is created at the options' rate and block size. On failure it stays null
        // and error may hold the format's reason.
        instance = format.createInstanceFromDescription (*types[0], options.sampleRate, options.blockSize, error);
        if (instance == nullptr)
            throw tools::Failure (path + ": " + (error.isEmpty() ? juce::String ("could not be opened") : error).toStdString());

        // setBusesLayout returns false when the plug-in rejects the layout, which counts as a
        // failure here rather than a silent fallback.
        if (! instance->setBusesLayout (layoutFor (*instance, options.channels)))
            throw tools::Failure (name() + " does not accept " + (options.channels == 1 ? "mono" : "stereo") + " in and out");
        // Preparation comes after the layout is set, so the plug-in prepares for the channel count
        // it will actually be fed.
        instance->prepareToPlay (options.sampleRate, options.blockSize);
    }

    // This is reached only after the constructor finished, so instance is non-null here and was
    // prepared.
    ~HostedPlugin() { instance->releaseResources(); }

    std::string name() const { return instance->getName().toStdString(); }

    // The name must match exactly, as read at up to 100 characters. The first match is set and the
    // search stops. No match throws.
    void setParameterToTop (const juce::String& parameterName)
    {
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (100) == parameterName)
            {
                // The value is normalised: 1.0 is the top of the range whatever the knob's own
                // units are.
                parameter->setValueNotifyingHost (1.0f);
                return;
            }
        throw tools::Failure (name() + " has no parameter " + parameterName.toStdString());
    }

    bench::ProcessBlock processor()
    {
        // The function captures this, so the HostedPlugin must outlive it. midi is never filled
        // here and is only the buffer processBlock requires.
        return [this] (juce::AudioBuffer<float>& block) { instance->processBlock (block, midi); };
    }

private:
    // Starting from the plug-in's current layout, bus 0 in each direction becomes the canonical
    // set for the channel count (1 gives mono, 2 gives stereo) and every other bus is disabled.
    // For example, a main input plus a sidechain becomes {stereo, disabled}.
    static juce::AudioProcessor::BusesLayout layoutFor (const juce::AudioProcessor& processor, int channels)
    {
        auto layout = processor.getBusesLayout();
        // Looping over pointers to both arrays applies the same rule to inputs and outputs.
        for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
            for (int b = 0; b < buses->size(); ++b)
                buses->getReference (b) = b == 0 ? juce::AudioChannelSet::canonicalChannelSet (channels)
                                                 : juce::AudioChannelSet::disabled();
        return layout;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer midi;
};

struct Contender
{
    std::string name;
    // The runs are kept in the order timeInterleaved measured them.
    std::vector<double> runs; // ns per frame
    double median;
    // The run least disturbed by the rest of the machine: on a busy machine a steadier figure
    // than the median.
    double best;

    // There must be at least one run, because best dereferences the smallest element. runs is
    // declared before median and best, so both are computed from the moved-in vector rather than
    // the moved-from argument.
    Contender (std::string pluginName, std::vector<double> nsPerFrame)
        : name (std::move (pluginName)),
          runs (std::move (nsPerFrame)),
          median (bench::median (runs)),
          best (*std::min_element (runs.begin(), runs.end()))
    {}
};

// JSON::toString on a string var gives a quoted, escaped literal, so names and paths containing
// quotes or backslashes still make valid JSON.
std::string jsonString (const std::string& text) { return juce::JSON::toString (juce::var (juce::String (text))).toStdString(); }

// Each contender becomes one object: the median as ns_per_frame, the best run, and every run to
// one decimal, in measured order.
std::string contenderJson (const Contender& c)
{
    std::ostringstream json;
    json << "{\"name\": " << jsonString (c.name)
         << juce::String::formatted (", \"ns_per_frame\": %.1f, \"best_ns_per_frame\": %.1f, \"runs\": [", c.median, c.best);
    for (size_t r = 0; r < c.runs.size(); ++r)
        json << (r > 0 ? ", " : "") << juce::String::formatted ("%.1f", c.runs[r]);
    json << "]}";
    return json.str();
}

// All of this goes on one line. ratio is VELLOMIRE's median over the peer's: medians of 120.0 and
// 80.0 give 1.500, so above 1 means VELLOMIRE costs more per frame. best_ratio does the same with
// the best runs.
std::string resultJson (const bench::SideBySideOptions& options, const Contender& vellomire, const Contender& peer)
{
    std::ostringstream json;
    json << juce::String::formatted ("{\"rate\": %g, \"channels\": %d, \"block\": %d, \"knobs\": \"%s\", \"seconds\": %g, "
                                     "\"repeats\": %d, \"signal\": \"white noise -6 dBFS\", \"clock\": \"thread cpu\", ",
                                     options.sampleRate, options.channels, options.blockSize, options.knobs.c_str(),
                                     options.seconds, options.repeats)
         << "\"vellomire\": " << contenderJson (vellomire) << ", \"peer\": " << contenderJson (peer)
         << ", \"peer_path\": " << jsonString (options.peerPath)
         << juce::String::formatted (", \"ratio\": %.3f, \"best_ratio\": %.3f", vellomire.median / peer.median,
                                     vellomire.best / peer.best);
    // The in-process fields appear only when that figure was passed in. Its ratio is against the
    // peer's hosted median.
    if (options.inProcessNsPerFrame)
        json << juce::String::formatted (", \"in_process_ns_per_frame\": %.1f, \"in_process_ratio\": %.3f",
                                         *options.inProcessNsPerFrame, *options.inProcessNsPerFrame / peer.median);
    json << ", " << bench::cpuAndKernelPathsJson() << "}";
    return json.str();
}

void printLine (const std::string& label, double nsPerFrame, const std::string& detail)
{
    // The label is left-aligned in 28 columns and the figure right-aligned in 8 with one decimal,
    // so successive lines stack into columns.
    std::printf ("%-28s %8.1f ns per frame  %s\n", label.c_str(), nsPerFrame, detail.c_str());
}

void printRuns (const Contender& c)
{
    // The range printed runs from the best (lowest) run to this highest one.
    const auto highest = *std::max_element (c.runs.begin(), c.runs.end());
    printLine (c.name + " (VST3)", c.median,
               juce::String::formatted ("median, runs %.1f to %.1f", c.best, highest).toStdString());
}

// The report has a header, a row per contender, the ratios, and the machine details, and ends with
// the JSON object as its last line.
void printResult (const bench::SideBySideOptions& options, const Contender& vellomire, const Contender& peer)
{
    std::printf ("%g Hz %s, blocks of %d, VELLOMIRE's knobs %s; %g s of white noise per run, %d interleaved run(s) each\n",
                 options.sampleRate, options.channels == 1 ? "mono" : "stereo", options.blockSize, options.knobs.c_str(),
                 options.seconds, options.repeats);
    printRuns (vellomire);
    printRuns (peer);
    if (options.inProcessNsPerFrame)
        printLine ("VELLOMIRE (in-process)", *options.inProcessNsPerFrame, "median, timed before the others");
    // The ratios are shown here to two decimals. The JSON carries three.
    std::printf ("ratio %.2f (VELLOMIRE / %s; best runs %.2f)\n", vellomire.median / peer.median, peer.name.c_str(),
                 vellomire.best / peer.best);
    std::printf ("CPU: %s\nVELLOMIRE's kernels: %s\n", bench::cpuText().c_str(), bench::kernelPathsText().c_str());
    std::printf ("%s\n", resultJson (options, vellomire, peer).c_str());
    std::fflush (stdout);
}

// Both plug-ins are unloaded on return, before anything is printed: some print on unloading.
std::pair<Contender, Contender> timeBoth (const bench::SideBySideOptions& options)
{
    // VELLOMIRE is constructed first, so it is released last. Both are built from the same
    // options, so they run at the same rate, block size and channel count.
    HostedPlugin vellomire (VELLOMIRE_BUNDLE_PATH, options);
    HostedPlugin peer (options.peerPath, options);
    // Any other knobs setting leaves every parameter at the value the plug-in opened with.
    if (options.knobs == "extreme")
        for (const auto* knob : knobNames)
            vellomire.setParameterToTop (knob);

    // Both processors get the same white-noise signal. The runs come back in processor order, so
    // runs[0] is VELLOMIRE and runs[1] is the peer.
    const auto runs = bench::timeInterleaved ({ vellomire.processor(), peer.processor() }, bench::makeWhiteNoise (options),
                                              options.blockSize, options.repeats);
    // Names are read while both plug-ins are still loaded. Their destructors run only after this
    // return value is built.
    return { { vellomire.name(), runs[0] }, { peer.name(), runs[1] } };
}
} // namespace

int main (int argc, char* argv[])
{
    // VST3 plug-ins expect a message thread, as in any host.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // argv[0], the program's own path, is skipped.
    const std::vector<std::string> arguments (argv + 1, argv + argc);
    // Help anywhere on the line wins before any parsing, so other, invalid arguments cannot turn
    // it into an error.
    if (std::find_if (arguments.begin(), arguments.end(), [] (auto& a) { return a == "-h" || a == "--help"; }) != arguments.end())
    {
        std::cout << "Usage: vellomire-compare [PEER.vst3] [options]\n\n"
                  << bench::sideBySideUsage (VELLOMIRE_DEFAULT_PEER)
                  << "  --in-process-ns-per-frame NS   a figure to print beside the others (vellomire-bench\n"
                     "                 --compare passes VELLOMIRE's in-process median)\n";
        return 0;
    }
    try
    {
        const auto options = bench::parseSideBySideOptions (arguments, VELLOMIRE_DEFAULT_PEER);
        // A Failure from loading either plug-in or setting a knob leaves timeBoth and is reported
        // by the catch below.
        const auto [vellomire, peer] = timeBoth (options);
        printResult (options, vellomire, peer);
        return 0;
    }
    catch (const tools::Failure& failure)
    {
        std::fprintf (stderr, "vellomire-compare: %s\n", failure.what());
        // The process exits with the code the Failure carries.
        return failure.exitCode;
    }
}
