// SPDX-License-Identifier: AGPL-3.0-or-later
#include <gtest/gtest.h>

#include "PluginProcessor.h"

namespace
{
// The processor's parameter streams: a channel per knob.
constexpr int space = (int) vellomire::Knob::space;
constexpr int shimmer = (int) vellomire::Knob::shimmer;
constexpr int grain = (int) vellomire::Knob::grain;
constexpr int wash = (int) vellomire::Knob::wash;

// Goes through the parameter's normalised 0..1 form, so the stored value is whatever that round
// trip returns, which need not equal value exactly.
void setRaw (VellomireAudioProcessor& p, const char* id, float value)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Every block is processed with an empty MIDI buffer.
void process (VellomireAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Runs `total` samples of silence in blocks of `blockSize` and collects one parameter stream.
std::vector<float> collectStream (VellomireAudioProcessor& p, int stream, int total, int blockSize)
{
    std::vector<float> values;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int done = 0; done < total; done += blockSize)
    {
        // The last block takes what remains: 3000 samples in blocks of 512 run five full blocks
        // and one of 440.
        const int n = std::min (blockSize, total - done);
        // Shrinking asks JUCE to avoid reallocating, and clear() keeps each block silent, since
        // processBlock writes its output into the same buffer.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        process (p, buffer);
        // The streams hold only the block just processed, so they are read after each call and
        // only their first n samples are taken.
        const auto& streams = p.getParameterStreams();
        for (int i = 0; i < n; ++i)
            values.push_back (streams.getSample (stream, i));
    }
    return values;
}

struct FakePlayHead : juce::AudioPlayHead
{
    // An empty position stands for a host that reports nothing; tests can change it between
    // blocks.
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
} // namespace

TEST (BlockDriver, RampFromZeroToFullTakes50msAndLandsExactlyOnOne)
{
    // Block sizes of 1, 64, 512 and 1000 check that the ramp does not depend on where blocks split
    // it.
    for (int blockSize : { 1, 64, 512, 1000 })
    {
        VellomireAudioProcessor p;
        // Setting 0 before prepareToPlay and 100 after it makes the stream ramp up from 0 instead
        // of starting at full.
        setRaw (p, vellomire::idOf (vellomire::Knob::space), 0.0f);
        p.prepareToPlay (44100.0, blockSize);
        setRaw (p, vellomire::idOf (vellomire::Knob::space), 100.0f);

        const auto values = collectStream (p, space, 3000, blockSize);
        ASSERT_EQ (values.size(), 3000u);
        // 50 ms at 44100 Hz is 2205 samples. Samples 0 to 2203 climb while staying below 1, and
        // sample 2204, the 2205th, is exactly 1.
        for (int i = 0; i < 2204; ++i)
        {
            ASSERT_LT (values[(size_t) i], 1.0f) << "block " << blockSize << " sample " << i;
            if (i > 0)
                ASSERT_GT (values[(size_t) i], values[(size_t) i - 1]) << "block " << blockSize << " sample " << i;
        }
        // The first sample is already one step of 1/2205 along, not 0.
        EXPECT_FLOAT_EQ (values[0], 1.0f / 2205.0f);
        for (size_t i = 2204; i < values.size(); ++i)
            ASSERT_EQ (values[i], 1.0f) << "block " << blockSize << " sample " << i;
    }
}

TEST (BlockDriver, SteadyParametersGiveConstantStreams)
{
    VellomireAudioProcessor p;
    setRaw (p, vellomire::idOf (vellomire::Knob::grain), 42.4f);
    p.prepareToPlay (48000.0, 256);
    // Streams carry raw percentages times 0.01, so the defaults 65, 35 and 55 give 0.65, 0.35 and
    // 0.55.
    const std::pair<int, float> expected[] = {
        { space, 65.0f * 0.01f },
        { grain, p.valueTreeState.getRawParameterValue (vellomire::idOf (vellomire::Knob::grain))->load() * 0.01f },
        { shimmer, 35.0f * 0.01f },
        { wash, 55.0f * 0.01f }
    };
    // Each collectStream call keeps processing the same processor, so the four checks cover 2800
    // consecutive samples, 700 per stream.
    for (auto [stream, value] : expected)
        for (float v : collectStream (p, stream, 700, 256))
            ASSERT_EQ (v, value) << "stream " << stream;
}

TEST (BlockDriver, ARampRestartsFromTheCurrentValueWhenTheTargetMovesAgain)
{
    VellomireAudioProcessor p;
    setRaw (p, vellomire::idOf (vellomire::Knob::wash), 0.0f);
    p.prepareToPlay (44100.0, 100);
    setRaw (p, vellomire::idOf (vellomire::Knob::wash), 100.0f);
    // After 100 samples the ramp toward 1 has reached about 100/2205.
    const auto first = collectStream (p, wash, 100, 100);
    setRaw (p, vellomire::idOf (vellomire::Knob::wash), 0.0f);
    const auto second = collectStream (p, wash, 2300, 100);

    const float reached = first.back();
    // The new ramp starts from that value and takes 2205 steps of reached/2205 down to 0. Its
    // first sample is therefore one step below reached, and sample 2204 lands on 0.
    EXPECT_NEAR (second[0], reached - reached / 2205.0f, 1e-6f);
    EXPECT_GT (second[2203], 0.0f);
    EXPECT_EQ (second[2204], 0.0f);
}

TEST (BlockDriver, SamplesPerBeatFollowsTheHostTempoWithinLimits)
{
    const double fs = 44100.0;
    struct Case
    {
        std::optional<double> bpm;
        bool hasPlayHead;
        float expected;
    };
    // Samples per beat are clamped between 300 bpm (0.2 s) and 40 bpm (1.5 s). So 600 bpm gives
    // 0.2 s, 20 bpm gives 1.5 s, and 120 bpm gives 0.5 s, which is 22050 samples. A missing tempo
    // or a missing play head falls back to 0.5 s.
    const Case cases[] = {
        { 20.0, true, (float) (1.5 * fs) },          { 40.0, true, (float) (1.5 * fs) },
        { 120.0, true, (float) (0.5 * fs) },         { 600.0, true, (float) (0.2 * fs) },
        { 300.0, true, (float) (0.2 * fs) },         { std::nullopt, true, (float) (0.5 * fs) },
        { std::nullopt, false, (float) (0.5 * fs) },
    };
    for (const auto& c : cases)
    {
        VellomireAudioProcessor p;
        FakePlayHead head;
        juce::AudioPlayHead::PositionInfo info;
        if (c.bpm)
            info.setBpm (*c.bpm);
        // Without a bpm the position is still set but carries no tempo. With hasPlayHead false the
        // processor never sees this head.
        head.position = info;
        if (c.hasPlayHead)
            p.setPlayHead (&head);
        p.prepareToPlay (fs, 32);
        juce::AudioBuffer<float> buffer (2, 32);
        buffer.clear();
        process (p, buffer);
        EXPECT_EQ (p.getLastTransport().samplesPerBeat, c.expected) << (c.bpm ? *c.bpm : -1.0);
    }
}

TEST (BlockDriver, TransportReadsPositionAndPlayingFlagOrFallsBack)
{
    VellomireAudioProcessor p;
    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setPpqPosition (17.25);
    info.setIsPlaying (true);
    head.position = info;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 16);
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    process (p, buffer);
    EXPECT_EQ (p.getLastTransport().ppqPosition, 17.25);
    EXPECT_TRUE (p.getLastTransport().isPlaying);

