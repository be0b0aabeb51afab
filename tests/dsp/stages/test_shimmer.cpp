// SPDX-License-Identifier: AGPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "StageHarness.h"
#include "dsp/stages/Shimmer.h"

namespace
{
constexpr double rate = 44100.0;
constexpr float beatAt120 = 22050.0f;

// Magnitude of one frequency in a signal (a single DFT bin at any frequency).
double magnitudeAt (const std::vector<float>& signal, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (size_t t = 0; t < signal.size(); ++t)
    {
        const double angle = 2.0 * M_PI * frequency * (double) t / sampleRate;
        re += signal[t] * std::cos (angle);
        im += signal[t] * std::sin (angle);
    }
    return std::hypot (re, im) * 2.0 / (double) signal.size();
}

// One sample of the reverb output into the grains; out gets the grain output.
void grainStep (dsp::Shimmer& shimmer, const float* reverbOut, int numChannels, float* out)
{
    auto& h = StageHarness::shared (numChannels);
    StageHarness::set (h.signals.reverb, reverbOut);
    h.step (shimmer);
    StageHarness::get (h.signals.grains, out);
}

// Runs the grains on a stereo pair fed into the input buffers, as the network does.
struct GrainRun
{
    dsp::Shimmer shimmer;
    int channels = 2;

    explicit GrainRun (float grain, float samplesPerBeat = beatAt120, int numChannels = 2) : channels (numChannels)
    {
        shimmer.prepare (rate);
        shimmer.setForBlock (blockWith (dsp::Knob::grain, grain, samplesPerBeat));
    }

    std::array<float, 2> step (float left, float right)
    {
        const float in[2] { left, right };
        float out[2] { 0.0f, 0.0f };
        grainStep (shimmer, in, channels, out);
        return { out[0], out[1] };
    }
};
} // namespace

struct GrainLengthCase
{
    double sampleRate;
    float grain;
    float samplesPerBeat;
    int expected;
};

TEST (ShimmerGrains, GrainLengthFollowsTempoWithinLimits)
{
    const GrainLengthCase cases[] {
        { 44100.0, 0.25f, 22050.0f, 8269 },        // default Grain at 120 BPM: 0.375 beat
        { 44100.0, 0.0f, 22050.0f, 11025 },        // half a beat
        { 44100.0, 1.0f, 22050.0f, 1378 },         // a sixteenth: 1378.125
        { 44100.0, 1.0f, 1000.0f, 308 },           // below 7 ms: held at the minimum
        { 44100.0, 0.0f, 66150.0f, 14112 },        // 40 BPM half beat exceeds 0.32 s
        { 44100.0, 0.8f, 22050.0f, 1837 },         // step 5: 0.08333 beat
        { 44100.0, 1.0f / 7.0f, 22050.0f, 11025 }, // the 0.999 keeps 1/7 on the first step
        { 96000.0, 0.0f, 144000.0f, 30720 },       // the maximum scales with the rate
        { 8000.0, 1.0f, 100.0f, 64 },              // never below 64 samples
    };
    for (const auto& c : cases)
    {
        dsp::Shimmer shimmer;
        shimmer.prepare (c.sampleRate);
        shimmer.setForBlock (blockWith (dsp::Knob::grain, c.grain, c.samplesPerBeat));
        EXPECT_EQ (shimmer.getGrainLength(), c.expected)
            << "fs " << c.sampleRate << " grain " << c.grain << " B " << c.samplesPerBeat;
    }
}

TEST (ShimmerGrains, PrepareSizesBufferAndStartsAtAQuarterSecond)
{
    struct Case
    {
        double sampleRate;
        int bufferSize, grainLength;
    };
    for (const auto& c : { Case { 44100.0, 65536, 11025 }, Case { 48000.0, 65536, 12000 }, Case { 96000.0, 131072, 24000 } })
    {
        dsp::Shimmer shimmer;
        shimmer.prepare (c.sampleRate);
        EXPECT_EQ (shimmer.getBufferSize(), c.bufferSize);
        EXPECT_EQ (shimmer.getGrainLength(), c.grainLength);
        EXPECT_FLOAT_EQ (shimmer.getNormalisation(), 0.5f);
    }
}

