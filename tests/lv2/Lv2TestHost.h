// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// A small offline LV2 host on lilv, the library Ardour, Carla and jalv are built on. It loads one
// plug-in from one bundle folder and drives it as those hosts do: urid:map, the options with the
// block length, every port connected (audio, the atom control ports, latency, free-wheeling,
// enabled), parameters sent as patch:Set and the transport as time:Position on the control
// port, and the plug-in's replies read back from its output port.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv2test
{
// Interns URIs as a host does: one number per URI, handed to the plug-in through urid:map.
class UridMap
{
public:
    UridMap();
    LV2_URID map (const std::string& uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeatureData {};
    LV2_URID_Unmap unmapFeatureData {};

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris;
};

// The lilv world, seeing only the bundles in one folder (as LV2_PATH would).
class World
{
public:
    explicit World (const std::string& bundleFolder);
    ~World();
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    // Null when no plug-in with this URI is in the bundle.
    const LilvPlugin* findPlugin (const std::string& uri) const;
    LilvWorld* get() const noexcept { return world; }

private:
    LilvWorld* world = nullptr;
};

// What the host's transport reports in a time:Position.
struct Transport
{
    std::optional<float> bpm;
    bool playing = false;
    double beat = 0.0; // quarter notes from the start
    // As Ardour reports it: the bar and the beat within it (4/4), without time:beat.
    bool asBarAndBeat = false;
};

class Instance
{
public:
    Instance (const World& world, const LilvPlugin& plugin, UridMap& uridMap, double sampleRate, int maxBlockSize);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // Sent with the next block, as a host sends a knob move (the plug-in's own units) ...
    void setParameter (const std::string& parameterId, float value);
    // ... or as a host of control ports moves one (by its symbol) ...
    void setControlPort (const std::string& symbol, float value);
    // ... or asks with patch:Get for one parameter's value, or for all with no ID ...
    void requestParameters (const std::string& parameterId = {});
    // ... or a change of the transport.
    void setTransport (const Transport& transport);

    // The free-wheeling port: on (the default) as in a bounce, off as in live playback.
    void setFreeWheeling (bool on) noexcept { controlValues[freeWheelingPort] = on ? 1.0f : 0.0f; }
    // As a host resets an instance: deactivate(), then activate() (from its main thread).
    void reactivate();

    // Runs one block in place: channels[c] holds numSamples samples of channel c.
    void process (std::vector<std::vector<float>>& channels, int offset, int numSamples);

    // The parameter values the plug-in reported with patch:Set in its replies so far, by ID.
    const std::map<std::string, float>& getReportedParameters() const noexcept { return reported; }
    void forgetReportedParameters() { reported.clear(); }

    // The plug-in's whole state as the Turtle a host saves in its session, and back.
    std::string saveState();
    void restoreState (const std::string& turtle);
    // A preset of the bundle applied as a host's preset browser applies it: the state, and the
    // control ports it gives values.
    void applyPreset (const std::string& presetUri);
    float getControlPort (const std::string& symbol) const { return controlValues[controlPortsBySymbol.at (symbol)]; }

    LV2_Handle getHandle() const noexcept { return lilv_instance_get_handle (instance); }
    int getNumAudioInputs() const noexcept { return (int) audioInputs.size(); }
    int getNumAudioOutputs() const noexcept { return (int) audioOutputs.size(); }

private:
    void connectPorts();
    void startInputSequence();
    void readReplies();
    void restore (LilvState* state);
    std::vector<const LV2_Feature*> featureList();

    const World& world;
    const LilvPlugin& plugin;
    UridMap& uris;
    const std::string pluginUri;
    const int maxBlockSize;

    int32_t blockLengthOption, sequenceSizeOption;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedBlockFeature;

    LilvInstance* instance = nullptr;
    std::vector<uint32_t> audioInputs, audioOutputs;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<float> controlValues;
    std::map<std::string, uint32_t> controlPortsBySymbol;
    uint32_t freeWheelingPort = 0;
    std::vector<uint64_t> controlInStorage, controlOutStorage; // 8-byte aligned atom buffers
    LV2_Atom_Sequence* controlIn = nullptr;
    LV2_Atom_Sequence* controlOut = nullptr;

    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceFrame {};
    std::map<std::string, float> reported;
};

// The plug-in's X11 UI opened as hosts open one: from the binary its Turtle names, inside a
// window of the host's, with direct access to the running instance, driven by idle calls from
// the host's UI thread.
class Editor
{
public:
    // Throws when the bundle has no X11 UI or it refuses to open. A host on a HiDPI screen gives
    // its scale factor (ui:scaleFactor) among the options.
    Editor (const LilvPlugin& plugin, Instance& instance, UridMap& uridMap, unsigned long parentWindow,
            std::optional<float> scaleFactor = std::nullopt);
    ~Editor();
    Editor (const Editor&) = delete;
    Editor& operator= (const Editor&) = delete;

    LV2UI_Widget getWidget() const noexcept { return widget; }
    // The last size the UI asked the host's window to take (0, 0 before any).
    int getRequestedWidth() const noexcept { return requestedWidth; }
    int getRequestedHeight() const noexcept { return requestedHeight; }
    // The host's regular call on its UI thread; false when the UI asks to be closed.
    bool idle();

private:
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    LV2UI_Resize resizeFeatureData {};
    float scale = 1.0f;
    std::vector<LV2_Options_Option> options;
    int requestedWidth = 0, requestedHeight = 0;
};
} // namespace lv2test
