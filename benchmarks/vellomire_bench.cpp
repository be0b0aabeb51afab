// SPDX-License-Identifier: AGPL-3.0-or-later
// vellomire-bench: what VELLOMIRE costs. For every case (sample rate, channels, block size,
// knob settings, transport) it runs the whole processor the way a host does, times every stage
// on its own, and prints one JSON line, with the CPU and the level each kernel ran at (first also
// as a line of text on stderr). With --compare, VELLOMIRE beside another VST3 plug-in.
// See `vellomire-bench --help`.

#include "SideBySide.h"
#include "StageTiming.h"
#include "common/Arguments.h"
#include "common/Failure.h"
#include "render/OfflineHost.h"
#include "render/ProgressBar.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <unistd.h>

using namespace tools;

namespace
{
// At this tempo the beat lasts 0.5 s, e.g. 24000 samples at 48 kHz (see stageSettingsFor).
constexpr double benchTempo = 120.0;
// Audio run through the host before timing, so the delay lines are filled and the tail has built
// up.
constexpr double warmUpSeconds = 2.0;

// One combination of the benchmark's dimensions; casesFor makes one for every combination chosen.
struct Case
{
    double sampleRate;
    int channels;
    int blockSize;
    std::string knobsName;
    bool playing;
};

// The defaults are every case there is. parseBenchOptions also uses a default-constructed instance
// as the list of allowed values.
struct BenchOptions
{
    std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
    std::vector<int> channels { 1, 2 };
    std::vector<int> blockSizes { 32, 512, 4096 };
    std::vector<std::string> knobs { "default", "extreme" };
    std::vector<std::string> transports { "stopped", "playing" };
    double seconds = 5.0;
    int repeats = 3;
};

// Knob values here are on the 0..100 scale. Any name other than "extreme" gives the defaults, and
// the parser lets only "default" and "extreme" through.
KnobSettings knobSettingsNamed (const std::string& name)
{
    if (name == "extreme")
        return { { 100.0f, 100.0f, 100.0f, 100.0f } };
    return defaultKnobSettings();
}

// Runs the input through the host block by block, from inputPosition on, looping it; returns
// the seconds spent inside the plug-in's processBlock.
double processFrames (OfflineHost& host, const bench::Stereo& input, juce::AudioBuffer<float>& block, size_t frames,
                      size_t& inputPosition)
{
    // Each pass processes frames rounded up to whole blocks, because the loop steps by blockSize.
    const auto blockSize = (size_t) block.getNumSamples();
    const float* sides[] { input.left.data(), input.right.data() };
    double seconds = 0.0;
    for (size_t done = 0; done < frames; done += blockSize)
    {
        for (size_t i = 0; i < blockSize;)
        {
            // inputPosition only grows; the modulo wraps it into the input. Example: input 1000
            // frames, block 512, position 800: 200 frames are copied from 800, then 312 from 0.
            const size_t from = (inputPosition + i) % input.size();
            const size_t count = std::min (blockSize - i, input.size() - from);
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.copyFrom (c, (int) i, sides[c] + from, (int) count);
            i += count;
        }
        // The position is carried between calls, so the timed runs continue where the warm-up
        // stopped.
        inputPosition += blockSize;

        // Only the host.process call is timed; filling the block is left out.
        const double start = secondsNow();
        host.process (block);
        seconds += secondsNow() - start;
    }
    return seconds;
}

// Nanoseconds per frame of the whole processBlock: the best of several runs over the input,
// after a warm-up that fills the delay lines and lets the reverb build up.
double timeWholeChain (const Case& c, const bench::Stereo& input, int repeats)
{
    // A fresh host for each case, with the case's knobs and a transport at benchTempo, playing or
    // stopped.
    OfflineHost host (c.channels, c.sampleRate, c.blockSize, knobSettingsNamed (c.knobsName), { benchTempo, c.playing });
    juce::AudioBuffer<float> block (c.channels, c.blockSize);
    size_t position = 0;
    // The warm-up's time is discarded.
    processFrames (host, input, block, (size_t) (warmUpSeconds * c.sampleRate), position);

    // The best of the runs is taken: the one least disturbed by the rest of the machine.
    double best = 1.0e30;
    for (int r = 0; r < repeats; ++r)
        best = std::min (best, processFrames (host, input, block, input.size(), position));

    // The frame count matches what processFrames actually ran. Example: 240000 frames in
    // 4096-sample blocks is 59 blocks, so the time is divided by 241664 frames.
    const auto blocks = (input.size() + (size_t) c.blockSize - 1) / (size_t) c.blockSize;
    return best * 1.0e9 / (double) (blocks * (size_t) c.blockSize);
}

bench::StageSettings stageSettingsFor (const Case& c, int repeats)
{
    const auto knobs = knobSettingsNamed (c.knobsName);
    bench::StageSettings s;
    s.sampleRate = c.sampleRate;
    s.numChannels = c.channels;
    s.blockSize = c.blockSize;
    for (const auto knob : dsp::allKnobs)
        s.knobs[knob] = knobs[knob] * 0.01f;
    // At 48000 Hz and 120 BPM: 60 / 120 * 48000 = 24000 samples per beat.
    s.samplesPerBeat = (float) (60.0 / benchTempo * c.sampleRate);
    s.playing = c.playing;
    s.repeats = repeats;
    return s;
}

std::string caseJson (const Case& c, double wholeNs, const std::vector<bench::StageCost>& stages)
{
    std::ostringstream json;
    // The realtime factor is the audio time per frame over the processing time per frame. Example:
    // at 48000 Hz one frame lasts 20833 ns, so 200 ns per frame gives 104.2.
    json << juce::String::formatted ("{\"rate\": %g, \"channels\": %d, \"block\": %d, \"knobs\": \"%s\", \"transport\": \"%s\", "
                                     "\"ns_per_frame\": %.1f, \"realtime_factor\": %.1f, \"stages\": [",
                                     c.sampleRate, c.channels, c.blockSize, c.knobsName.c_str(),
                                     c.playing ? "playing" : "stopped", wholeNs, 1.0e9 / c.sampleRate / wholeNs);
    double stageSum = 0.0;
    for (size_t k = 0; k < stages.size(); ++k)
    {
        // Sums the stage costs, to compare against the whole chain for rest_share.
        stageSum += stages[k].nsPerFrame;
        json << (k > 0 ? ", " : "")
             << juce::String::formatted ("{\"name\": \"%s\", \"ns_per_frame\": %.1f, \"share\": %.3f}", stages[k].name.c_str(),
                                         stages[k].nsPerFrame, stages[k].nsPerFrame / wholeNs);
    }
    // What the stages timed alone do not account for: the block driver, smoothing and the
    // hand-offs between stages (negative when the stages run slower alone than together).
    json << juce::String::formatted ("], \"rest_share\": %.3f, ", (wholeNs - stageSum) / wholeNs)
         << bench::cpuAndKernelPathsJson() << "}";
    return json.str();
}

// Every comma-separated item must parse completely as T and be one of the allowed values. "512x"
// fails the eof test, "64" is not allowed, and an empty item such as in "32,,512" fails to
// extract. Duplicates are kept, so the matching case runs twice.
template <typename T>
std::vector<T> parseList (const std::string& option, const std::string& text, const std::vector<T>& allowed)
{
    std::vector<T> values;
    std::stringstream stream (text);
    for (std::string item; std::getline (stream, item, ',');)
    {
        T value {};
        std::stringstream itemStream (item);
        if (! (itemStream >> value) || ! itemStream.eof() || std::find (allowed.begin(), allowed.end(), value) == allowed.end())
            throw usageFailure (option + ": '" + item + "' is not one of the cases (see --help)");
        values.push_back (value);
    }
    // An empty value yields no items from getline and is refused here.
    if (values.empty())
        throw usageFailure (option + " needs a value");
    return values;
}

std::string benchUsage()
{
    return R"(Usage: vellomire-bench [options]

Prints one JSON line per case:
  ns_per_frame     nanoseconds of the whole processBlock per sample frame (one sample per
                   channel), the plug-in run as a host runs it, play head at 120 BPM
  realtime_factor  seconds of audio one CPU core processes per second
  stages           each stage timed on its own on what it sees in the chain: its
                   ns_per_frame and its share of the whole
  rest_share       the share left to the block driver, smoothing and hand-offs
The input is music-like: half-second noise bursts that decay into near silence. Every figure
is the best of several runs. Run it on an idle machine.

Cases (comma-separated lists; all of them when left out):
  --rate 44100,48000,96000   --channels 1,2   --block 32,512,4096
  --knobs default,extreme    (extreme: all four knobs at 100)
  --transport stopped,playing

  --seconds S    audio per timed run, 0.5 to 600 (default 5)
  --repeats N    timed runs per figure, 1 to 100 (default 3)
  -h, --help

Usage: vellomire-bench --compare [PEER.vst3] [options]

VELLOMIRE beside another VST3 plug-in: VELLOMIRE first in-process, then the built bundle and
the peer through vellomire-compare (built beside this program), a VST3 host.

)" + bench::sideBySideUsage (VELLOMIRE_DEFAULT_PEER);
}

