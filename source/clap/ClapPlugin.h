// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// One VELLOMIRE instance as a CLAP plug-in: the processor, its parameters, state, audio ports,
// latency, tail and editor, behind the C tables a CLAP host calls.

#include "ClapApi.h"
#include "ClapEditor.h"
#include "ClapParameters.h"
#include "ClapPlayHead.h"
#include "PluginProcessor.h"

#include <memory>

namespace vellomire::clap
{
extern const clap_plugin_descriptor_t descriptor;

class Plugin
{
public:
    explicit Plugin (const clap_host_t& host);
    const clap_plugin_t* get() const noexcept { return &plugin; }

private:
    static Plugin& from (const clap_plugin_t* plugin) { return *static_cast<Plugin*> (plugin->plugin_data); }

    bool init();
    bool activate (double sampleRate, std::uint32_t maxFrames);
    clap_process_status process (const clap_process_t& process) noexcept;
    bool changesTheSound (const clap_event_header_t& event) const noexcept;
    void applyEvent (const clap_event_header_t& event) noexcept;
    void render (float* const* channels, std::uint32_t start, std::uint32_t length) noexcept;
    const void* getExtension (const char* id) const;

    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    bool createEditor (const char* api, bool floating);
    bool setEditorVisible (bool visible);
    bool selectChannels (int channels);

    static const clap_plugin_audio_ports_t audioPorts;
    static const clap_plugin_audio_ports_config_t audioPortsConfig;
    static const clap_plugin_params_t params;
    static const clap_plugin_state_t state;
    static const clap_plugin_latency_t latency;
    static const clap_plugin_tail_t tail;
    static const clap_plugin_render_t renderMode;
    static const clap_plugin_gui_t gui;
    static const clap_plugin_timer_support_t timerSupport;
    static const clap_plugin_posix_fd_support_t fdSupport;

    const clap_host_t& host;
    clap_plugin_t plugin;

    // Order matters: JUCE is set up before the processor exists and torn down after it is gone.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::shared_ptr<void> messageThread;
    std::unique_ptr<VellomireAudioProcessor> processor;
    std::unique_ptr<ParameterBridge> parameters;
    std::unique_ptr<EditorHost> editor;
    HostPlayHead playHead;
    juce::MidiBuffer noMidi;
    double sampleRate = 44100.0;
    int numChannels = 2; // of both ports, as the host chose with audio-ports-config
    bool active = false;
};
} // namespace vellomire::clap
