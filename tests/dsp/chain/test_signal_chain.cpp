// SPDX-License-Identifier: AGPL-3.0-or-later
#include <gtest/gtest.h>

#include "dsp/chain/SignalChain.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace
{
struct ChainCase
{
    double sampleRate;
    int numChannels;
    int blockSize;
    bool playing;
};

// Renders noise bursts through a chain with knobs that ramp from block to block, as the block
// driver would hand them over.
std::vector<float> render (dsp::SignalChain& chain, const ChainCase& c, int numBlocks)
{
    chain.prepare (c.sampleRate, c.blockSize);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
    std::vector<float> left ((size_t) c.blockSize), right ((size_t) c.blockSize), space ((size_t) c.blockSize),
        shimmer ((size_t) c.blockSize), grain ((size_t) c.blockSize), wash ((size_t) c.blockSize), output;
    float* channels[] { left.data(), right.data() };
    const auto samplesPerBeat = (float) (0.5 * c.sampleRate);

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < c.blockSize; ++i)
        {
            const bool burst = (b * c.blockSize + i) % 9000 < 1500;
            left[(size_t) i] = burst ? noise (rng) : 0.0f;
            right[(size_t) i] = burst ? noise (rng) : 0.0f;
            const float ramp = (float) ((b * c.blockSize + i) % 20000) / 20000.0f;
            space[(size_t) i] = ramp;
            shimmer[(size_t) i] = 1.0f - ramp;
            grain[(size_t) i] = 0.8f * ramp;
            wash[(size_t) i] = 0.5f * ramp + 0.25f;
        }
        const auto last = (size_t) c.blockSize - 1;
        const double ppq = c.playing ? (double) (b * c.blockSize) / samplesPerBeat : 0.0;
        chain.setForBlock ({ { space[last], shimmer[last], grain[last], wash[last] }, samplesPerBeat, ppq, c.playing });
        chain.process (channels, c.numChannels, c.blockSize, { space.data(), shimmer.data(), grain.data(), wash.data() });
        for (int ch = 0; ch < c.numChannels; ++ch)
            output.insert (output.end(), channels[ch], channels[ch] + c.blockSize);
    }
    return output;
}
} // namespace