// Each option replaces that dimension's full list. If an option is given twice, the last one wins.
BenchOptions parseBenchOptions (const std::vector<std::string>& arguments)
{
    BenchOptions options;
    const BenchOptions all;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& name = arguments[i];
        if (name.rfind ("--", 0) != 0)
            throw usageFailure ("unknown argument '" + name + "' (see --help)");
        if (i + 1 >= arguments.size())
            throw usageFailure (name + " needs a value");
        const auto& value = arguments[++i];
        if (name == "--rate")
            options.rates = parseList (name, value, all.rates);
        else if (name == "--channels")
            options.channels = parseList (name, value, all.channels);
        else if (name == "--block")
            options.blockSizes = parseList (name, value, all.blockSizes);
        else if (name == "--knobs")
            options.knobs = parseList (name, value, all.knobs);
        else if (name == "--transport")
            options.transports = parseList (name, value, all.transports);
        else if (name == "--seconds")
            options.seconds = parseNumber (name, value, 0.5, 600.0);
        else if (name == "--repeats")
            options.repeats = parseWholeNumber (name, value, 1, 100);
        else
            throw usageFailure ("unknown option '" + name + "' (see --help)");
    }
    return options;
}

// The cases are every combination of the lists, with rate outermost and transport innermost. The
// defaults give 3 × 2 × 3 × 2 × 2 = 72 cases.
std::vector<Case> casesFor (const BenchOptions& options)
{
    std::vector<Case> cases;
    for (const double rate : options.rates)
        for (const int channels : options.channels)
            for (const int block : options.blockSizes)
                for (const auto& knobs : options.knobs)
                    for (const auto& transport : options.transports)
                        cases.push_back ({ rate, channels, block, knobs, transport == "playing" });
    return cases;
}

