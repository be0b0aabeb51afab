// SPDX-License-Identifier: AGPL-3.0-or-later
// The audio side: the ports and their channel configurations, latency, tail and render mode.

#include "ClapExtensions.h"
#include "ClapPlugin.h"

#include <cstring>
#include <iterator>

namespace vellomire::clap
{
// The table is built once by an immediately invoked lambda. Its entries are captureless lambdas,
// which convert to the C function pointers the struct holds.
const clap_plugin_audio_ports_t audioPortsExtension = [] {
    clap_plugin_audio_ports_t ports {};
    // One port is reported per direction whatever configuration is selected. Only its channel
    // count changes.
    ports.count = [] (const clap_plugin_t*, bool) -> std::uint32_t { return 1; };
    ports.get = [] (const clap_plugin_t* p, std::uint32_t index, bool isInput, clap_audio_port_info_t* info) {
        if (index != 0)
            return false;
        // Bus 0 reflects the processor's current layout, so the name and channel count follow the
        // last selected configuration.
        const auto* bus = Plugin::from (p).audioProcessor().getBus (isInput, 0);
        *info = {};
        info->id = 0;
        // Copying at most size minus 1 bytes into the zeroed struct leaves the terminator in
        // place.
        bus->getName().copyToUTF8 (info->name, sizeof (info->name) - 1);
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = (std::uint32_t) bus->getNumberOfChannels();
        // One channel is reported as mono, and any other count as stereo.
        info->port_type = info->channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        // This names the other direction's port 0 as the in-place partner.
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

const clap_plugin_audio_ports_config_t audioPortsConfigExtension = [] {
    clap_plugin_audio_ports_config_t configs {};
    // Two configurations are offered.
    configs.count = [] (const clap_plugin_t*) -> std::uint32_t { return std::size (channelConfigs); };
    configs.get = [] (const clap_plugin_t*, std::uint32_t index, clap_audio_ports_config_t* config) {
        // Indices past the table are refused rather than read.
        if (index >= std::size (channelConfigs))
            return false;
        const auto& offered = channelConfigs[index];
        *config = {};
        config->id = offered.id;
        // strncpy stops one byte short of the zeroed array, so the name stays terminated.
        std::strncpy (config->name, offered.name, sizeof (config->name) - 1);
        config->input_port_count = config->output_port_count = 1;
        config->has_main_input = config->has_main_output = true;
        config->main_input_channel_count = config->main_output_channel_count = (std::uint32_t) offered.channels;
        config->main_input_port_type = config->main_output_port_type = offered.portType;
        return true;
    };
    // The search is by id, not position, so the table's order can change without breaking stored
    // choices. An unknown id is refused, and a known one returns selectChannels's own result.
    configs.select = [] (const clap_plugin_t* p, clap_id id) {
        for (const auto& config : channelConfigs)
            if (config.id == id)
                return Plugin::from (p).selectChannels (config.channels);
        return false;
    };
    return configs;
}();

const clap_plugin_latency_t latencyExtension = [] {
    clap_plugin_latency_t table {};
    // The processor's current latency is read on each call, so a changed latency is reported the
    // next time the host asks.
    table.get = [] (const clap_plugin_t* p) { return (std::uint32_t) Plugin::from (p).audioProcessor().getLatencySamples(); };
    return table;
}();

const clap_plugin_tail_t tailExtension = [] {
    clap_plugin_tail_t table {};
    table.get = [] (const clap_plugin_t* p) { return Plugin::from (p).tailSamples(); };
    return table;
}();

// A host that renders offline says so, and the render starts from a new instance's state, as
// with the VST3's offline process mode and the LV2's free-wheeling.
const clap_plugin_render_t renderExtension = [] {
    clap_plugin_render_t table {};
    // false tells the host the plug-in can also run without real-time deadlines.
    table.has_hard_realtime_requirement = [] (const clap_plugin_t*) { return false; };
    table.set = [] (const clap_plugin_t* p, clap_plugin_render_mode mode) {
        // Values other than the two modes are refused, since the mode arrives as a plain integer.
        if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
            return false;
        // Offline mode switches the processor to non-realtime, and realtime mode switches it back.
        Plugin::from (p).audioProcessor().setNonRealtime (mode == CLAP_RENDER_OFFLINE);
        return true;
    };
    return table;
}();
} // namespace vellomire::clap
