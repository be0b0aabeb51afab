// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PluginProcessor.h"

#include "HostValues.h"
#include "PluginEditor.h"
#include "state/SavedState.h"

#include <cmath>

#include <algorithm>

namespace
{
constexpr int parameterVersionHint = 1;
constexpr double smoothingSeconds = 0.05;

std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const vellomire::KnobDefinition& knob)
{
    const juce::NormalisableRange<float> range (0.0f, 100.0f, 0.1f, 1.0f);
    // Text from a host or the value box: its leading number, as JUCE reads it, or no value at all.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ("%")
                          .withStringFromValueFunction ([] (float value, int) { return juce::String (juce::roundToInt (value)); })
                          .withValueFromStringFunction (
                              [range] (const juce::String& text) { return vellomire::host_values::valueForText (text, range); });

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { knob.id, parameterVersionHint }, knob.name, range,
                                                        knob.defaultValue, attributes);
}

// Tempo from the host, limited to 40..300 BPM, as samples per beat.
float samplesPerBeatFor (double bpm, double sampleRate)
{
    const double beatSeconds = bpm < 40.0 ? 1.5 : 60.0 / std::min (bpm, 300.0);
    return (float) (beatSeconds * sampleRate);
}
} // namespace

constexpr int numStreams = (int) vellomire::knobs.size(); // a parameter stream per knob, indexed by Knob

VellomireAudioProcessor::VellomireAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "PARAMS", createParameterLayout())
{
    for (const auto& knob : vellomire::knobs)
        smoothedKnobs[(size_t) knob.knob].raw = valueTreeState.getRawParameterValue (knob.id);
}

VellomireAudioProcessor::~VellomireAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VellomireAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& knob : vellomire::knobs)
        layout.add (makePercentParameter (knob));
    return layout;
}

const juce::String VellomireAudioProcessor::getName() const { return "VELLOMIRE"; }

void VellomireAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    chain.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    startOver();
    paramScratch.setSize (numStreams, std::max (1, maximumExpectedSamplesPerBlock));
    setLatencySamples (0);
}

void VellomireAudioProcessor::resetSmoothers (double sampleRate)
{
    for (auto& knob : smoothedKnobs)
    {
        knob.smoother.reset (sampleRate, smoothingSeconds);
        if (const float value = knob.raw->load(); std::isfinite (value))
            knob.smoother.setCurrentAndTargetValue (value * 0.01f);
    }
}

// After the chain is cleared: the smoothers start at the knobs' values. An offline render (a
// bounce, an export) also restarts the grains' random sequence, so it starts exactly as a new
// instance would and the same project renders to the same file; live playback keeps the
// sequence running on across prepares and resets.
void VellomireAudioProcessor::startOver()
{
    if (isNonRealtime())
    {
        chain.restartRandomSequences();
        playedLiveSinceRestart = false;
    }
    resetSmoothers (currentSampleRate);
}

// A host's reset (a CLAP host's, on the audio thread) clears what a prepare at the same rate
// clears; preparing again at the same rate reuses every buffer, so nothing allocates.
void VellomireAudioProcessor::reset()
{
    chain.prepare (currentSampleRate, getBlockSize());
    startOver();
}

void VellomireAudioProcessor::releaseResources() {}

void VellomireAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int totalInputs = getTotalNumInputChannels();
    const int totalOutputs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();
    const int n = std::min ({ 2, buffer.getNumChannels(), std::max (1, totalOutputs) });

    // A host's buffer may have fewer channels than the outputs.
    for (int channel = totalInputs; channel < std::min (totalOutputs, buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numSamples < 1 || n < 1)
        return;

    // The first offline block after live playback starts from a new instance's state, however
    // long this one played before.
    if (! isNonRealtime())
        playedLiveSinceRestart = true;
    else if (playedLiveSinceRestart)
        reset();

    fillParameterStreams (numSamples);
    readTransport();
    chain.setForBlock (blockSettings (numSamples - 1));
    dsp::SignalChain::KnobStreams streams;
    for (const auto knob : dsp::allKnobs)
        streams[knob] = paramScratch.getReadPointer ((int) knob);
    chain.process (buffer.getArrayOfWritePointers(), n, numSamples, streams);
}

void VellomireAudioProcessor::fillParameterStreams (int numSamples)
{
    if (paramScratch.getNumChannels() != numStreams || paramScratch.getNumSamples() != numSamples)
        paramScratch.setSize (numStreams, numSamples, false, false, true);

    // Every format's wrapper drops a host value that is not a finite number; should one reach a
    // knob another way, its ramp keeps the target it has rather than carry NaN into every stage.
    for (auto& knob : smoothedKnobs)
        if (const float value = knob.raw->load(); std::isfinite (value))
            knob.smoother.setTargetValue (value * 0.01f);

    for (int i = 0; i < numSamples; ++i)
        for (int k = 0; k < numStreams; ++k)
            paramScratch.setSample (k, i, smoothedKnobs[(size_t) k].smoother.getNextValue());
}

dsp::BlockSettings VellomireAudioProcessor::blockSettings (int lastSample) const noexcept
{
    dsp::BlockSettings settings;
    for (const auto knob : dsp::allKnobs)
        settings.knobs[knob] = paramScratch.getSample ((int) knob, lastSample);
    settings.samplesPerBeat = transport.samplesPerBeat;
    settings.ppqPosition = transport.ppqPosition;
    settings.isPlaying = transport.isPlaying;
    return settings;
}

void VellomireAudioProcessor::readTransport()
{
    double bpm = 120.0;
    transport.ppqPosition = 0.0;
    transport.isPlaying = false;

    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            bpm = position->getBpm().orFallback (120.0);
            transport.ppqPosition = position->getPpqPosition().orFallback (0.0);
            // A tempo that is not a number, or an infinite position, counts as not given: either
            // would turn every delay time and the grain gate into NaN.
            if (std::isnan (bpm))
                bpm = 120.0;
            if (! std::isfinite (transport.ppqPosition))
                transport.ppqPosition = 0.0;
            transport.isPlaying = position->getIsPlaying();
        }
    }
    transport.samplesPerBeat = samplesPerBeatFor (bpm, currentSampleRate);
}

double VellomireAudioProcessor::getTailLengthSeconds() const { return 12.0; }
bool VellomireAudioProcessor::acceptsMidi() const { return false; }
bool VellomireAudioProcessor::producesMidi() const { return false; }
bool VellomireAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VellomireAudioProcessor::createEditor() { return new VellomireAudioProcessorEditor (*this); }
bool VellomireAudioProcessor::hasEditor() const { return true; }

int VellomireAudioProcessor::getNumPrograms() { return 1; }
int VellomireAudioProcessor::getCurrentProgram() { return 0; }
void VellomireAudioProcessor::setCurrentProgram (int) {}
const juce::String VellomireAudioProcessor::getProgramName (int) { return {}; }
void VellomireAudioProcessor::changeProgramName (int, const juce::String&) {}

void VellomireAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    vellomire::state::save (valueTreeState, destData);
}

void VellomireAudioProcessor::setStateInformation (const void* data, int sizeInBytes) { restoreState (data, sizeInBytes); }

bool VellomireAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    return vellomire::state::restore (valueTreeState, data, sizeInBytes);
}

bool VellomireAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new VellomireAudioProcessor(); }
