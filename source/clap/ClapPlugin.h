// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// One plug-in instance as a CLAP plug-in: the processor createPluginFilter() makes, its
// parameters, state, audio ports and editor. The host reaches it through the clap_plugin_t below
// and the extensions' C tables (ClapExtensions.h), which call the methods here.

#include "ClapApi.h"
#include "ClapEditor.h"
#include "ClapParameters.h"
#include "ClapPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vellomire::clap
{
extern const clap_plugin_descriptor_t descriptor;

class Plugin
{
public:
    explicit Plugin (const clap_host_t& host);
    const clap_plugin_t* get() const noexcept { return &plugin; }
    static Plugin& from (const clap_plugin_t* plugin) { return *static_cast<Plugin*> (plugin->plugin_data); }

    juce::AudioProcessor& audioProcessor() const noexcept { return *processor; }
    ParameterBridge& parameterBridge() const noexcept { return *parameters; }

    // Mono or stereo on both ports; only while inactive.
    bool selectChannels (int channels);
    // The tail at the rate of the last activation, in samples.
    std::uint32_t tailSamples() const;
    // Parameter and transport events while not processing; the editor's moves go to the host.
    void flushEvents (const clap_input_events_t& in, const clap_output_events_t& out) noexcept;

    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    bool createEditor (const char* api, bool floating);
    void destroyEditor() { editor.reset(); }
    // Null while no editor is open.
    EditorHost* editorHost() const noexcept { return editor.get(); }
    bool setEditorVisible (bool visible);

private:
    bool init();
    bool activate (double sampleRate, std::uint32_t maxFrames);
    clap_process_status process (const clap_process_t& process) noexcept;
    bool changesTheSound (const clap_event_header_t& event) const noexcept;
    void applyEvent (const clap_event_header_t& event) noexcept;
    void render (float* const* channels, std::uint32_t start, std::uint32_t length) noexcept;

    const clap_host_t& host;
    clap_plugin_t plugin;

    // Order matters: JUCE is set up before the processor exists and torn down after it is gone.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::shared_ptr<void> messageThread;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ParameterBridge> parameters;
    std::unique_ptr<EditorHost> editor;
    HostPlayHead playHead;
    juce::MidiBuffer noMidi;
    double sampleRate = 44100.0;
    int numChannels = 2; // of both ports, as the host chose with audio-ports-config
    bool active = false;
};
} // namespace vellomire::clap
