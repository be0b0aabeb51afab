// SPDX-License-Identifier: AGPL-3.0-or-later
// The module's one exported symbol, clap_entry, and the factory behind it.

#include "ClapPlugin.h"

#include <cstring>

#ifndef VELLOMIRE_CLAP_ID
#error "VELLOMIRE_CLAP_ID names the plug-in in every host project; cmake/ClapBundle.cmake sets it"
#endif

namespace vellomire::clap
{
namespace
{
// The features list ends in nullptr, which marks its end.
const char* const features[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_REVERB, CLAP_PLUGIN_FEATURE_STEREO,
                               nullptr };
} // namespace

// In field order, the three empty strings are the URL, the manual URL and the support URL.
const clap_plugin_descriptor_t descriptor {
    CLAP_VERSION_INIT,
    VELLOMIRE_CLAP_ID,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    "",
    "",
    "",
    JucePlugin_VersionString,
    "Ambient reverb with a pitch-shifting shimmer",
    const_cast<const char**> (features),
};

namespace
{
const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) -> std::uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, std::uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t* {
        // Refuses a null host or ID, any ID other than this plug-in's, and a host whose CLAP
        // version is incompatible.
        if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0
            || ! clap_version_is_compatible (host->clap_version))
            return nullptr;
        // The Plugin is allocated here and handed to the host as its clap_plugin_t; the destroy
        // callback set in the Plugin's constructor deletes it.
        return (new Plugin (*host))->get();
    },
};
} // namespace
} // namespace vellomire::clap

// Module init always succeeds and deinit does nothing: every instance does its own setup in
// Plugin::init.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void* {
        // Only the plug-in factory is offered; any other factory ID gets null.
        return std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &vellomire::clap::factory : nullptr;
    },
};
