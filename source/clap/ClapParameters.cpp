// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ClapParameters.h"

#include "HostValues.h"

#include <algorithm>
#include <cmath>

namespace vellomire::clap
{
namespace
{
// The terminator's index is clamped to size - 1, so it lands inside the buffer whatever count
// copyToUTF8 reports. A zero size writes nothing at all.
void copyString (char* destination, std::size_t size, const juce::String& text)
{
    if (size == 0)
        return;
    const auto written = text.copyToUTF8 (destination, size);
    destination[std::min (written, size - 1)] = '\0';
}

// Returns try_push's result; the callers in this file do not look at it.
bool pushEvent (const clap_output_events_t& out, const clap_event_header_t& event) noexcept
{
    return out.try_push (&out, &event);
}

// Time 0 places the event at the start of the block, and flags 0 sets none of CLAP's event flags.
clap_event_header_t headerOf (std::uint16_t type, std::uint32_t size) noexcept
{
    return { size, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
}
} // namespace

// hostParams stays null when the host offers no params extension; every later use checks it first.
ParameterBridge::ParameterBridge (juce::AudioProcessor& processorIn, juce::AudioProcessorValueTreeState& valueTreeStateIn,
                                  const clap_host_t& hostIn)
    : processor (processorIn),
      valueTreeState (valueTreeStateIn),
      host (hostIn),
      hostParams (static_cast<const clap_host_params_t*> (host.get_extension (&host, CLAP_EXT_PARAMS)))
{
    // Builds one slot for each processor parameter, in the processor's order. A listener's index
    // and get_info's index are therefore both slot indices.
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Every parameter is expected to be ranged; this assertion checks it only in debug builds.
        jassert (ranged != nullptr);
        // Slots are heap-held, so their addresses stay fixed as the vector grows. The address is
        // the cookie given to the host.
        auto slot = std::make_unique<Slot>();
        slot->id = parameterIdFor (ranged->getParameterID().toRawUTF8());
        slot->parameter = ranged;
        // Points into the value-tree state's storage: the value the processor reads while it
        // processes.
        slot->plainValue = valueTreeState.getRawParameterValue (ranged->getParameterID());
        slots.push_back (std::move (slot));
    }
    // Listening to the processor is how editor moves reach the bridge. The destructor removes the
    // listener again.
    processor.addListener (this);
}

ParameterBridge::~ParameterBridge() { processor.removeListener (this); }

// A linear search. If two parameter IDs hashed to the same value, the first slot in list order
// would answer for both.
const ParameterBridge::Slot* ParameterBridge::find (clap_id id) const noexcept
{
    for (const auto& slot : slots)
        if (slot->id == id)
            return slot.get();
    return nullptr;
}

bool ParameterBridge::getInfo (std::uint32_t index, clap_param_info_t& info) const
{
    if (index >= slots.size())
        return false;
    const auto& slot = *slots[index];
    const auto& range = slot.parameter->getNormalisableRange();
    // Zeroes every field not set below, including the module path.
    info = {};
    info.id = slot.id;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    // The cookie is the slot's own address, which the host may send back in value events so that
    // slotFor can skip the search.
    info.cookie = const_cast<Slot*> (&slot);
    // The name is cut to CLAP_NAME_SIZE - 1 characters by JUCE, and copyString also bounds it by
    // the buffer's bytes.
    copyString (info.name, sizeof (info.name), slot.parameter->getName (CLAP_NAME_SIZE - 1));
    // Minimum, maximum and default are in the parameter's own units, not 0..1. Every value the
    // host sends or reads for this parameter uses those units.
    info.min_value = range.start;
    info.max_value = range.end;
    // getDefaultValue is normalised, so it is converted back to the parameter's own units.
    info.default_value = slot.parameter->convertFrom0to1 (slot.parameter->getDefaultValue());
    return true;
}

bool ParameterBridge::getValue (clap_id id, double& value) const
{
    const auto* slot = find (id);
    if (slot == nullptr)
        return false;
    value = slot->plainValue->load();
    return true;
}

bool ParameterBridge::valueToText (clap_id id, double value, char* text, std::uint32_t size) const
{
    const auto* slot = find (id);
    // Refuses an unknown ID, a null buffer, and any value that is NaN or infinite, before the
    // value is converted.
    if (slot == nullptr || text == nullptr || ! std::isfinite (value))
        return false;
    // The VST3's text: the parameter's own, without the unit.
    copyString (text, size, slot->parameter->getText (slot->parameter->convertTo0to1 ((float) value), (int) size));
    return true;
}

bool ParameterBridge::textToValue (clap_id id, const char* text, double& value) const
{
    const auto* slot = find (id);
    if (slot == nullptr || text == nullptr)
        return false;
    // The VST3's reading too: the parameter's own, which gives no value (NaN) for a text it refuses.
    const float normalised = slot->parameter->getValueForText (juce::String::fromUTF8 (text));
    // The parameter gives NaN for a text it refuses, and this check turns that into false with
    // value left unchanged.
    if (! std::isfinite (normalised))
        return false;
    value = slot->parameter->convertFrom0to1 (normalised);
    return true;
}

ParameterBridge::Slot* ParameterBridge::slotFor (const clap_event_param_value_t& event) const noexcept
{
    // The cookie is the slot get_info handed out; a host may leave it null.
    const auto* slot = event.cookie != nullptr ? static_cast<const Slot*> (event.cookie) : find (event.param_id);
    // Whether the slot came from the cookie or from the search, its ID must match param_id.
    // Otherwise the event is treated as unknown rather than applied to another parameter.
    return slot != nullptr && slot->id == event.param_id ? const_cast<Slot*> (slot) : nullptr;
}

bool ParameterBridge::knows (const clap_event_param_value_t& event) const noexcept { return slotFor (event) != nullptr; }

void ParameterBridge::applyFromHost (const clap_event_param_value_t& event) noexcept
{
    auto* slot = slotFor (event);
    if (slot == nullptr)
        return;
    auto& parameter = *slot->parameter;
    // An empty result means the host's value is to be ignored, and nothing is changed.
    const auto accepted = host_values::knobValue (event.value, parameter.getNormalisableRange());
    if (! accepted)
        return;

    // What setValueNotifyingHost does, without its listener lock: the parameter takes the value
    // snapped to its range, and the processor's raw value follows exactly as the value-tree
    // state's adapter would set it, so a host's change and an editor's change sound the same.
    parameter.setValue (parameter.convertTo0to1 (*accepted));
    // Read back after setValue, so that the raw value equals what the parameter holds after its
    // own conversion of the value.
    const float plain = parameter.convertFrom0to1 (parameter.getValue());
    // Stored only when the value differs, so an unchanged value leaves the processor's raw value
    // untouched.
    if (! juce::approximatelyEqual (slot->plainValue->load(), plain))
        slot->plainValue->store (plain);
    // The slot's flag is set before the shared flag. A main thread that sees anyChangedByHost
    // therefore also finds this slot marked.
    slot->changedByHost.store (true);
    anyChangedByHost.store (true);
}

// Called after every process and flush. The exchange lets only the first call after a host change
// ask for on_main_thread.
void ParameterBridge::requestMainThreadIfHostChanged() noexcept
{
    // Once until the main thread has run, not once a block.
    if (anyChangedByHost.load() && ! mainThreadRequested.exchange (true))
        host.request_callback (&host);
}

void ParameterBridge::deliverHostChanges()
{
    // Cleared before the flags are read. A host change that arrives during this delivery can then
    // ask for another callback.
    mainThreadRequested.store (false);
    if (! anyChangedByHost.exchange (false))
        return;
    // Keeps the listener calls that these notifications cause from being sent back to the host as
    // editor moves.
    const juce::ScopedValueSetter<bool> quiet (ignoreListenerCalls, true);
    for (const auto& slot : slots)
    {
        if (! slot->changedByHost.exchange (false))
            continue;
        // The tree first: with the raw value already equal, the adapter leaves the tree alone.
        auto child = valueTreeState.state.getChildWithProperty ("id", slot->parameter->getParameterID());
        // A parameter with no child in the tree skips this step, and its listeners are still told
        // below.
        if (child.isValid())
            child.setProperty ("value", slot->plainValue->load(), nullptr);
        // Tells the parameter's listeners, the editor's among them, about the value the audio
        // thread applied.
        slot->parameter->sendValueChangedMessageToListeners (slot->parameter->getValue());
    }
}

// The slot of an editor's change, null while the bridge itself changes values (a host's value
// reaching the editor, a state being loaded): those are not the user's moves.
ParameterBridge::Slot* ParameterBridge::editorSlot (int index) const noexcept
{
    // A negative or out-of-range index is ignored.
    if (ignoreListenerCalls || index < 0 || index >= (int) slots.size())
        return nullptr;
    // Asks the host to call flush or process soon, so the queued event is collected even while
    // audio is stopped. Without the params extension, events wait for the host's next process or
    // flush.
    if (hostParams != nullptr)
        hostParams->request_flush (&host);
    return slots[(size_t) index].get();
}

void ParameterBridge::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    // The value is queued in the parameter's own units, the units the host's events use.
    if (auto* slot = editorSlot (index))
        slot->editorEvents.valueChanged (slot->parameter->convertFrom0to1 (slot->parameter->getValue()));
}

