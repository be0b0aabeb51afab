// SPDX-License-Identifier: AGPL-3.0-or-later
#include "StageTiming.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/chain/SignalChain.h"

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>

namespace bench
{
namespace
{
using dsp::numStages;

// A counter that only moves forwards: x86-64's time stamp counter, ARM64's virtual timer count
// (coarser: tens of MHz). ticksPerNanosecond turns its ticks into time.
unsigned long long ticksNow() noexcept
{
#if defined(__x86_64__)
    return __rdtsc();
#elif defined(__aarch64__)
    unsigned long long ticks;
    asm volatile("mrs %0, cntvct_el0" : "=r"(ticks));
    return ticks;
#else
#error "StageTiming: no tick counter known for this CPU"
#endif
}

// Adds the counter ticks since the previous report to the stage that just finished.
struct StageClock final : dsp::SignalChain::StageObserver
{
    std::array<unsigned long long, numStages> ticks {};
    std::array<unsigned long long, numStages> laps {};
    unsigned long long last = 0;

    void start() noexcept { last = ticksNow(); }

    void stageDone (int stage) noexcept override
    {
        const auto now = ticksNow();
        ticks[(size_t) stage] += now - last;
        ++laps[(size_t) stage];
        last = ticksNow();
    }
};

// Ticks one report costs the stage it is charged to: two counter reads and the call.
double ticksPerReport()
{
    StageClock clock;
    constexpr int reports = 200000;
    clock.start();
    for (int i = 0; i < reports; ++i)
        clock.stageDone (0);
    return (double) clock.ticks[0] / reports;
}

// Counter ticks per nanosecond, measured against the steady clock.
double ticksPerNanosecond()
{
    const auto begin = std::chrono::steady_clock::now();
    const auto first = ticksNow();
    while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds (50))
    {}
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - begin;
    return (double) (ticksNow() - first) / elapsed.count();
}

// One pass of the input through a freshly prepared chain; the ticks per stage.
StageClock timeOnePass (const Stereo& input, const StageSettings& s)
{
    dsp::SignalChain chain;
    chain.prepare (s.sampleRate, s.blockSize);
    dsp::KnobArray<std::vector<float>> streams;
    dsp::SignalChain::KnobStreams knobs;
    for (const auto knob : dsp::allKnobs)
    {
        streams[knob].assign ((size_t) s.blockSize, s.knobs[knob]);
        knobs[knob] = streams[knob].data();
    }
    Stereo block ((size_t) s.blockSize);
    float* channels[] { block.left.data(), block.right.data() };

    StageClock clock;
    const auto blockSize = (size_t) s.blockSize;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const auto count = std::min (blockSize, input.size() - start);
        std::copy_n (input.left.begin() + (long) start, count, block.left.begin());
        std::copy_n (input.right.begin() + (long) start, count, block.right.begin());
        const double ppq = s.playing ? (double) start / (double) s.samplesPerBeat : 0.0;
        chain.setForBlock ({ s.knobs, s.samplesPerBeat, ppq, s.playing });
        clock.start();
        chain.process (channels, s.numChannels, (int) count, knobs, &clock);
    }
    return clock;
}
} // namespace
Stereo makeMusicLikeInput (double sampleRate, double seconds)
{
    Stereo x ((size_t) (seconds * sampleRate));
    std::mt19937 rng (1234);
    std::normal_distribution<float> noise (0.0f, 0.15f);
    const auto phrase = (size_t) (0.5 * sampleRate);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto envelope = (float) std::exp (-(double) (i % phrase) / (0.1 * sampleRate));
        x.left[i] = envelope * noise (rng);
        x.right[i] = 0.7f * x.left[i] + envelope * noise (rng);
    }
    return x;
}

std::vector<StageCost> timeStages (const Stereo& input, const StageSettings& s)
{
    // The plug-in flushes denormals for the whole block; so do we.
    juce::ScopedNoDenormals noDenormals;

    const double overhead = ticksPerReport();
    const double ticksPerNs = ticksPerNanosecond();
    std::array<double, numStages> best;
    best.fill (1.0e30);
    for (int r = 0; r < s.repeats; ++r)
    {
        const auto clock = timeOnePass (input, s);
        for (size_t k = 0; k < (size_t) numStages; ++k)
        {
            const double ticks = std::max (0.0, (double) clock.ticks[k] - overhead * (double) clock.laps[k]);
            best[k] = std::min (best[k], ticks / ticksPerNs / (double) input.size());
        }
    }

    std::vector<StageCost> costs;
    for (size_t k = 0; k < (size_t) numStages; ++k)
        costs.push_back ({ dsp::stageNames[k], best[k] });
    return costs;
}
} // namespace bench
