// SPDX-License-Identifier: AGPL-3.0-or-later
// What the host automates and saves: the parameters and the state.

#include "ClapExtensions.h"
#include "ClapPlugin.h"

namespace vellomire::clap
{
const clap_plugin_params_t paramsExtension = [] {
    clap_plugin_params_t table {};
    // Each callback passes the host's call on to the Plugin's ParameterBridge, which does the
    // lookups and the checks on values and text.
    table.count = [] (const clap_plugin_t* p) { return Plugin::from (p).parameterBridge().count(); };
    table.get_info = [] (const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info) {
        // Fails for an index at or beyond count, and leaves info untouched in that case.
        return Plugin::from (p).parameterBridge().getInfo (index, *info);
    };
    table.get_value = [] (const clap_plugin_t* p, clap_id id, double* value) {
        // The value comes from the raw value the processor reads, so it already includes host
        // changes applied on the audio thread, even before the main thread has caught up.
        return Plugin::from (p).parameterBridge().getValue (id, *value);
    };
    table.value_to_text = [] (const clap_plugin_t* p, clap_id id, double value, char* text, std::uint32_t size) {
        return Plugin::from (p).parameterBridge().valueToText (id, value, text, size);
    };
    table.text_to_value = [] (const clap_plugin_t* p, clap_id id, const char* text, double* value) {
        // A text the parameter refuses returns false and leaves *value unchanged.
        return Plugin::from (p).parameterBridge().textToValue (id, text, *value);
    };
    // Events while not processing: the values go to the processor, the editor's moves to the host.
    table.flush = [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        // flushEvents applies the same parameter and transport events that process would, then
        // queues the editor's pending gestures and values to out.
        Plugin::from (p).flushEvents (*in, *out);
    };
    return table;
}();

const clap_plugin_state_t stateExtension = [] {
    clap_plugin_state_t table {};
    // saveState first brings the value tree up to the host's latest values, since the tree is what
    // the saved data holds.
    table.save = [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return Plugin::from (p).saveState (*stream); };
    // loadState reads the whole stream first; a failed or oversized stream, or data the processor
    // refuses, changes no knob and returns false.
    table.load = [] (const clap_plugin_t* p, const clap_istream_t* stream) { return Plugin::from (p).loadState (*stream); };
    return table;
}();
} // namespace vellomire::clap
