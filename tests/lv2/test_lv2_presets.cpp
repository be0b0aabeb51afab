// SPDX-License-Identifier: AGPL-3.0-or-later
// The factory presets as LV2 hosts find them in the built VELLOMIRE.lv2: listed by lilv and by
// lv2info with their names and descriptions, and each one, applied in our lilv host, setting
// exactly its four knobs. The same checks run on copies of the bundle with one preset altered, to
// show that they notice.

#include "Lv2TestHost.h"
#include "presets/FactoryPresets.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>

namespace
{
// Sample rate and block length for every instance that afterApplying creates; each block has two
// channels of 256 silent samples.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// One preset as lilv lists it: its URI with its rdfs:label and rdfs:comment literals.
struct ListedPreset
{
    std::string uri, label, comment;
};

// Returns the first value of the property on the subject as text, or an empty string when there is
// none, so a missing label or comment shows up as "" in a fault line rather than failing. Both
// nodes are freed before returning.
std::string literalOf (LilvWorld* world, const LilvNode* subject, const char* property)
{
    LilvNode* predicate = lilv_new_uri (world, property);
    LilvNode* value = lilv_world_get (world, subject, predicate, nullptr);
    const std::string text = value != nullptr ? lilv_node_as_string (value) : "";
    lilv_node_free (value);
    lilv_node_free (predicate);
    return text;
}

// The presets of the plug-in as a host's preset browser finds them.
std::vector<ListedPreset> listedPresets (const lv2test::World& world, const LilvPlugin& plugin)
{
    LilvNode* presetClass = lilv_new_uri (world.get(), LV2_PRESETS__Preset);
    LilvNodes* related = lilv_plugin_get_related (&plugin, presetClass);
    std::vector<ListedPreset> listed;
    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get (related, i);
        // Loads the preset's own resource into the world so its label and comment can be queried;
        // without this the literals may not be in the world and would read as empty.
        lilv_world_load_resource (world.get(), preset);
        listed.push_back ({ lilv_node_as_uri (preset), literalOf (world.get(), preset, LILV_NS_RDFS "label"),
                            literalOf (world.get(), preset, LILV_NS_RDFS "comment") });
    }
    lilv_nodes_free (related);
    lilv_node_free (presetClass);
    return listed;
}

// The names lv2info prints under "Presets:", as a user sees them.
std::vector<std::string> lv2infoPresetNames (const std::string& bundleFolder)
{
    // LV2_PATH names only this bundle folder, so lv2info sees the built bundle or the altered copy
    // and no installed one. Its stderr is merged in, so any error text is captured along with its
    // output.
    const auto command = "LV2_PATH='" + bundleFolder + "' lv2info '" VELLOMIRE_LV2_URI "' 2>&1";
    FILE* pipe = popen (command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error ("cannot run lv2info");
    std::string output;
    char buffer[4096];
    // Reads the whole output until fread returns 0.
    while (const auto bytes = std::fread (buffer, 1, sizeof (buffer), pipe))
        output.append (buffer, bytes);
    pclose (pipe);

    std::vector<std::string> names;
    std::istringstream lines (output);
    bool inPresets = false;
    // Collects the trimmed lines after the "Presets:" header up to the first blank line. The
    // header itself is not collected because inPresets turns true only after the push.
    for (std::string line; std::getline (lines, line);)
    {
        const auto trimmed = juce::String (line).trim().toStdString();
        if (inPresets && trimmed.empty())
            break;
        if (inPresets)
            names.push_back (trimmed);
        inPresets = inPresets || trimmed == "Presets:";
    }
    return names;
}

// Two views of the same knobs after a preset: the values the plug-in reports to the host, and the
// values on its control ports, each keyed by knob id.
struct Applied
{
    std::map<std::string, float> knobs, ports;
};

// The knob values a host's generic controls show once the preset is applied, and its control
// ports' values. Every knob starts far from the preset's value, so a knob the preset leaves alone
// cannot pass unnoticed.
Applied afterApplying (const lv2test::World& world, const LilvPlugin& plugin, const std::string& presetUri,
                       const presets::FactoryPreset& preset)
{
    lv2test::UridMap uris;
    lv2test::Instance instance (world, plugin, uris, sampleRate, blockSize);
    std::vector<std::vector<float>> block (2, std::vector<float> (blockSize, 0.0f));
    for (const auto& knob : vellomire::knobs)
        instance.setParameter (knob.id, preset.knobs[knob.knob] < 50.0f ? 100.0f : 0.0f);
    // The first block makes the starting values take effect before the preset is applied. The
    // second block, after applyPreset, lets the plug-in report the values the preset set.
    instance.process (block, 0, blockSize);

    instance.applyPreset (presetUri);
    instance.process (block, 0, blockSize);
    Applied applied { instance.getReportedParameters(), {} };
    for (const auto* id : vellomire::knobIds)
        applied.ports[id] = instance.getControlPort (id);
    return applied;
}

// The table's values keyed by knob id, in the same shape as Applied's maps so they compare with
// !=.
std::map<std::string, float> tableKnobs (const presets::FactoryPreset& preset)
{
    std::map<std::string, float> knobs;
    for (const auto& knob : vellomire::knobs)
        knobs[knob.id] = preset.knobs[knob.knob];
    return knobs;
}

std::string joined (const std::vector<std::string>& lines, const char* separator)
{
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : separator) + line;
    return text;
}