// The stages take runs of samples at a time; that must sound exactly like one sample at a time,
// including the shimmer that runs back into the reverb within a run.
TEST (SignalChain, RunsOfSamplesGiveTheSameBitsAsOneSampleAtATime)
{
    const ChainCase cases[] {
        { 48000.0, 2, 512, true }, { 44100.0, 1, 512, false }, { 96000.0, 2, 1000, false },
        { 8000.0, 2, 333, true },  { 22050.0, 1, 7, true },    { 192000.0, 2, 4096, false },
    };
    for (const auto& c : cases)
    {
        dsp::SignalChain plain, runs;
        plain.setLongestRun (1);
        const auto numBlocks = (int) (0.6 * c.sampleRate) / c.blockSize + 1;
        const auto expected = render (plain, c, numBlocks);
        const auto actual = render (runs, c, numBlocks);
        ASSERT_EQ (expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (std::memcmp (&expected[i], &actual[i], sizeof (float)), 0)
                << c.sampleRate << " Hz, " << c.numChannels << " channels, block " << c.blockSize << ": sample " << i << " is "
                << actual[i] << " instead of " << expected[i];
    }
}

// The vectorised network gives the same bits on every instruction-set level this CPU runs.
TEST (SignalChain, EveryInstructionSetLevelGivesTheSameBits)
{
    const ChainCase c { 48000.0, 2, 512, true };
    const int numBlocks = 60;
    dsp::SignalChain baseline;
    baseline.setSimdLevel (dsp::simd::SimdLevel::plain);
    const auto expected = render (baseline, c, numBlocks);
    for (auto level : dsp::simd::allSimdLevels)
    {
        if (! dsp::simd::isSupported (level))
        {
            std::cout << "this CPU does not run " << dsp::simd::nameOf (level) << ": not tested\n";
            continue;
        }
        dsp::SignalChain chain;
        chain.setSimdLevel (level);
        const auto actual = render (chain, c, numBlocks);
        ASSERT_EQ (expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (std::memcmp (&expected[i], &actual[i], sizeof (float)), 0)
                << dsp::simd::nameOf (level) << ": sample " << i << " is " << actual[i] << " instead of " << expected[i];
    }
}

// The contract's check refuses what would break the chain: a process that may throw (the audio
// thread), one that returns something to ignore, a stage without process or without a name, and
// a prepare, setForBlock or setSimdLevel the chain would pass by (other parameters) or that may
// throw on the audio thread.
namespace contract
{
struct Stage
{
    static constexpr const char* name = "Stage";
    void process (dsp::ChainSignals&, int) noexcept {}
};
struct MayThrow
{
    static constexpr const char* name = "MayThrow";
    void process (dsp::ChainSignals&, int) {}
};
struct ReturnsAValue
{
    static constexpr const char* name = "ReturnsAValue";
    int process (dsp::ChainSignals&, int) noexcept { return 0; }
};
struct Nameless
{
    void process (dsp::ChainSignals&, int) noexcept {}
};
struct OnlyPrepares
{
    static constexpr const char* name = "OnlyPrepares";
    void prepare (double) {}
};
struct PreparesWithoutARate : Stage
{
    void prepare() {}
};
struct SetForBlockOfItsOwn : Stage
{
    void setForBlock (float) noexcept {}
};
struct SetForBlockMayThrow : Stage
{
    void setForBlock (const dsp::BlockSettings&) {}
};
struct SetSimdLevelMayThrow : Stage
{
    void setSimdLevel (dsp::simd::SimdLevel) {}
};
static_assert (dsp::isChainStage<Stage>());
static_assert (! dsp::isChainStage<MayThrow>());
static_assert (! dsp::isChainStage<ReturnsAValue>());
static_assert (! dsp::isChainStage<Nameless>());
static_assert (! dsp::isChainStage<OnlyPrepares>());
static_assert (! dsp::isChainStage<PreparesWithoutARate>());
static_assert (! dsp::isChainStage<SetForBlockOfItsOwn>());
static_assert (! dsp::isChainStage<SetForBlockMayThrow>());
static_assert (! dsp::isChainStage<SetSimdLevelMayThrow>());
static_assert (dsp::isChainStage<dsp::WetSum>()
               && ! dsp::stageHasPrepare<dsp::WetSum> && ! dsp::stageHasSetForBlock<dsp::WetSum>);
static_assert (dsp::isChainStage<dsp::PlateFDN>()
               && dsp::stageHasPrepare<
                   dsp::PlateFDN> && dsp::stageHasSetForBlock<dsp::PlateFDN> && dsp::stageHasSetSimdLevel<dsp::PlateFDN>);
} // namespace contract

// Every run of samples passes every stage once, in the chain's order (what the benchmark's stage
// timing charges its time to).
TEST (SignalChain, RunsEveryStageOncePerRunInOrder)
{
    struct Recorder final : dsp::SignalChain::StageObserver
    {
        std::vector<int> done;
        void stageDone (int stage) noexcept override { done.push_back (stage); }
    };
    dsp::SignalChain chain;
    chain.prepare (48000.0, 512);
    chain.setLongestRun (100);
    const std::vector<float> knob (512, 0.5f);
    chain.setForBlock ({ { 0.5f, 0.5f, 0.5f, 0.5f }, 24000.0f, 0.0, true });
    std::vector<float> left (512, 0.1f), right (512, -0.1f);
    float* channels[] { left.data(), right.data() };
    Recorder recorder;
    recorder.done.reserve (1000);
    chain.process (channels, 2, 512, { knob.data(), knob.data(), knob.data(), knob.data() }, &recorder);

    ASSERT_EQ (recorder.done.size() % (size_t) dsp::numStages, 0u);
    EXPECT_GE (recorder.done.size() / (size_t) dsp::numStages, 6u); // 512 samples in runs of at most 100
    for (size_t k = 0; k < recorder.done.size(); ++k)
        ASSERT_EQ (recorder.done[k], (int) (k % (size_t) dsp::numStages)) << "report " << k;
}

// docs/architecture.md shows the stage table: the same stages in the same order.
TEST (SignalChain, DocsListTheStagesInTheChainsOrder)
{
    std::ifstream page (VELLOMIRE_SOURCE_DIR "/docs/architecture.md");
    ASSERT_TRUE (page.good());
    const std::regex row (R"(^\| ([0-9]+) \| `([A-Za-z]+)` \|)");
    std::vector<std::string> listed;
    for (std::string line; std::getline (page, line);)
        if (std::smatch match; std::regex_search (line, match, row))
            listed.push_back (match[2]);

    EXPECT_EQ (listed, std::vector<std::string> (dsp::stageNames.begin(), dsp::stageNames.end()));
}
