// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The meta-info chunk of a .vstpreset file, from which hosts read a preset's name and plug-in,
// with Steinberg's attribute IDs. The factory preset generator and the plug-in's own preset files
// write it alike.

#include <juce_core/juce_core.h>

namespace presets
{
inline juce::String presetMetaInfo (const juce::String& pluginName, const juce::String& pluginCategory,
                                    const juce::String& presetName)
{
    juce::XmlElement info ("MetaInfo");
    const auto addAttribute = [&info] (const char* id, const juce::String& value) {
        auto* attribute = info.createNewChildElement ("Attr");
        attribute->setAttribute ("id", id);
        attribute->setAttribute ("value", value);
        attribute->setAttribute ("type", "string");
        attribute->setAttribute ("flags", "writeProtected");
    };
    addAttribute ("MediaType", "VstPreset");
    addAttribute ("PlugInName", pluginName);
    addAttribute ("PlugInCategory", pluginCategory);
    addAttribute ("Name", presetName);
    return info.toString();
}
} // namespace presets