// A std::map iterates in id order, so the text is always sorted, e.g. "FILTER=6 GRAIN=10 SPACE=30
// WASH=32"; the expected faults below rely on this exact form.
std::string describe (const std::map<std::string, float>& knobs)
{
    std::vector<std::string> settings;
    for (const auto& [id, value] : knobs)
    {
        std::ostringstream setting;
        setting << id << "=" << value;
        settings.push_back (setting.str());
    }
    return joined (settings, " ");
}

// Every way the presets in the bundle folder differ from the table, one line each.
std::vector<std::string> presetFaults (const std::string& bundleFolder)
{
    std::vector<std::string> faults;
    const lv2test::World world (bundleFolder);
    const LilvPlugin* plugin = world.findPlugin (VELLOMIRE_LV2_URI);
    // Without the plug-in nothing else can be checked, so this is the only fault returned.
    if (plugin == nullptr)
        return { "no plug-in " VELLOMIRE_LV2_URI " in " + bundleFolder };

    std::vector<std::string> tableNames;
    for (const auto& preset : presets::factoryPresets)
        tableNames.emplace_back (preset.name);
    // Both name lists are sorted, so only the set of names and their counts matter, not the order
    // lv2info prints them in.
    std::sort (tableNames.begin(), tableNames.end());
    auto shownNames = lv2infoPresetNames (bundleFolder);
    std::sort (shownNames.begin(), shownNames.end());
    if (shownNames != tableNames)
        faults.push_back ("lv2info lists the presets " + joined (shownNames, ", "));

    const auto listed = listedPresets (world, *plugin);
    // Catches presets in the bundle whose label the table does not know, such as a renamed one.
    for (const auto& found : listed)
        if (presets::findFactoryPreset (found.label) == nullptr)
            faults.push_back ("the bundle has a preset \"" + found.label + "\" the table does not");

    for (const auto& preset : presets::factoryPresets)
    {
        const auto match = std::find_if (listed.begin(), listed.end(),
                                         [&] (const auto& found) { return found.label == preset.name; });
        if (match == listed.end())
        {
            faults.push_back (std::string (preset.name) + ": not in the bundle");
            continue;
        }
        // A duplicated label is reported, but the checks below still use the first match.
        if (std::count_if (listed.begin(), listed.end(), [&] (const auto& found) { return found.label == preset.name; }) > 1)
            faults.push_back (std::string (preset.name) + ": in the bundle more than once");
        if (match->comment != preset.description)
            faults.push_back (std::string (preset.name) + ": described as \"" + match->comment + "\"");
        // Each preset is applied in a fresh instance, so one preset's values cannot leak into the
        // next check.
        const auto applied = afterApplying (world, *plugin, match->uri, preset);
        if (applied.knobs != tableKnobs (preset))
            faults.push_back (std::string (preset.name) + ": sets " + describe (applied.knobs) + " instead of "
                              + describe (tableKnobs (preset)));
        // Checked apart from the reported values, because a preset's port values and its state can
        // disagree.
        if (applied.ports != tableKnobs (preset))
            faults.push_back (std::string (preset.name) + ": sets the ports " + describe (applied.ports) + " instead of "
                              + describe (tableKnobs (preset)));
    }
    return faults;
}

TEST (Lv2Presets, EveryFactoryPresetIsListedAndSetsExactlyItsKnobs)
{
    const auto faults = presetFaults (VELLOMIRE_LV2_BUNDLE_FOLDER);
    EXPECT_TRUE (faults.empty()) << joined (faults, "\n");
}

