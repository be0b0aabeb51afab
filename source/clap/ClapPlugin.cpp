// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ClapPlugin.h"

#include "state/SavedState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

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
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return from (p).getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { from (p).parameters->deliverHostChanges(); };
}

bool Plugin::init()
{
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    messageThread = keepJuceMessageThread();
    processor = std::make_unique<VellomireAudioProcessor>();
    processor->setPlayHead (&playHead);
    parameters = std::make_unique<ParameterBridge> (*processor, processor->valueTreeState, host);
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
    return parameters->changeAllQuietly (
        [&] { return vellomire::state::restore (processor->valueTreeState, data.getData(), (int) data.getSize()); });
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

// The extensions' C tables, each filled field by field.
const clap_plugin_audio_ports_t Plugin::audioPorts = [] {
    clap_plugin_audio_ports_t ports {};
    ports.count = [] (const clap_plugin_t*, bool) -> std::uint32_t { return 1; };
    ports.get = [] (const clap_plugin_t* p, std::uint32_t index, bool isInput, clap_audio_port_info_t* info) {
        if (index != 0)
            return false;
        const auto* bus = from (p).processor->getBus (isInput, 0);
        *info = {};
        info->id = 0;
        bus->getName().copyToUTF8 (info->name, sizeof (info->name) - 1);
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = (std::uint32_t) bus->getNumberOfChannels();
        info->port_type = info->channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        info->in_place_pair = 0;
        return true;
    };
    return ports;
}();

namespace
{
struct ChannelConfig
{
    clap_id id;
    const char* name;
    int channels;
    const char* portType;
};
// Hosts store the chosen configuration's ID: it never changes.
constexpr ChannelConfig channelConfigs[] { { 0, "Stereo", 2, CLAP_PORT_STEREO }, { 1, "Mono", 1, CLAP_PORT_MONO } };
} // namespace

const clap_plugin_audio_ports_config_t Plugin::audioPortsConfig = [] {
    clap_plugin_audio_ports_config_t configs {};
    configs.count = [] (const clap_plugin_t*) -> std::uint32_t { return std::size (channelConfigs); };
    configs.get = [] (const clap_plugin_t*, std::uint32_t index, clap_audio_ports_config_t* config) {
        if (index >= std::size (channelConfigs))
            return false;
        const auto& offered = channelConfigs[index];
        *config = {};
        config->id = offered.id;
        std::strncpy (config->name, offered.name, sizeof (config->name) - 1);
        config->input_port_count = config->output_port_count = 1;
        config->has_main_input = config->has_main_output = true;
        config->main_input_channel_count = config->main_output_channel_count = (std::uint32_t) offered.channels;
        config->main_input_port_type = config->main_output_port_type = offered.portType;
        return true;
    };
    configs.select = [] (const clap_plugin_t* p, clap_id id) {
        for (const auto& config : channelConfigs)
            if (config.id == id)
                return from (p).selectChannels (config.channels);
        return false;
    };
    return configs;
}();

const clap_plugin_params_t Plugin::params = [] {
    clap_plugin_params_t table {};
    table.count = [] (const clap_plugin_t* p) { return from (p).parameters->count(); };
    table.get_info = [] (const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info) {
        return from (p).parameters->getInfo (index, *info);
    };
    table.get_value = [] (const clap_plugin_t* p, clap_id id, double* value) {
        return from (p).parameters->getValue (id, *value);
    };
    table.value_to_text = [] (const clap_plugin_t* p, clap_id id, double value, char* text, std::uint32_t size) {
        return from (p).parameters->valueToText (id, value, text, size);
    };
    table.text_to_value = [] (const clap_plugin_t* p, clap_id id, const char* text, double* value) {
        return from (p).parameters->textToValue (id, text, *value);
    };
    // Events while not processing: the values go to the processor, the editor's moves to the host.
    table.flush = [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        auto& self = from (p);
        for (std::uint32_t i = 0, n = in->size (in); i < n; ++i)
            if (const auto* event = in->get (in, i); event != nullptr && self.changesTheSound (*event))
                self.applyEvent (*event);
        self.parameters->sendEditorChanges (*out);
        self.parameters->requestMainThreadIfHostChanged();
    };
    return table;
}();

const clap_plugin_state_t Plugin::state = [] {
    clap_plugin_state_t table {};
    table.save = [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return from (p).saveState (*stream); };
    table.load = [] (const clap_plugin_t* p, const clap_istream_t* stream) { return from (p).loadState (*stream); };
    return table;
}();

const clap_plugin_latency_t Plugin::latency = [] {
    clap_plugin_latency_t table {};
    table.get = [] (const clap_plugin_t* p) { return (std::uint32_t) from (p).processor->getLatencySamples(); };
    return table;
}();

const clap_plugin_tail_t Plugin::tail = [] {
    clap_plugin_tail_t table {};
    table.get = [] (const clap_plugin_t* p) {
        auto& self = from (p);
        return (std::uint32_t) std::ceil (self.processor->getTailLengthSeconds() * self.sampleRate);
    };
    return table;
}();

// A host that renders offline says so, and the render starts from a new instance's state, as
// with the VST3's offline process mode and the LV2's free-wheeling.
const clap_plugin_render_t Plugin::renderMode = [] {
    clap_plugin_render_t table {};
    table.has_hard_realtime_requirement = [] (const clap_plugin_t*) { return false; };
    table.set = [] (const clap_plugin_t* p, clap_plugin_render_mode mode) {
        if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
            return false;
        from (p).processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
        return true;
    };
    return table;
}();

// An X11 editor embedded in the host's window, at the user's zoom times the host's scale. The
// host may resize the window to the zooms' sizes: the proportions stay the designed window's.
const clap_plugin_gui_t Plugin::gui = [] {
    clap_plugin_gui_t table {};
    table.is_api_supported = [] (const clap_plugin_t*, const char* api, bool floating) {
        return ! floating && api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && EditorHost::hasDisplay();
    };
    table.get_preferred_api = [] (const clap_plugin_t*, const char** api, bool* floating) {
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return EditorHost::hasDisplay();
    };
    table.create = [] (const clap_plugin_t* p, const char* api, bool floating) { return from (p).createEditor (api, floating); };
    table.destroy = [] (const clap_plugin_t* p) { from (p).editor.reset(); };
    table.set_scale = [] (const clap_plugin_t* p, double scale) {
        auto& editor = from (p).editor;
        return editor != nullptr && editor->setScale (scale);
    };
    table.get_size = [] (const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height) {
        auto& editor = from (p).editor;
        if (editor != nullptr)
            editor->getSize (*width, *height);
        return editor != nullptr;
    };
    table.can_resize = [] (const clap_plugin_t* p) { return from (p).editor != nullptr; };
    table.get_resize_hints = [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
        auto& editor = from (p).editor;
        if (editor != nullptr && hints != nullptr)
            editor->getResizeHints (*hints);
        return editor != nullptr && hints != nullptr;
    };
    table.adjust_size = [] (const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height) {
        auto& editor = from (p).editor;
        if (editor != nullptr)
            editor->adjustSize (*width, *height);
        return editor != nullptr;
    };
    table.set_size = [] (const clap_plugin_t* p, std::uint32_t width, std::uint32_t height) {
        auto& editor = from (p).editor;
        return editor != nullptr && editor->setSize (width, height);
    };
    table.set_parent = [] (const clap_plugin_t* p, const clap_window_t* window) {
        auto& editor = from (p).editor;
        return editor != nullptr && window != nullptr && window->api != nullptr
               && std::strcmp (window->api, CLAP_WINDOW_API_X11) == 0 && editor->setParent (window->x11);
    };
    table.set_transient = [] (const clap_plugin_t*, const clap_window_t*) { return false; };
    table.suggest_title = [] (const clap_plugin_t*, const char*) {};
    table.show = [] (const clap_plugin_t* p) { return from (p).setEditorVisible (true); };
    table.hide = [] (const clap_plugin_t* p) { return from (p).setEditorVisible (false); };
    return table;
}();

const clap_plugin_timer_support_t Plugin::timerSupport = [] {
    clap_plugin_timer_support_t table {};
    table.on_timer = [] (const clap_plugin_t* p, clap_id timer) {
        if (auto& editor = from (p).editor)
            editor->onTimer (timer);
    };
    return table;
}();

const clap_plugin_posix_fd_support_t Plugin::fdSupport = [] {
    clap_plugin_posix_fd_support_t table {};
    table.on_fd = [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) {
        if (auto& editor = from (p).editor)
            editor->onFd (fd);
    };
    return table;
}();

const void* Plugin::getExtension (const char* id) const
{
    const std::pair<const char*, const void*> extensions[] {
        { CLAP_EXT_AUDIO_PORTS, &audioPorts },
        { CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfig },
        { CLAP_EXT_PARAMS, &params },
        { CLAP_EXT_STATE, &state },
        { CLAP_EXT_LATENCY, &latency },
        { CLAP_EXT_TAIL, &tail },
        { CLAP_EXT_RENDER, &renderMode },
        { CLAP_EXT_GUI, &gui },
        { CLAP_EXT_TIMER_SUPPORT, &timerSupport },
        { CLAP_EXT_POSIX_FD_SUPPORT, &fdSupport },
    };
    for (const auto& [name, extension] : extensions)
        if (std::strcmp (id, name) == 0)
            return extension;
    return nullptr;
}
} // namespace vellomire::clap
