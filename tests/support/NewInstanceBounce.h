// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What a new instance renders when a host bounces: the processor made, its knobs set, prepared
// for offline processing, then the audio in blocks. The reference that a bounce after live
// playback must equal, bit for bit, in every format's host.

#include "PluginProcessor.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

inline std::vector<std::vector<float>> newInstanceBounce (const std::map<std::string, float>& knobs,
                                                          std::vector<std::vector<float>> audio, double sampleRate, int blockSize)
{
    VellomireAudioProcessor processor;
    for (const auto& [id, value] : knobs)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;
    const int length = (int) audio[0].size();
    for (int offset = 0; offset < length; offset += blockSize)
    {
        float* channels[] { audio[0].data() + offset, audio[1].data() + offset };
        juce::AudioBuffer<float> buffer (channels, 2, std::min (blockSize, length - offset));
        processor.processBlock (buffer, midi);
    }
    return audio;
}