TEST (ShimmerGrains, GrainZeroPlaysOctaveUpWithoutOffsets)
{
    GrainRun run (0.0f, 2000.0f); // short grains: many restarts
    EXPECT_FLOAT_EQ (run.shimmer.getOddGrainGain(), 1.0f);
    EXPECT_FLOAT_EQ (run.shimmer.getNormalisation(), 0.5f);
    for (int t = 0; t < 20000; ++t)
    {
        run.step (0.0f, 0.0f);
        for (int j = 0; j < 4; ++j)
        {
            ASSERT_EQ (run.shimmer.getRatio (j), 2.0f);
            ASSERT_EQ (run.shimmer.getOffset (j), 0.0f);
        }
    }
}

TEST (ShimmerGrains, GrainOneDrawsRatiosWithTheirProbabilitiesAndLongOffsets)
{
    GrainRun run (1.0f, 5000.0f); // grain length 312 samples
    const float length = (float) run.shimmer.getGrainLength();
    EXPECT_NEAR (run.shimmer.getOddGrainGain(), 0.16f, 1e-6f);

    // Every restart draws a fresh offset, so a changed offset marks a restart.
    std::map<float, int> counts;
    int restarts = 0;
    float largestOffset = 0.0f;
    float previous[4] {};
    for (int t = 0; t < 4'000'000 && restarts < 20000; ++t)
    {
        run.step (0.0f, 0.0f);
        for (int j = 0; j < 4; ++j)
        {
            const float offset = run.shimmer.getOffset (j);
            if (offset != previous[j])
            {
                ++counts[run.shimmer.getRatio (j)];
                ++restarts;
                largestOffset = std::max (largestOffset, offset);
                previous[j] = offset;
            }
        }
    }
    ASSERT_EQ (restarts, 20000);
    ASSERT_EQ (counts.size(), 3u);
    // 20000 draws: one standard deviation of a share is at most 0.0035; allow about 4.
    EXPECT_NEAR (counts[1.5f] / 20000.0, 0.34, 0.015);
    EXPECT_NEAR (counts[3.0f] / 20000.0, 0.26, 0.015);
    EXPECT_NEAR (counts[2.0f] / 20000.0, 0.40, 0.015);
    EXPECT_LT (largestOffset, 2.6f * length);
    EXPECT_GT (largestOffset, 2.5f * length);
}

TEST (ShimmerGrains, ShiftsASineUpAnOctave)
{
    // Neighbouring grains read a quarter grain (2756.25 samples) apart; at 224 Hz that is a whole
    // number of periods, so the four grains add in phase instead of partly cancelling.
    GrainRun run (0.0f);
    std::vector<float> out;
    for (int t = 0; t < 4 * 44100; ++t)
    {
        const auto s = (float) std::sin (2.0 * M_PI * 224.0 * t / rate);
        const auto g = run.step (0.2f * s, 0.2f * s);
        if (t >= 44100)
            out.push_back (g[0]);
    }
    const double octave = magnitudeAt (out, 448.0, rate);
    const double original = magnitudeAt (out, 224.0, rate);
    EXPECT_GT (octave, 0.1); // input 0.2, windows summing to 2, normalised by 0.5
    EXPECT_GT (octave, 30.0 * original);
}

TEST (ShimmerGrains, MonoReadsTheLeftBufferForBothLanes)
{
    GrainRun stereo (0.6f), mono (0.6f, beatAt120, 1);
    juce::Random noise (7);
    for (int t = 0; t < 3 * 44100; ++t)
    {
        const float x = noise.nextFloat() * 2.0f - 1.0f;
        const auto s = stereo.step (x, x);
        const auto m = mono.step (x, 123.0f); // the right value must never be read
        ASSERT_EQ (m[0], s[0]) << t;
        ASSERT_EQ (m[1], m[0]) << t;
        ASSERT_EQ (s[1], s[0]) << t;
    }
}

