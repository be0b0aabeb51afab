// SPDX-License-Identifier: AGPL-3.0-or-later
// Hostile saved states through the VST3 wrapper, as a host hands back a project's component state:
// the module's factory makes the audio component, IComponent::setState reads the bytes from a
// stream. The wrapper is compiled into this program, as into the bundle.

#include "StateChecks.h"
#include "Vst3Component.h"

using namespace state_checks;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // One component for all inputs (leaked on purpose at exit): making one starts JUCE's
    // message thread and costs far more than a restore.
    static auto* component = vst3_component::make();
    static const auto start = vst3_component::movedProcessorState();

    vst3_component::setState (*component, start.getData(), start.getSize());
    vst3_component::setState (*component, data, size);
    requireSaneSavedState (vst3_component::getState (*component));
    return 0;
}
