// SPDX-License-Identifier: AGPL-3.0-or-later
// No allocation and no lock on the audio thread, counted (CountingAllocator.h) while a block is
// processed.

#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include "CountingAllocator.h"

#include <mutex>

namespace
{
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

// Processes one block of noise and counts what the audio thread did inside processBlock.
counting::Counts processCounting (VellomireAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    juce::MidiBuffer midi;

    return counting::countWhile ([&] { processor.processBlock (buffer, midi); });
}

void setParameter (VellomireAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

// Every block up to the announced size, in every size pattern a host uses, while the parameters
// move, the transport runs and the host switches between live playback and bounces (the first
// offline block restarts the chain): no allocation, no lock.
TEST (AudioThread, NoAllocationAndNoLockForBlocksUpToTheAnnouncedSize)
{
    struct Case
    {
        int channels;
        double sampleRate;
        int announced;
    };
    for (auto [channels, sampleRate, announced] : { Case { 2, 44100.0, 512 }, Case { 1, 48000.0, 256 }, Case { 2, 96000.0, 1 },
                                                    Case { 2, 44100.0, 4096 }, Case { 2, 8000.0, 0 } })
    {
        VellomireAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));

        FakePlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, announced);

        juce::Random random (3);
        const int largest = std::max (1, announced);
        juce::AudioBuffer<float> buffer (channels, largest);
        for (int b = 0; b < 300; ++b)
        {
            // Full blocks, then random sizes from 0 up to the announced size.
            const int size = b < 100 ? largest : random.nextInt (largest + 1);
            buffer.setSize (channels, size, false, false, true);

            juce::AudioPlayHead::PositionInfo info;
            info.setBpm (60.0 + b);
            info.setPpqPosition (b * 0.25);
            info.setIsPlaying (b % 50 < 40);
            playHead.position = info;
            processor.setNonRealtime (b % 60 >= 45);
            if (b % 7 == 0)
                setParameter (processor,
                              b % 14 == 0 ? vellomire::idOf (vellomire::Knob::space) : vellomire::idOf (vellomire::Knob::grain),
                              random.nextFloat() * 100.0f);

            const auto counts = processCounting (processor, buffer, random);
            ASSERT_EQ (counts.allocations, 0)
                << channels << " channels at " << sampleRate << " Hz, block " << b << " of " << size;
            ASSERT_EQ (counts.locks, 0) << channels << " channels at " << sampleRate << " Hz, block " << b << " of " << size;
        }
    }
}

// The one allocation the design allows: a block longer than announced grows the parameter
// buffer once. This also shows that the counting above sees allocations inside processBlock.
TEST (AudioThread, ABlockLongerThanAnnouncedAllocatesOnceThenNoMore)
{
    VellomireAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    juce::Random random (5);
    juce::AudioBuffer<float> longer (2, 1024);
    EXPECT_GT (processCounting (processor, longer, random).allocations, 0);
    for (int size : { 1024, 256, 700, 1024 })
    {
        juce::AudioBuffer<float> buffer (2, size);
        EXPECT_EQ (processCounting (processor, buffer, random).allocations, 0) << size;
    }
}

// The lock counting above must see the locks JUCE and the standard library take.
TEST (AudioThread, LockCountingSeesJuceAndStandardLocks)
{
    juce::CriticalSection juceLock;
    std::mutex standardLock;
    const auto counts = counting::countWhile ([&] {
        {
            const juce::ScopedLock scope (juceLock);
        }
        {
            const std::lock_guard<std::mutex> scope (standardLock);
        }
    });
    EXPECT_EQ (counts.locks, 2);
}
