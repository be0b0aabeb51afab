// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What a processor offers a format wrapper that applies the host's knob values on the audio
// thread itself, sample-accurately between sub-blocks (the CLAP wrapper): the value-tree state
// its knobs live in. JUCE's own route (sendValueChangedMessageToListeners) takes the parameters'
// listener locks and calls the editor's listeners on the audio thread; the wrapper instead stores
// the value the processing reads and brings the tree and the editor up to it on the main thread.
// A wrapper holding any juce::AudioProcessor asks for it with a dynamic_cast.

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellomire::parameters
{
class ParameterStateOwner
{
public:
    virtual ~ParameterStateOwner() = default;

    virtual juce::AudioProcessorValueTreeState& parameterState() noexcept = 0;
};
} // namespace vellomire::parameters