// A copy of the built bundle in a folder of its own, with presets.ttl altered. The module is
// linked, not copied, so the process loads the one plug-in binary only once.
class AlteredBundle
{
public:
    // Builds the copy: links the module, copies every .ttl file, then rewrites presets.ttl through
    // alter.
    explicit AlteredBundle (const std::function<std::string (std::string)>& alter)
    {
        const auto original = juce::File (VELLOMIRE_LV2_BUNDLE_FOLDER).getChildFile ("VELLOMIRE.lv2");
        const auto bundle = folder.getChildFile ("VELLOMIRE.lv2");
        bundle.createDirectory();
        // The final true lets the link replace an existing file of that name.
        original.getChildFile ("VELLOMIRE.so").createSymbolicLink (bundle.getChildFile ("VELLOMIRE.so"), true);
        for (const auto& turtle : original.findChildFiles (juce::File::findFiles, false, "*.ttl"))
            turtle.copyFileTo (bundle.getChildFile (turtle.getFileName()));
        const auto presetsFile = bundle.getChildFile ("presets.ttl");
        presetsFile.replaceWithText (alter (presetsFile.loadFileAsString().toStdString()));
    }

    // Removes the whole copy, link included, when the check is done.
    ~AlteredBundle() { folder.deleteRecursively(); }

    std::string getFolder() const { return folder.getFullPathName().toStdString(); }

private:
    // getNonexistentChildFile picks an unused name, so each copy gets a folder of its own.
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellomire-lv2-presets", "");
};

// Replaces only the first occurrence, and throws when the text is absent, so an alteration that
// changes nothing fails loudly instead of passing unnoticed.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    if (at == std::string::npos)
        throw std::runtime_error ("presets.ttl has no " + from);
    return text.replace (at, from.size(), to);
}

// The base64 state text of the preset with this label.
std::string stateTextOf (const std::string& turtle, const std::string& label)
{
    // Takes the first StateString after the label. A missing label gives npos, and a find starting
    // from npos also gives npos, so the check that follows covers both cases.
    const auto labelAt = turtle.find ("rdfs:label \"" + label + "\"");
    const auto start = turtle.find (":StateString> \"", labelAt);
    if (labelAt == std::string::npos || start == std::string::npos)
        throw std::runtime_error ("presets.ttl has no state for " + label);
    // The text runs from just after the opening quote to the next quote.
    const auto textStart = turtle.find ('"', start) + 1;
    return turtle.substr (textStart, turtle.find ('"', textStart) - textStart);
}

struct Alteration
{
    const char* what;
    std::function<std::string (std::string)> alter;
    const char* expectedFault;
};

TEST (Lv2Presets, AnAlteredPresetIsCaught)
{
    // Each entry pairs an alteration with one fault line that presetFaults must produce for it,
    // spelled exactly as describe writes it.
    const Alteration alterations[] = {
        { "a preset with another preset's state",
          [] (std::string
                  turtle) { return replaced (turtle, stateTextOf (turtle, "Vocal plate"), stateTextOf (turtle, "Small room")); },
          "Vocal plate: sets FILTER=0 GRAIN=0 SPACE=8 WASH=22 instead of FILTER=6 GRAIN=10 SPACE=30 WASH=32" },
        { "a preset's port value off",
          [] (std::string turtle) {
              const auto preset = turtle.find ("rdfs:label \"Vocal plate\"");
              const auto port = turtle.find ("lv2:symbol \"SPACE\"", preset);
              if (preset == std::string::npos || port == std::string::npos)
                  throw std::runtime_error ("presets.ttl has no SPACE port value for Vocal plate");
              // 12 is the length of `pset:value "`, so "1" goes before the digits: SPACE's 30
              // becomes 130 on the port while the state is left alone.
              return turtle.insert (turtle.find ("pset:value \"", port) + 12, "1");
          },
          "Vocal plate: sets the ports FILTER=6 GRAIN=10 SPACE=130 WASH=32 instead of FILTER=6 GRAIN=10 SPACE=30 WASH=32" },
        { "a renamed preset", [] (std::string turtle) { return replaced (turtle, "\"Piano halo\"", "\"Piano halos\""); },
          "the bundle has a preset \"Piano halos\" the table does not" },
        { "a changed description",
          [] (std::string turtle) { return replaced (turtle, "smeared through worn tape", "smeared through tape"); },
          "Dark tape wash: described as \"A long, dark reverb smeared through tape\"" },
    };

    for (const auto& alteration : alterations)
    {
        // Names the alteration in any failure message from this pass.
        SCOPED_TRACE (alteration.what);
        const AlteredBundle bundle (alteration.alter);
        const auto faults = presetFaults (bundle.getFolder());
        // Requires the expected fault to be among those found; other faults may appear alongside
        // it.
        EXPECT_TRUE (std::find (faults.begin(), faults.end(), alteration.expectedFault) != faults.end()) << joined (faults, "\n");
    }
}
} // namespace
