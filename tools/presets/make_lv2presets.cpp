// SPDX-License-Identifier: AGPL-3.0-or-later
// vellomire-make-lv2-presets: adds the factory presets to a built LV2 bundle, where hosts list
// them in their preset browsers. presets.ttl holds each preset's name, description and state; the
// bundle's manifest.ttl gets an entry per preset pointing there. Run after JUCE's manifest helper,
// which rewrites manifest.ttl after every link.
//
// The state is what JUCE's LV2 wrapper saves and restores: the processor's own state, with the
// preset's four knobs set, as base64 text under the plug-in URI's ":StateString" property; it is
// the whole preset. The knobs' control ports get the same values too (by symbol, the knobs' IDs),
// so that hosts which show the ports show the preset's values, and hosts that set only ports
// apply it.
//
//     vellomire-make-lv2-presets BUNDLE.lv2 PLUGIN_URI

#include "PluginProcessor.h"
#include "common/Failure.h"
#include "presets/FactoryPresets.h"
#include "render/PendingFile.h"

#include <cstdio>

using tools::Failure;

namespace
{
// Everything from this line on in manifest.ttl is ours, so a second run replaces it.
const juce::String manifestMarker = "# The factory presets";

// A name as a URI path segment: "Frozen cathedral" -> "frozen-cathedral". Hosts store the
// preset URI in sessions, so it follows the name alone.
juce::String uriSegment (const char* name)
{
    juce::String segment;
    for (const auto c : juce::String::fromUTF8 (name).toLowerCase())
        segment << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-"));
    return segment;
}

juce::String presetUri (const juce::String& pluginUri, const presets::FactoryPreset& preset)
{
    return pluginUri + "/presets/" + uriSegment (preset.name);
}

juce::String turtleString (const char* text)
{
    return "\"" + juce::String::fromUTF8 (text).replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// The preset's knobs as values of their control ports.
juce::String portValues (const presets::FactoryPreset& preset)
{
    juce::StringArray ports;
    for (const auto& knob : vellomire::knobs)
        ports.add ("[\n\t\tlv2:symbol \"" + juce::String (knob.id) + "\" ;\n\t\tpset:value \""
                   + juce::String (preset.knobs[knob.knob]) + "\"^^xsd:float\n\t]");
    return ports.joinIntoString (" , ");
}

// The state the plug-in saves with the preset's knobs set, as the LV2 wrapper stores it.
juce::String stateString (const presets::FactoryPreset& preset)
{
    VellomireAudioProcessor processor;
    for (const auto& knob : vellomire::knobs)
    {
        auto* parameter = processor.valueTreeState.getParameter (knob.id);
        if (parameter == nullptr)
            throw Failure (std::string ("the plug-in has no parameter ") + knob.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.knobs[knob.knob]));
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state.toBase64Encoding();
}

juce::String presetsTurtle (const juce::String& pluginUri)
{
    juce::String turtle;
    turtle << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
              "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
              "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
              "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n";
    for (const auto& preset : presets::factoryPresets)
        turtle << "\n<" << presetUri (pluginUri, preset) << ">\n"
               << "\ta pset:Preset ;\n"
               << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
               << "\trdfs:label " << turtleString (preset.name) << " ;\n"
               << "\trdfs:comment " << turtleString (preset.description) << " ;\n"
               << "\tlv2:port " << portValues (preset) << " ;\n"
               << "\tstate:state [\n"
               << "\t\t<" << pluginUri << ":StateString> \"" << stateString (preset) << "\"\n"
               << "\t] .\n";
    return turtle;
}

juce::String manifestEntries (const juce::String& pluginUri)
{
    juce::String entries;
    entries << manifestMarker << " (details in presets.ttl).\n";
    for (const auto& preset : presets::factoryPresets)
        entries << "\n<" << presetUri (pluginUri, preset) << ">\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                << "\trdfs:seeAlso <presets.ttl> .\n";
    return entries;
}

void writeFile (const juce::File& target, const juce::String& text)
{
    tools::PendingFile file (target, true);
    if (! file.getTemporaryFile().replaceWithText (text))
        throw Failure ("cannot write " + target.getFullPathName().toStdString());
    file.commit();
}

// The manifest as the helper wrote it, without the entries of an earlier run.
juce::String manifestWithoutPresets (const juce::File& manifest)
{
    if (! manifest.existsAsFile())
        throw Failure ("no " + manifest.getFullPathName().toStdString() + ": run JUCE's manifest helper first");
    const auto text = manifest.loadFileAsString();
    const auto marker = text.indexOf (manifestMarker);
    return marker < 0 ? text : text.substring (0, marker);
}

int run (const juce::File& bundle, const juce::String& pluginUri)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    auto manifestText = manifestWithoutPresets (manifest);
    if (! manifestText.contains ("<" + pluginUri + ">"))
        throw Failure ("the manifest in " + bundle.getFullPathName().toStdString() + " does not describe "
                       + pluginUri.toStdString());
    if (! manifestText.endsWith ("\n\n"))
        manifestText << (manifestText.endsWith ("\n") ? "\n" : "\n\n");

    writeFile (bundle.getChildFile ("presets.ttl"), presetsTurtle (pluginUri));
    writeFile (manifest, manifestText + manifestEntries (pluginUri));
    std::printf ("%d presets in %s\n", (int) presets::factoryPresets.size(), bundle.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    try
    {
        if (argc != 3)
            throw tools::usageFailure ("usage: vellomire-make-lv2-presets BUNDLE.lv2 PLUGIN_URI");
        return run (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), juce::String::fromUTF8 (argv[2]));
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "vellomire-make-lv2-presets: %s\n", failure.what());
        return failure.exitCode;
    }
}