    head.position = {}; // a host that gives no position
    process (p, buffer);
    EXPECT_EQ (p.getLastTransport().ppqPosition, 0.0);
    EXPECT_FALSE (p.getLastTransport().isPlaying);
    // The fallback beat at 48000 Hz is 0.5 s, or 24000 samples, the same as with no tempo.
    EXPECT_EQ (p.getLastTransport().samplesPerBeat, 24000.0f);
}

TEST (BlockDriver, AnEmptyBlockChangesNothing)
{
    juce::Random random (99);
    juce::AudioBuffer<float> input (2, 300);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    // Each run builds a fresh processor and ramps space from 10 to 90 (0.1 to 0.9 in the stream).
    // A ramp is therefore under way in both blocks, and any step taken by the empty block would
    // shift the second block's stream and audio.
    auto run = [&] (bool withEmptyBlock) {
        VellomireAudioProcessor p;
        setRaw (p, vellomire::idOf (vellomire::Knob::space), 10.0f);
        p.prepareToPlay (44100.0, 300);
        setRaw (p, vellomire::idOf (vellomire::Knob::space), 90.0f);
        juce::AudioBuffer<float> first (2, 100), second (2, 200);
        for (int c = 0; c < 2; ++c)
        {
            first.copyFrom (c, 0, input, c, 0, 100);
            second.copyFrom (c, 0, input, c, 100, 200);
        }
        process (p, first);
        // A zero-length buffer between the 100- and 200-sample blocks must leave the ramp and
        // audio state exactly as if it had never been sent.
        if (withEmptyBlock)
        {
            juce::AudioBuffer<float> empty (2, 0);
            process (p, empty);
        }
        process (p, second);
        // Collects the space stream of the 200-sample block, then both processed output channels.
        // The shared seed 99 gives both runs the same input.
        std::vector<float> result (p.getParameterStreams().getReadPointer (space),
                                   p.getParameterStreams().getReadPointer (space) + 200);
        for (int c = 0; c < 2; ++c)
            result.insert (result.end(), second.getReadPointer (c), second.getReadPointer (c) + 200);
        return result;
    };
    EXPECT_EQ (run (true), run (false));
}