void runCase (const Case& c, const BenchOptions& options)
{
    // The input is made afresh at each case's sample rate. The whole-chain and per-stage timings
    // both use the same samples.
    const auto input = bench::makeMusicLikeInput (c.sampleRate, options.seconds);
    const double wholeNs = timeWholeChain (c, input, options.repeats);
    const auto stages = bench::timeStages (input, stageSettingsFor (c, options.repeats));
    std::printf ("%s\n", caseJson (c, wholeNs, stages).c_str());
    // Flushing after each case makes every JSON line appear as soon as its case is done, even when
    // stdout is a pipe.
    std::fflush (stdout);
}

// VELLOMIRE's processor run directly, on the side-by-side signal and blocks: the median over the
// runs, in ns per frame.
double timeInProcess (const bench::SideBySideOptions& options)
{
    // Runs on the same white noise and block pattern as the hosted comparison, so the figures can
    // be set beside each other.
    OfflineHost host (options.channels, options.sampleRate, options.blockSize, knobSettingsNamed (options.knobs), {});
    // With a single plug-in, timeInterleaved's warm-up and runs concern only this host, and
    // runs[0] holds its figures.
    const auto runs = bench::timeInterleaved ({ [&host] (juce::AudioBuffer<float>& block) { host.process (block); } },
                                              bench::makeWhiteNoise (options), options.blockSize, options.repeats);
    return bench::median (runs[0]);
}

// The hosted comparison is a host program of its own (its JUCE must not be the plug-in's): this
// process times VELLOMIRE in-process, then becomes vellomire-compare with the same arguments and
// that figure.
[[noreturn]] void compareWithPeer (std::vector<std::string> arguments)
{
    // Parsing comes before any timing, so bad arguments or a missing peer fail at once.
    const auto options = bench::parseSideBySideOptions (arguments, VELLOMIRE_DEFAULT_PEER);
    // The other program is expected in the same directory as this executable.
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getSiblingFile ("vellomire-compare")
                             .getFullPathName()
                             .toStdString();
    if (::access (program.c_str(), X_OK) != 0)
        throw Failure (program + " is missing: build the target vellomire-compare");

    // The in-process figure is appended with three decimals as one more option, which
    // parseSideBySideOptions accepts.
    arguments.insert (arguments.end(), { "--in-process-ns-per-frame", juce::String (timeInProcess (options), 3).toStdString() });
    // The program path becomes argv[0].
    arguments.insert (arguments.begin(), program);
    std::vector<char*> argv;
    // execv needs mutable char pointers; the strings in arguments stay alive until execv replaces
    // the process.
    for (auto& a : arguments)
        argv.push_back (a.data());
    // execv requires a null-terminated argv.
    argv.push_back (nullptr);
    // Output still buffered in stdout would be lost when execv replaces the process image.
    std::fflush (stdout);
    ::execv (program.c_str(), argv.data());
    // execv returns only when it fails, and errno then says why.
    throw Failure ("cannot run " + program + ": " + std::strerror (errno));
}
} // namespace

int main (int argc, char* argv[])
{
    const std::vector<std::string> arguments (argv + 1, argv + argc);
    // -h or --help anywhere prints the usage before anything is parsed, even after --compare.
    if (std::find_if (arguments.begin(), arguments.end(), [] (auto& a) { return a == "-h" || a == "--help"; }) != arguments.end())
    {
        std::cout << benchUsage();
        return 0;
    }
    try
    {
        // --compare counts only as the first argument, and compareWithPeer never returns.
        if (! arguments.empty() && arguments[0] == "--compare")
            compareWithPeer ({ arguments.begin() + 1, arguments.end() });
        const auto options = parseBenchOptions (arguments);
        // The CPU and kernel lines go to stderr, so stdout holds only the JSON lines.
        std::fprintf (stderr, "CPU: %s\nkernels: %s\n", bench::cpuText().c_str(), bench::kernelPathsText().c_str());
        for (const auto& c : casesFor (options))
            runCase (c, options);
        return 0;
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "vellomire-bench: %s\n", failure.what());
        // Each Failure carries its own exit code, so usage errors and run errors can exit
        // differently.
        return failure.exitCode;
    }
}
