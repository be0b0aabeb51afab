// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ClapExtensions.h"

#include <cstring>
#include <utility>

namespace vellomire::clap
{
// Looks the ID up by string comparison in a fixed list of ten extensions. The tables are const
// globals defined in the extension files, so the pointers returned stay valid for the module's
// lifetime.
const void* extensionFor (const char* id)
{
    const std::pair<const char*, const void*> extensions[] {
        { CLAP_EXT_AUDIO_PORTS, &audioPortsExtension },
        { CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfigExtension },
        { CLAP_EXT_PARAMS, &paramsExtension },
        { CLAP_EXT_STATE, &stateExtension },
        { CLAP_EXT_LATENCY, &latencyExtension },
        { CLAP_EXT_TAIL, &tailExtension },
        { CLAP_EXT_RENDER, &renderExtension },
        { CLAP_EXT_GUI, &guiExtension },
        { CLAP_EXT_TIMER_SUPPORT, &timerSupportExtension },
        { CLAP_EXT_POSIX_FD_SUPPORT, &posixFdSupportExtension },
    };
    for (const auto& [name, extension] : extensions)
        if (std::strcmp (id, name) == 0)
            return extension;
    // Also reached for any ID that matches no entry, including extensions the host knows but this
    // plug-in does not offer.
    return nullptr;
}
} // namespace vellomire::clap
