// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The CLAP extensions the plug-in offers, as the C tables a host calls: each table's functions
// find their Plugin from the clap_plugin_t and call it. One file a concern: the audio side
// (ClapAudioExtensions.cpp), what the host automates and saves (ClapParameterExtensions.cpp), the
// editor (ClapEditorExtensions.cpp).

#include "ClapApi.h"

namespace vellomire::clap
{
// The table of the extension with this ID, or null for one the plug-in does not offer.
const void* extensionFor (const char* id);

extern const clap_plugin_audio_ports_t audioPortsExtension;
extern const clap_plugin_audio_ports_config_t audioPortsConfigExtension;
extern const clap_plugin_latency_t latencyExtension;
extern const clap_plugin_tail_t tailExtension;
extern const clap_plugin_render_t renderExtension;

extern const clap_plugin_params_t paramsExtension;
extern const clap_plugin_state_t stateExtension;

extern const clap_plugin_gui_t guiExtension;
extern const clap_plugin_timer_support_t timerSupportExtension;
extern const clap_plugin_posix_fd_support_t posixFdSupportExtension;
} // namespace vellomire::clap