TEST (ShimmerGrains, SilenceAfterSoundEndsInExactZeros)
{
    juce::ScopedNoDenormals noDenormals;
    GrainRun run (0.5f);
    juce::Random noise (3);
    for (int t = 0; t < 4410; ++t)
        run.step (noise.nextFloat() - 0.5f, noise.nextFloat() - 0.5f);

    int lastNonZero = 0;
    for (int t = 0; t < 5 * 44100; ++t)
    {
        const auto g = run.step (0.0f, 0.0f);
        ASSERT_TRUE (std::isfinite (g[0]) && std::isfinite (g[1]));
        if (g[0] != 0.0f || g[1] != 0.0f)
            lastNonZero = t;
    }
    EXPECT_GT (lastNonZero, 0);
    EXPECT_LT (lastNonZero, 4 * 44100);
}

TEST (ShimmerGrains, RandomSequenceRunsOnAcrossPrepares)
{
    // A second prepare restarts the grains but not the generator: the offsets drawn afterwards
    // differ from those of a fresh instance.
    auto offsetsAfter = [] (dsp::Shimmer& s) {
        s.setForBlock (blockWith (dsp::Knob::grain, 1.0f, 5000.0f));
        const float in[2] {};
        float out[2] {};
        for (int t = 0; t < 2000; ++t)
            grainStep (s, in, 2, out);
        return std::vector<float> { s.getOffset (0), s.getOffset (1), s.getOffset (2), s.getOffset (3) };
    };
    dsp::Shimmer fresh, twice;
    fresh.prepare (rate);
    twice.prepare (rate);
    const auto first = offsetsAfter (twice);
    EXPECT_EQ (first, offsetsAfter (fresh));
    twice.prepare (rate);
    EXPECT_NE (offsetsAfter (twice), first);
}

// The grains' reads are written once over the SIMD vocabularies and take a whole run at once
// where they can. Every level the CPU runs, in runs of any length, must give the bits of their
// one-lane instance run a sample at a time, mono and stereo, over several trips round the input
// ring (reads whose points wrap round its end included): with short grains and long random
// offsets, and with the longest grains, whose delays reach back to the ring's end, so that a run
// must read sample by sample.
TEST (ShimmerGrains, EveryLevelAndRunLengthGivesTheOneLaneBits)
{
    const double sampleRate = 8000.0; // a ring of 8192 samples
    const int length = 5 * 8000;
    const auto& oneLane = dsp::kernels::kernelsFor (dsp::simd::SimdLevel::plain);
    for (float samplesPerBeat : { 3000.0f, 40960.0f }) // grains of 187 and 2560 samples
    {
        for (int numChannels : { 2, 1 })
        {
            auto render = [&] (const dsp::kernels::Kernels& kernels, int runLength) {
                dsp::Shimmer shimmer;
                shimmer.useKernels (kernels);
                shimmer.prepare (sampleRate);
                shimmer.setForBlock (blockWith (dsp::Knob::grain, 1.0f, samplesPerBeat)); // long offsets, all three ratios
                StageHarness h (numChannels);
                juce::Random noise (11);
                std::vector<float> out;
                for (int t = 0; t < length; t += runLength)
                {
                    for (int i = 0; i < runLength; ++i)
                    {
                        h.signals.reverb[0][i] = noise.nextFloat() - 0.5f;
                        h.signals.reverb[1][i] = noise.nextFloat() - 0.5f;
                    }
                    shimmer.process (h.signals, runLength);
                    for (int i = 0; i < runLength; ++i)
                        for (int c = 0; c < numChannels; ++c)
                            out.push_back (h.signals.grains[c][i]);
                }
                return out;
            };
            const auto expected = render (oneLane, 1);
            for (auto level : dsp::simd::allSimdLevels)
            {
                if (! dsp::simd::isSupported (level))
                    continue;
                for (int runLength : { 1, 37, dsp::ChainSignals::maxRunLength })
                {
                    const auto actual = render (dsp::kernels::kernelsFor (level), runLength);
                    ASSERT_GE (actual.size(), expected.size());
                    for (size_t i = 0; i < expected.size(); ++i)
                        ASSERT_EQ (std::memcmp (&expected[i], &actual[i], sizeof (float)), 0)
                            << dsp::simd::nameOf (level) << ", " << numChannels << " channels, runs of " << runLength << ", "
                            << samplesPerBeat << " samples per beat: sample " << i << " is " << actual[i] << " instead of "
                            << expected[i];
                }
            }
        }
    }
}