TEST (BlockDriver, AOneSampleBlockUsesThatSampleEverywhere)
{
    VellomireAudioProcessor p;
    setRaw (p, vellomire::idOf (vellomire::Knob::shimmer), 0.0f);
    p.prepareToPlay (44100.0, 1);
    // The step is the whole distance spread over 2205 samples. 50 % is 0.5 in the stream, so the
    // only sample is 0.5 / 2205.
    setRaw (p, vellomire::idOf (vellomire::Knob::shimmer), 50.0f);
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.clear();
    process (p, buffer);
    EXPECT_EQ (p.getParameterStreams().getNumSamples(), 1);
    EXPECT_FLOAT_EQ (p.getParameterStreams().getSample (shimmer, 0), 0.5f / 2205.0f);
}

TEST (BlockDriver, LongerBlocksThanAnnouncedAreProcessedWhole)
{
    VellomireAudioProcessor p;
    p.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    process (p, buffer);
    // A block of 4096 after preparing for 64 yields a 4096-sample stream. Space is never moved, so
    // it stays 0.65 to the end.
    EXPECT_EQ (p.getParameterStreams().getNumSamples(), 4096);
    EXPECT_EQ (p.getParameterStreams().getSample (space, 4095), 0.65f);
}

TEST (BlockDriver, MonoLayoutTouchesChannelZeroOnly)
{
    VellomireAudioProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (44100.0, 64);

    // The buffer has two channels although the layout is mono. Channel 1 holds distinct values
    // 0.25 + i that must come back untouched.
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, 0.0f);
        buffer.setSample (1, i, 0.25f + (float) i);
    }
    process (p, buffer);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.25f + (float) i);
}

TEST (ProcessorShell, IdentityProgramsMidiTailAndLatency)
{
    VellomireAudioProcessor p;
    EXPECT_EQ (p.getName(), "VELLOMIRE");
    EXPECT_EQ (p.getTailLengthSeconds(), 12.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    // Out-of-range indices are included: the current program stays 0, every name is empty and
    // renaming is ignored.
    for (int index : { -1, 0, 1, 7 })
    {
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_EQ (p.getProgramName (index), "");
        p.changeProgramName (index, "renamed");
        EXPECT_EQ (p.getProgramName (index), "");
    }
    // The tail stays 12 s with space at 0, so it does not follow that knob.
    setRaw (p, vellomire::idOf (vellomire::Knob::space), 0.0f);
    EXPECT_EQ (p.getTailLengthSeconds(), 12.0);
    p.prepareToPlay (96000.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (ProcessorShell, AcceptsOnlyEqualMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        std::optional<Set> in, out;
        bool accepted;
    };
    // Only equal input and output sets that are mono or stereo pass. A missing bus, a disabled
    // one, mismatched widths and 5.1 are all refused.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { std::nullopt, Set::stereo(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), std::nullopt, false },
    };
    // One processor answers every case.
    VellomireAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.in)
            layout.inputBuses.add (*c.in);
        if (c.out)
            layout.outputBuses.add (*c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted)
            << (c.in ? c.in->getDescription() : "none") << " -> " << (c.out ? c.out->getDescription() : "none");
    }
}
