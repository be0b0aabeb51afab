// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ClapPlugin.h"

#include "ClapExtensions.h"
#include "parameters/ParameterStateOwner.h"
#include "state/Restorable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vellomire::clap
{
Plugin::Plugin (const clap_host_t& hostIn) : host (hostIn)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return from (p).init(); };
    plugin.destroy = [] (const clap_plugin_t* p) { delete &from (p); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, std::uint32_t, std::uint32_t maxFrames) {
        return from (p).activate (rate, maxFrames);
    };
    plugin.deactivate = [] (const clap_plugin_t* p) {
        from (p).processor->releaseResources();
        from (p).active = false;
    };
    plugin.start_processing = [] (const clap_plugin_t*) { return true; };
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    plugin.reset = [] (const clap_plugin_t* p) { from (p).processor->reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) { return from (p).process (*process); };
    plugin.get_extension = [] (const clap_plugin_t*, const char* id) { return extensionFor (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { from (p).parameters->deliverHostChanges(); };
}

bool Plugin::init()
{
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    messageThread = keepJuceMessageThread();
    processor.reset (createPluginFilter());
    // Knobs set between sub-blocks reach the processing through its value-tree state.
    auto* knobOwner = dynamic_cast<vellomire::parameters::ParameterStateOwner*> (processor.get());
    if (knobOwner == nullptr)
        return false;
    processor->setPlayHead (&playHead);
    parameters = std::make_unique<ParameterBridge> (*processor, knobOwner->parameterState(), host);
    return true;
}

// Everything the audio thread needs is allocated here: the processor's buffers for the largest
// block the host will send.
bool Plugin::activate (double rate, std::uint32_t maxFrames)
{
    sampleRate = rate;
    playHead.setSampleRate (rate);
    processor->setRateAndBufferSizeDetails (rate, (int) maxFrames);
    processor->prepareToPlay (rate, (int) maxFrames);
    active = true;
    return true;
}

// Mono or stereo on both ports, as the processor's own layouts; only while inactive.
bool Plugin::selectChannels (int channels)
{
    if (active)
        return false;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    if (! processor->setBusesLayout (layout))
        return false;
    numChannels = channels;
    return true;
}

std::uint32_t Plugin::tailSamples() const { return (std::uint32_t) std::ceil (processor->getTailLengthSeconds() * sampleRate); }

// Parameter and transport events split the block where they fall, so each takes effect at its
// own sample, as the processor would run if the host's blocks ended there.
clap_process_status Plugin::process (const clap_process_t& process) noexcept
{
    const auto channels = (std::uint32_t) numChannels;
    if (process.audio_outputs_count < 1 || process.audio_outputs[0].data32 == nullptr
        || process.audio_outputs[0].channel_count < channels)
        return CLAP_PROCESS_ERROR;

    const std::uint32_t frames = process.frames_count;
    float* const* outputs = process.audio_outputs[0].data32;
    const auto* input = process.audio_inputs_count > 0 ? &process.audio_inputs[0] : nullptr;
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        const float* in = input != nullptr && input->data32 != nullptr && c < input->channel_count ? input->data32[c] : nullptr;
        if (in == nullptr)
            std::fill (outputs[c], outputs[c] + frames, 0.0f);
        else if (in != outputs[c])
            std::memmove (outputs[c], in, frames * sizeof (float));
    }

    playHead.report (process.transport, 0);
    std::uint32_t start = 0;
    const std::uint32_t numEvents = process.in_events->size (process.in_events);
    for (std::uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* event = process.in_events->get (process.in_events, i);
        if (event == nullptr || ! changesTheSound (*event))
            continue;
        const std::uint32_t at = std::min (event->time, frames);
        if (at > start)
        {
            render (outputs, start, at - start);
            start = at;
        }
        applyEvent (*event);
    }
    if (start < frames)
        render (outputs, start, frames - start);

    parameters->sendEditorChanges (*process.out_events);
    parameters->requestMainThreadIfHostChanged();
    return CLAP_PROCESS_CONTINUE;
}

