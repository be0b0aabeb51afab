// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterStateOwner.h"
#include "Parameters.h"
#include "dsp/chain/SignalChain.h"
#include "state/Restorable.h"

// What the host's transport says for one block.
struct BlockTransport
{
    // Matches 120 BPM at 44100 Hz, the fallbacks used before the first block: 0.5 s per beat times
    // 44100 = 22050.
    float samplesPerBeat = 22050.0f;
    double ppqPosition = 0.0;
    bool isPlaying = false;
};

// A mono or stereo effect: each block it ramps the knobs' percent values into per-sample streams,
// reads the host's tempo and position, and hands both to the signal chain.
class VellomireAudioProcessor :
    public juce::AudioProcessor,
    public vellomire::state::Restorable,
    public vellomire::parameters::ParameterStateOwner
{
public:
    VellomireAudioProcessor();
    ~VellomireAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    // Clears output channels that have no input, fills the parameter streams, reads the transport,
    // then processes at most two channels.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Returns whether the saved state was taken; setStateInformation drops that answer.
    bool restoreState (const void* data, int sizeInBytes) override;
    juce::AudioProcessorValueTreeState& parameterState() noexcept override { return valueTreeState; }

    // Mono or stereo output, with the input always the same channel set as the output.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The smoothed per-sample parameter values of the last block, a channel per knob in the order
    // of vellomire::knobs (channel (int) Knob::wash is Wash's).
    const juce::AudioBuffer<float>& getParameterStreams() const noexcept { return paramScratch; }
    const BlockTransport& getLastTransport() const noexcept { return transport; }

    juce::AudioProcessorValueTreeState valueTreeState;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    struct SmoothedKnob
    {
        // Points at the parameter's value in percent, 0..100; the smoother runs on that value
        // times 0.01, so 50 % ramps to 0.5.
        std::atomic<float>* raw;
        Smoother smoother;
    };

    void resetSmoothers (double sampleRate);
    void startOver();
    void fillParameterStreams (int numSamples);
    void readTransport();
    // Takes each knob at lastSample, the block's last (numSamples - 1), so the chain's per-block
    // settings are where the ramps end.
    dsp::BlockSettings blockSettings (int lastSample) const noexcept;

    std::array<SmoothedKnob, vellomire::knobs.size()> smoothedKnobs; // indexed by Knob
    dsp::SignalChain chain;
    // Resized when a block's length differs from the last one, keeping its memory where it can.
    juce::AudioBuffer<float> paramScratch;
    BlockTransport transport;
    double currentSampleRate = 44100.0;
    // Some block was processed in real time since the grains' random sequence last restarted.
    bool playedLiveSinceRestart = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellomireAudioProcessor)
};