void ParameterBridge::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (auto* slot = editorSlot (index))
        slot->editorEvents.gestureBegins();
}

void ParameterBridge::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (auto* slot = editorSlot (index))
        slot->editorEvents.gestureEnds();
}

// Drains each slot's queued gestures and values in slot order, passing along the slot's current
// raw value, and pushes each item as an output event.
void ParameterBridge::sendEditorChanges (const clap_output_events_t& out) noexcept
{
    for (const auto& slot : slots)
    {
        const auto send = [&] (EditorEvents::Kind kind, float plainValue) { pushEditorEvent (out, *slot, kind, plainValue); };
        slot->editorEvents.drain (send, slot->plainValue->load());
    }
}

void ParameterBridge::pushEditorEvent (const clap_output_events_t& out, Slot& slot, EditorEvents::Kind kind,
                                       float plainValue) noexcept
{
    if (kind == EditorEvents::Kind::value)
    {
        clap_event_param_value_t value {};
        value.header = headerOf (CLAP_EVENT_PARAM_VALUE, sizeof (clap_event_param_value_t));
        value.param_id = slot.id;
        // The same cookie get_info handed out, so the host can match the event without a search.
        value.cookie = &slot;
        // The -1 values for note, port, channel and key are CLAP's wildcards: the value applies to
        // the parameter as a whole.
        value.note_id = -1;
        value.port_index = value.channel = value.key = -1;
        value.value = plainValue;
        pushEvent (out, value.header);
        return;
    }
    const auto type = kind == EditorEvents::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
    // A gesture event carries only the header and the parameter's ID.
    const clap_event_param_gesture_t gesture { headerOf ((std::uint16_t) type, sizeof (clap_event_param_gesture_t)), slot.id };
    pushEvent (out, gesture.header);
}
} // namespace vellomire::clap
