// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The processor's parameters as CLAP parameters, both ways:
// - the host's values reach the processor on the audio thread without a lock or an allocation
//   (the parameter's own atomic value and the raw value the processor reads), and the value tree
//   and the editor catch up on the main thread;
// - knob moves in the editor go back to the host as output events from the next process or flush,
//   each gesture's begin, values and end in the order the user made them.
// Every value and text from the host passes the knobs' rules (HostValues.h): a value that is not
// a finite number changes nothing, others are limited to the range, a text without a number is
// refused.

#include "ClapApi.h"
#include "EditorEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vellomire::clap
{
// A parameter's CLAP ID: the 32-bit FNV-1a hash of its ID string. Hosts store it in every
// project, so it follows from what never changes, not from the parameter's place in the list.
constexpr clap_id parameterIdFor (const char* id) noexcept
{
    std::uint32_t hash = 0x811c9dc5u;
    for (; *id != '\0'; ++id)
        hash = (hash ^ (std::uint8_t) *id) * 0x01000193u;
    return hash;
}

class ParameterBridge final : private juce::AudioProcessorListener
{
public:
    ParameterBridge (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState,
                     const clap_host_t& host);
    ~ParameterBridge() override;

    // [main thread]
    std::uint32_t count() const noexcept { return (std::uint32_t) slots.size(); }
    bool getInfo (std::uint32_t index, clap_param_info_t& info) const;
    bool getValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* text, std::uint32_t size) const;
    bool textToValue (clap_id id, const char* text, double& value) const;

    // [audio thread] Whether the event is for one of the parameters, and applying it.
    bool knows (const clap_event_param_value_t& event) const noexcept;
    void applyFromHost (const clap_event_param_value_t& event) noexcept;
    // [audio thread] The editor's gestures and values since the last call, as output events.
    void sendEditorChanges (const clap_output_events_t& out) noexcept;
    // [audio thread] Asks for on_main_thread when host values still have to reach the editor.
    void requestMainThreadIfHostChanged() noexcept;

    // [main thread] Brings the value tree (what the state saves) and the editor up to the values
    // the host set on the audio thread.
    void deliverHostChanges();
    // [main thread] Runs a change of every parameter (a state being loaded) without telling the
    // host value by value; when it changed them (returned true), asks the host to read all values
    // again.
    template <typename Change>
    bool changeAllQuietly (Change&& change)
    {
        bool changed = false;
        {
            const juce::ScopedValueSetter<bool> quiet (ignoreListenerCalls, true);
            changed = change();
        }
        if (changed && hostParams != nullptr)
            hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
        return changed;
    }

private:
    struct Slot
    {
        clap_id id;
        juce::RangedAudioParameter* parameter;
        std::atomic<float>* plainValue; // what the processor reads
        std::atomic<bool> changedByHost { false };
        EditorEvents editorEvents;
    };

    const Slot* find (clap_id id) const noexcept;
    Slot* slotFor (const clap_event_param_value_t& event) const noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    Slot* editorSlot (int index) const noexcept;
    static void pushEditorEvent (const clap_output_events_t& out, Slot& slot, EditorEvents::Kind kind, float plainValue) noexcept;

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    const clap_host_t& host;
    const clap_host_params_t* hostParams;
    std::vector<std::unique_ptr<Slot>> slots;
    std::atomic<bool> anyChangedByHost { false }, mainThreadRequested { false };
    bool ignoreListenerCalls = false; // main thread only
};
} // namespace vellomire::clap
