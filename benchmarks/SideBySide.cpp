// SPDX-License-Identifier: AGPL-3.0-or-later
#include "SideBySide.h"

#include "common/Arguments.h"
#include "common/Failure.h"
#include "kernels/KernelChoice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace bench
{
namespace
{
// Fixed seed for the noise generator, so every run and every machine gets the same samples.
constexpr juce::int64 noiseSeed = 0x56656c6c;
// Peak level of the noise; decibelsToGain turns it into a linear factor of about 0.5.
constexpr float noisePeakDecibels = -6.0f;

// Seconds of CPU time used by the calling thread alone, so work done by other threads or processes
// does not enter the figure.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// One pass through the whole signal in host blocks; the seconds of this thread's CPU time it took,
// refilling the block included (a host copies too, and it is the same for every plug-in).
double timeOnePass (const ProcessBlock& process, const juce::AudioBuffer<float>& signal, juce::AudioBuffer<float>& block)
{
    // The signal must be a whole number of blocks long, as makeWhiteNoise makes it; otherwise the
    // last copyFrom would read past its end.
    const int blockSize = block.getNumSamples();
    const double start = threadCpuSeconds();
    for (int position = 0; position < signal.getNumSamples(); position += blockSize)
    {
        // The block is refilled before every call because processing happens in place and
        // overwrites the previous input.
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.copyFrom (c, 0, signal, c, position, blockSize);
        process (block);
    }
    return threadCpuSeconds() - start;
}

void checkPeerExists (const std::string& path, const std::string& defaultPeerPath)
{
    if (std::filesystem::exists (path))
        return;
    // The fetch hint is added only when the missing path is the default one.
    const std::string hint = path == defaultPeerPath ? " (scripts/fetch-peer.sh fetches Dragonfly Hall there)" : "";
    throw tools::Failure (path + ": no such plug-in" + hint);
}
} // namespace

SideBySideOptions parseSideBySideOptions (const std::vector<std::string>& arguments, const std::string& defaultPeerPath)
{
    SideBySideOptions options;
    // The peer stays at the default unless the first argument is a path.
    options.peerPath = defaultPeerPath;
    size_t i = 0;
    // Only a first argument that does not start with '-' is taken as the peer. For example,
    // ["my.vst3", "--rate", "44100"] sets the peer and then parses --rate.
    if (! arguments.empty() && arguments[0].rfind ("-", 0) != 0)
        options.peerPath = arguments[i++];

    for (; i < arguments.size(); ++i)
    {
        const auto& name = arguments[i];
        if (name.rfind ("--", 0) != 0)
            throw tools::usageFailure ("unexpected argument '" + name + "' (see --help)");
        // Every option takes exactly one value, so an option given as the last argument is
        // refused.
        if (i + 1 >= arguments.size())
            throw tools::usageFailure (name + " needs a value");
        // The pre-increment consumes the value, and the loop's ++i then moves on to the next
        // option name.
        const auto& value = arguments[++i];
        if (name == "--rate")
            options.sampleRate = tools::parseNumber (name, value, 8000.0, 384000.0);
        else if (name == "--channels")
            options.channels = tools::parseWholeNumber (name, value, 1, 2);
        else if (name == "--block")
            options.blockSize = tools::parseWholeNumber (name, value, 1, 65536);
        else if (name == "--knobs")
        {
            // Only these two names are accepted for knobs.
            if (value != "default" && value != "extreme")
                throw tools::usageFailure (name + ": '" + value + "' is neither default nor extreme");
            options.knobs = value;
        }
        else if (name == "--seconds")
            options.seconds = tools::parseNumber (name, value, 0.01, 600.0);
        else if (name == "--repeats")
            options.repeats = tools::parseWholeNumber (name, value, 1, 100);
        else if (name == "--in-process-ns-per-frame")
            options.inProcessNsPerFrame = tools::parseNumber (name, value, 0.0, 1.0e9);
        else
            throw tools::usageFailure ("unknown option '" + name + "' (see --help)");
    }
    // The check runs after all options are parsed, so a missing peer is reported only for
    // otherwise valid arguments.
    checkPeerExists (options.peerPath, defaultPeerPath);
    return options;
}

std::string sideBySideUsage (const std::string& defaultPeerPath)
{
    return R"(  [PEER.vst3]    the other plug-in, loaded through JUCE's VST3 hosting; default:
                 )"
           + defaultPeerPath + R"(
                 (scripts/fetch-peer.sh fetches it)
  --rate HZ      sample rate, 8000 to 384000 (default 48000)
  --channels N   1 or 2 (default 2); both plug-ins get this many inputs and outputs
  --block N      samples per block, 1 to 65536 (default 512)
  --knobs K      VELLOMIRE's knobs: default, or extreme (all four at 100); the peer keeps
                 its own defaults
  --seconds S    white noise per timed run, 0.01 to 600 (default 5)
  --repeats N    timed runs of each plug-in, 1 to 100 (default 5), interleaved

VELLOMIRE is the built VELLOMIRE.vst3, loaded through the same hosting as the peer. Both get the
same white noise at -6 dBFS (fixed seed) in the same blocks. Each plug-in runs once untimed
over the whole signal, then the timed runs alternate between them; a run's figure is the
calling thread's CPU time per sample frame. Printed: each plug-in's median over the runs and
their range, the ratio of the medians and that of the best runs (steadier on a busy machine),
then everything as one JSON line (the last line).
)";
}

