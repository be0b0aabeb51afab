// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// VELLOMIRE and another plug-in timed side by side: what `vellomire-bench --compare` and
// `vellomire-compare` share. The command line, the signal (white noise from a fixed seed), the
// block pattern and the clock (the calling thread's CPU time) are the same for everything timed.
//
// Both programs compile these sources themselves, each against its own JUCE modules: a host must
// not share a compiled JUCE with the plug-ins it loads.

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench
{
struct SideBySideOptions
{
    std::string peerPath;
    double sampleRate = 48000.0;
    int channels = 2;
    int blockSize = 512;
    std::string knobs = "default"; // VELLOMIRE's; the peer keeps its own defaults
    double seconds = 5.0;          // audio per timed run
    int repeats = 5;
    // VELLOMIRE run in-process by vellomire-bench, reported beside the hosted figures.
    std::optional<double> inProcessNsPerFrame;
};

// The arguments after `--compare`: an optional PEER.vst3 (defaultPeerPath when left out), then
// options. A peer that does not exist is refused here, before anything is timed.
SideBySideOptions parseSideBySideOptions (const std::vector<std::string>& arguments, const std::string& defaultPeerPath);
std::string sideBySideUsage (const std::string& defaultPeerPath);

// White noise at -6 dBFS peak, each channel its own, long enough for `seconds` rounded up to whole
// blocks. The same samples on every run and every machine.
juce::AudioBuffer<float> makeWhiteNoise (const SideBySideOptions& options);

// One host block, processed in place.
using ProcessBlock = std::function<void (juce::AudioBuffer<float>&)>;

// Every plug-in first runs once through the whole signal untimed (delay lines filled, the tail
// built up, caches warm), then the timed runs take turns: A B A B ... so that whatever else the
// machine does falls on all of them alike. Returns, per plug-in, each run's nanoseconds of thread
// CPU time per sample frame.
std::vector<std::vector<double>> timeInterleaved (const std::vector<ProcessBlock>& plugins,
                                                  const juce::AudioBuffer<float>& signal, int blockSize, int repeats);

double median (std::vector<double> values);
// The CPU by its own name (cpuid's brand string, vendor, family, model), the path each kernel
// takes on it (simd/KernelChoice.h) as text, and both as JSON fields ("cpu", "kernel_paths"):
// every figure names the CPU it was measured on.
std::string cpuText();
std::string kernelPathsText();
std::string cpuAndKernelPathsJson();
} // namespace bench
