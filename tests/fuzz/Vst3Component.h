// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The plug-in's audio component as a host makes and feeds it: made through the module's factory,
// its state written to and read from a host's stream. The VST3 wrapper is compiled into the
// program, as into the bundle.

#include <juce_core/juce_core.h>

namespace Steinberg::Vst
{
class IComponent;
}

namespace vst3_component
{
// A new, initialised audio component. Aborts if the factory cannot make one. From then on the
// calling thread acts as the host's UI thread (the plug-in's message thread): call the component
// from it alone.
Steinberg::Vst::IComponent* make();

juce::MemoryBlock getState (Steinberg::Vst::IComponent& component);

// Hands the bytes to IComponent::setState as a host does when it loads a project, through a
// stream that gives at most maxBytesPerRead a read (some hosts hand a state out in pieces).
void setState (Steinberg::Vst::IComponent& component, const void* data, size_t size, int maxBytesPerRead = 1 << 30);

// The processor's own state with every parameter away from its default, without the wrapper's
// trailer, as an older host would store it.
juce::MemoryBlock movedProcessorState();
} // namespace vst3_component