juce::AudioBuffer<float> makeWhiteNoise (const SideBySideOptions& options)
{
    // Example: 5 s at 48000 Hz wants 240000 frames.
    const auto wanted = (int) std::ceil (options.seconds * options.sampleRate);
    // This rounds up to whole blocks: with 512-sample blocks, (240000 + 511) / 512 = 469 blocks,
    // or 240128 frames. timeOnePass needs this.
    const int frames = (wanted + options.blockSize - 1) / options.blockSize * options.blockSize;
    const float peak = juce::Decibels::decibelsToGain (noisePeakDecibels);
    // A fresh generator from the same seed gives identical noise on every call.
    juce::Random random (noiseSeed);
    juce::AudioBuffer<float> noise (options.channels, frames);
    for (int c = 0; c < options.channels; ++c)
        for (int i = 0; i < frames; ++i)
            noise.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * peak);
    return noise;
}

std::vector<std::vector<double>> timeInterleaved (const std::vector<ProcessBlock>& plugins,
                                                  const juce::AudioBuffer<float>& signal, int blockSize, int repeats)
{
    // One block buffer is shared by every plug-in and every pass.
    juce::AudioBuffer<float> block (signal.getNumChannels(), blockSize);
    // The warm-up pass of each plug-in is timed, but its result is thrown away.
    for (const auto& process : plugins)
        timeOnePass (process, signal, block);

    const double framesPerRun = signal.getNumSamples();
    std::vector<std::vector<double>> nsPerFrame (plugins.size());
    // The plug-ins take turns within each repeat, so a disturbance on the machine falls on all of
    // them alike.
    for (int r = 0; r < repeats; ++r)
        for (size_t p = 0; p < plugins.size(); ++p)
            nsPerFrame[p].push_back (timeOnePass (plugins[p], signal, block) * 1.0e9 / framesPerRun);
    return nsPerFrame;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // For an even count this averages the two middle values: {1, 3, 5, 7} gives 4.
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}
std::string cpuText()
{
    const auto cpu = dsp::kernels::thisCpu();
    return juce::String::formatted ("%s (%s, family 0x%x, model 0x%x)", cpu.brand.c_str(), cpu.vendor.c_str(), cpu.family,
                                    cpu.model)
        .toStdString();
}

std::string kernelPathsText()
{
    std::string text;
    // The result is built as comma-separated "kernel path" pairs, in the order describe returns
    // them.
    for (const auto& kernel : dsp::kernels::describe (dsp::kernels::chosenPaths()))
        text += (text.empty() ? "" : ", ") + std::string (kernel.kernel) + " " + kernel.path;
    std::string overrides;
    // Each of these environment variables that is set is listed as NAME=value. When any is set,
    // the list replaces the "(this CPU's choice)" note.
    for (const char* name : { "VELLOMIRE_SIMD", "VELLOMIRE_PLATE_READS" })
        if (const char* value = std::getenv (name))
            overrides += std::string (overrides.empty() ? "" : ", ") + name + "=" + value;
    return text + (overrides.empty() ? " (this CPU's choice)" : " (" + overrides + ")");
}

std::string cpuAndKernelPathsJson()
{
    // juce::JSON::toString quotes and escapes the CPU text as a JSON string.
    std::string json = "\"cpu\": " + juce::JSON::toString (juce::String (cpuText())).toStdString() + ", \"kernel_paths\": {";
    bool first = true;
    for (const auto& kernel : dsp::kernels::describe (dsp::kernels::chosenPaths()))
    {
        json += (first ? "\"" : ", \"") + std::string (kernel.kernel) + "\": \"" + kernel.path + "\"";
        first = false;
    }
    // Returns bare fields without enclosing braces; callers splice them into an object of their
    // own, as caseJson does.
    return json + "}";
}
} // namespace bench