// What splits a block: values of our parameters and the transport. Anything else (an unknown
// parameter, MIDI, another event space) is not ours and leaves the block whole.
bool Plugin::changesTheSound (const clap_event_header_t& event) const noexcept
{
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return false;
    if (event.type == CLAP_EVENT_PARAM_VALUE && event.size >= sizeof (clap_event_param_value_t))
        return parameters->knows (reinterpret_cast<const clap_event_param_value_t&> (event));
    return event.type == CLAP_EVENT_TRANSPORT && event.size >= sizeof (clap_event_transport_t);
}

// One that changesTheSound.
void Plugin::applyEvent (const clap_event_header_t& event) noexcept
{
    if (event.type == CLAP_EVENT_PARAM_VALUE)
        parameters->applyFromHost (reinterpret_cast<const clap_event_param_value_t&> (event));
    else
        playHead.report (reinterpret_cast<const clap_event_transport_t*> (&event), event.time);
}

void Plugin::flushEvents (const clap_input_events_t& in, const clap_output_events_t& out) noexcept
{
    for (std::uint32_t i = 0, n = in.size (&in); i < n; ++i)
        if (const auto* event = in.get (&in, i); event != nullptr && changesTheSound (*event))
            applyEvent (*event);
    parameters->sendEditorChanges (out);
    parameters->requestMainThreadIfHostChanged();
}

void Plugin::render (float* const* channels, std::uint32_t start, std::uint32_t length) noexcept
{
    playHead.moveTo (start);
    juce::AudioBuffer<float> buffer (channels, numChannels, (int) start, (int) length);
    processor->processBlock (buffer, noMidi);
}

//==============================================================================
bool Plugin::saveState (const clap_ostream_t& stream)
{
    parameters->deliverHostChanges();
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    for (std::size_t written = 0; written < data.getSize();)
    {
        const auto result = stream.write (&stream, static_cast<const char*> (data.getData()) + written, data.getSize() - written);
        if (result <= 0)
            return false;
        written += (std::size_t) result;
    }
    return true;
}

// True only when the knobs were restored: a stream that fails, or data that is not a state of
// ours (empty, cut short, damaged, another plug-in's), changes nothing and tells the host so.
bool Plugin::loadState (const clap_istream_t& stream)
{
    // Far beyond any state of ours (a few hundred bytes): a stream that never ends is no state.
    constexpr std::size_t largestState = 1 << 20;
    juce::MemoryBlock data;
    char chunk[4096];
    for (;;)
    {
        const auto result = stream.read (&stream, chunk, sizeof (chunk));
        if (result < 0 || (std::size_t) result > sizeof (chunk) || data.getSize() + (std::size_t) result > largestState)
            return false;
        if (result == 0)
            break;
        data.append (chunk, (std::size_t) result);
    }
    parameters->deliverHostChanges();
    return parameters->changeAllQuietly ([&] {
        // A processor that cannot refuse a state takes every one.
        if (auto* restorable = dynamic_cast<vellomire::state::Restorable*> (processor.get()))
            return restorable->restoreState (data.getData(), (int) data.getSize());
        processor->setStateInformation (data.getData(), (int) data.getSize());
        return true;
    });
}

//==============================================================================
bool Plugin::createEditor (const char* api, bool floating)
{
    if (floating || api == nullptr || std::strcmp (api, CLAP_WINDOW_API_X11) != 0 || editor != nullptr
        || ! EditorHost::hasDisplay())
        return false;
    editor = EditorHost::create (*processor, host);
    return editor != nullptr;
}

bool Plugin::setEditorVisible (bool visible)
{
    if (editor != nullptr)
        editor->setVisible (visible);
    return editor != nullptr;
}
} // namespace vellomire::clap
