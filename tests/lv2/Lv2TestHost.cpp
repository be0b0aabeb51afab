// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Lv2TestHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace lv2test
{
namespace
{
// Room for every reply the plug-in may send in one block; far above its rsz:minimumSize.
constexpr size_t atomBufferBytes = 1 << 16;

// Owns one lilv URI node and frees it when it goes out of scope; copying is deleted so the node is
// freed exactly once. connectPorts makes one per port class and designation it compares ports
// against.
struct Node
{
    Node (LilvWorld* world, const char* uri) : node (lilv_new_uri (world, uri)) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};

// Resizes storage to atomBufferBytes of zeroed 64-bit words (8192 words for 64 KiB), so the
// sequence header starts 8-byte aligned. The pointer stays valid only until storage is reassigned
// or destroyed.
LV2_Atom_Sequence* emptySequenceIn (std::vector<uint64_t>& storage)
{
    storage.assign (atomBufferBytes / sizeof (uint64_t), 0);
    return reinterpret_cast<LV2_Atom_Sequence*> (storage.data());
}
} // namespace

UridMap::UridMap()
{
    // The C callbacks get this object back through the handle, so a UridMap must stay at its
    // address while any plug-in or forge holds its feature data. Captureless lambdas convert to
    // the plain function pointers LV2 wants.
    mapFeatureData.handle = this;
    mapFeatureData.map = [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); };
    unmapFeatureData.handle = this;
    unmapFeatureData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        return static_cast<UridMap*> (handle)->unmap (urid);
    };
}

// A known URI returns its old number. A new one gets the count after it is appended, so numbers
// run 1, 2, 3, … and 0 is never handed out. Each string is kept behind a unique_ptr, so pointers
// returned by unmap stay valid when the vector grows.
LV2_URID UridMap::map (const std::string& uri)
{
    if (const auto found = ids.find (uri); found != ids.end())
        return found->second;
    uris.push_back (std::make_unique<std::string> (uri));
    const auto urid = (LV2_URID) uris.size();
    ids.emplace (uri, urid);
    return urid;
}

// The reverse of map: number n is uris[n - 1], so 0 or anything above the count gives null.
const char* UridMap::unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr; }

World::World (const std::string& bundleFolder) : world (lilv_world_new())
{
    // Only this folder, whatever is installed on the machine.
    LilvNode* path = lilv_new_string (world, bundleFolder.c_str());
    // LV2_PATH must be set before lilv_world_load_all, or lilv would also scan the default
    // locations.
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
    lilv_node_free (path);
    lilv_world_load_all (world);
}

World::~World() { lilv_world_free (world); }

// The temporary node is freed at once; the plugin pointer belongs to the world and lives as long
// as it does.
const LilvPlugin* World::findPlugin (const std::string& uri) const
{
    LilvNode* node = lilv_new_uri (world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    return plugin;
}

Instance::Instance (const World& worldIn, const LilvPlugin& pluginIn, UridMap& uridMap, double sampleRate, int maxBlock)
    : world (worldIn),
      plugin (pluginIn),
      uris (uridMap),
      pluginUri (lilv_node_as_uri (lilv_plugin_get_uri (&pluginIn))),
      maxBlockSize (maxBlock),
      blockLengthOption (maxBlock),
      sequenceSizeOption ((int32_t) atomBufferBytes)
{
    // Both options point at members, and the list ends with the all-zero entry. optionsFeature
    // takes options.data() below, so the vector must not be resized afterwards.
    const auto intType = uris.map (LV2_ATOM__Int);
    options = {
        { LV2_OPTIONS_INSTANCE, 0, uris.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &blockLengthOption },
        { LV2_OPTIONS_INSTANCE, 0, uris.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSizeOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // These features point at members and at the shared UridMap, so both must outlive the
    // instance. boundedBlockLength carries no data.
    mapFeature = { LV2_URID__map, &uris.mapFeatureData };
    unmapFeature = { LV2_URID__unmap, &uris.unmapFeatureData };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedBlockFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    auto features = featureList();
    instance = lilv_plugin_instantiate (&plugin, sampleRate, features.data());
    if (instance == nullptr)
        throw std::runtime_error ("the plug-in refused to instantiate");

    // The forge maps atom types through the same UridMap the plug-in was given, so the URIDs in
    // forged events agree with the plug-in's.
    lv2_atom_forge_init (&forge, &uris.mapFeatureData);
    // Ports are connected before activate. The input sequence is then opened, so events forged
    // before the first process land in the first block.
    connectPorts();
    lilv_instance_activate (instance);
    startInputSequence();
}

Instance::~Instance()
{
    // LV2 requires deactivate before free, just as activate came before the first run.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

// Port connections, control values and any events already forged for the next block are kept
// across the reset.
void Instance::reactivate()
{
    lilv_instance_deactivate (instance);
    lilv_instance_activate (instance);
}

std::vector<const LV2_Feature*> Instance::featureList()
{
    return { &mapFeature, &unmapFeature, &optionsFeature, &boundedBlockFeature, nullptr };
}

void Instance::connectPorts()
{
    LilvWorld* w = world.get();
    const Node audioPort (w, LV2_CORE__AudioPort), controlPort (w, LV2_CORE__ControlPort), atomPort (w, LV2_ATOM__AtomPort),
        inputPort (w, LV2_CORE__InputPort), designation (w, LV2_CORE__designation), freeWheeling (w, LV2_CORE__freeWheeling);

    const auto numPorts = lilv_plugin_get_num_ports (&plugin);
    // Every port gets its declared default from lilv; the min and max arrays are not wanted, so
    // null is passed for them.
    controlValues.assign (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (&plugin, nullptr, nullptr, controlValues.data());
    // One buffer per port index, each maxBlockSize samples long, so process must never be given
    // more samples than that. Only audio ports use theirs.
    audioBuffers.assign (numPorts, std::vector<float> ((size_t) maxBlockSize));
    controlIn = emptySequenceIn (controlInStorage);
    controlOut = emptySequenceIn (controlOutStorage);

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (&plugin, index);
        const bool isInput = lilv_port_is_a (&plugin, port, inputPort.node);

        if (lilv_port_is_a (&plugin, port, audioPort.node))
        {
            (isInput ? audioInputs : audioOutputs).push_back (index);
            lilv_instance_connect_port (instance, index, audioBuffers[index].data());
        }
        else if (lilv_port_is_a (&plugin, port, atomPort.node))
        {
            // All atom inputs share controlIn and all atom outputs share controlOut.
            lilv_instance_connect_port (instance, index, isInput ? controlIn : controlOut);
        }
        else if (lilv_port_is_a (&plugin, port, controlPort.node))
        {
            // A bounce runs free-wheeling, as the renderer tells the processor it is not real time.
            if (LilvNode* portDesignation = lilv_port_get (&plugin, port, designation.node))
            {
                // A free-wheeling port starts at 1, and setFreeWheeling later writes the index
                // recorded here.
                if (lilv_node_equals (portDesignation, freeWheeling.node))
                {
                    freeWheelingPort = index;
                    controlValues[index] = 1.0f;
                }
                lilv_node_free (portDesignation);
            }
            // Every control port can be found by its symbol, the free-wheeling port included;
            // restore uses this map as well.
            controlPortsBySymbol[lilv_node_as_string (lilv_port_get_symbol (&plugin, port))] = index;
            lilv_instance_connect_port (instance, index, &controlValues[index]);
        }
        else
        {
            throw std::runtime_error ("port " + std::to_string (index) + " has a type this host does not know");
        }
    }
}

// Points the forge back at the start of controlIn and opens a sequence in frame time (unit 0).
// Events forged from then on go into it until process pops sequenceFrame.
void Instance::startInputSequence()
{
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn), atomBufferBytes);
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
}

// Each call appends a patch:Set at frame 0 whose property is pluginUri + ":" + id, for example
// "<plugin>:SPACE". Several calls before one block reach the plug-in in call order.
void Instance::setParameter (const std::string& parameterId, float value)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, uris.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, uris.map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, uris.map (pluginUri + ":" + parameterId));
    lv2_atom_forge_key (&forge, uris.map (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &object);
}

// Writes straight into the port's buffer, so the plug-in sees it at the next run. An unknown
// symbol throws and changes nothing.
void Instance::setControlPort (const std::string& symbol, float value)
{
    const auto port = controlPortsBySymbol.find (symbol);
    if (port == controlPortsBySymbol.end())
        throw std::invalid_argument ("no control port " + symbol);
    controlValues[port->second] = value;
}

// Without a property the patch:Get asks for every parameter.
void Instance::requestParameters (const std::string& parameterId)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, uris.map (LV2_PATCH__Get));
    if (! parameterId.empty())
    {
        lv2_atom_forge_key (&forge, uris.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, uris.map (pluginUri + ":" + parameterId));
    }
    lv2_atom_forge_pop (&forge, &object);
}

void Instance::setTransport (const Transport& transport)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, uris.map (LV2_TIME__Position));
    lv2_atom_forge_key (&forge, uris.map (LV2_TIME__speed));
    lv2_atom_forge_float (&forge, transport.playing ? 1.0f : 0.0f);
    if (transport.asBarAndBeat)
    {
        // Bars are four beats long. For beat 9.5: bar = floor(2.375) = 2, and barBeat = 9.5 − 8 =
        // 1.5. For beat −1: bar = −1, and barBeat = 3.
        const auto bar = (int64_t) std::floor (transport.beat / 4.0);
        lv2_atom_forge_key (&forge, uris.map (LV2_TIME__bar));
        lv2_atom_forge_long (&forge, bar);
        lv2_atom_forge_key (&forge, uris.map (LV2_TIME__barBeat));
        lv2_atom_forge_float (&forge, (float) (transport.beat - 4.0 * (double) bar));
        lv2_atom_forge_key (&forge, uris.map (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, 4.0f);
        lv2_atom_forge_key (&forge, uris.map (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, 4);
    }
    else
    {
        lv2_atom_forge_key (&forge, uris.map (LV2_TIME__beat));
        lv2_atom_forge_double (&forge, transport.beat);
    }
    if (transport.bpm)
    {
        lv2_atom_forge_key (&forge, uris.map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, *transport.bpm);
    }
    lv2_atom_forge_pop (&forge, &object);
}

void Instance::process (std::vector<std::vector<float>>& channels, int offset, int numSamples)
{
    // Popping the frame fixes the sequence's size so that it covers every event forged since
    // startInputSequence.
    lv2_atom_forge_pop (&forge, &sequenceFrame);
    // The output sequence is handed over as a Chunk whose size is the free room, so the plug-in
    // knows how much it may write. This has to be reset before every run, because the plug-in
    // overwrites the header.
    controlOut->atom.type = uris.map (LV2_ATOM__Chunk);
    controlOut->atom.size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));

    // channels needs at least one vector per audio port, each holding offset + numSamples samples.
    for (size_t c = 0; c < audioInputs.size(); ++c)
        std::copy_n (channels[c].data() + offset, numSamples, audioBuffers[audioInputs[c]].data());

    lilv_instance_run (instance, (uint32_t) numSamples);

    for (size_t c = 0; c < audioOutputs.size(); ++c)
        std::copy_n (audioBuffers[audioOutputs[c]].data(), numSamples, channels[c].data() + offset);

    // Replies are read before the next sequence opens. Events forged after this call therefore
    // belong to the following block.
    readReplies();
    startInputSequence();
}

void Instance::readReplies()
{
    const auto set = uris.map (LV2_PATCH__Set);
    const auto property = uris.map (LV2_PATCH__property);
    const auto value = uris.map (LV2_PATCH__value);
    const auto floatType = uris.map (LV2_ATOM__Float);
    const auto prefix = pluginUri + ":";

    // Only patch:Set objects are kept. They must carry both a property and a float value, and the
    // property must lie under the plug-in's prefix; for example "<plugin>:GRAIN" is stored as
    // "GRAIN". A later event overwrites an earlier one for the same ID, and entries persist across
    // blocks until forgetReportedParameters.
    LV2_ATOM_SEQUENCE_FOREACH (controlOut, event)
    {
        if (! lv2_atom_forge_is_object_type (&forge, event->body.type))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != set)
            continue;

        const LV2_Atom* key = nullptr;
        const LV2_Atom* newValue = nullptr;
        lv2_atom_object_get (object, property, &key, value, &newValue, 0);
        if (key == nullptr || newValue == nullptr || newValue->type != floatType)
            continue;

        const std::string uri = uris.unmap (reinterpret_cast<const LV2_Atom_URID*> (key)->body);
        if (uri.rfind (prefix, 0) == 0)
            reported[uri.substr (prefix.size())] = reinterpret_cast<const LV2_Atom_Float*> (newValue)->body;
    }
}

std::string Instance::saveState()
{
    auto features = featureList();
    // The port-value callback returns null for every port, so the saved Turtle holds only what the
    // plug-in stores through its state interface, with no control port values.
    LilvState* state = lilv_state_new_from_instance (
        &plugin, instance, &uris.mapFeatureData, nullptr, nullptr, nullptr, nullptr,
        [] (const char*, void*, uint32_t*, uint32_t*) -> const void* { return nullptr; }, nullptr,
        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    if (state == nullptr)
        throw std::runtime_error ("the plug-in gave no state");

    char* text = lilv_state_to_string (world.get(), &uris.mapFeatureData, &uris.unmapFeatureData, state,
                                       "urn:vellomire:test:state", nullptr);
    // The text is copied before lilv's buffer is freed.
    std::string turtle (text);
    lilv_free (text);
    lilv_state_free (state);
    return turtle;
}

void Instance::restoreState (const std::string& turtle)
{
    LilvState* state = lilv_state_new_from_string (world.get(), &uris.mapFeatureData, turtle.c_str());
    if (state == nullptr)
        throw std::runtime_error ("lilv could not read the saved state");
    restore (state);
}

void Instance::applyPreset (const std::string& presetUri)
{
    LilvNode* preset = lilv_new_uri (world.get(), presetUri.c_str());
    // The preset's data must be loaded into the world before lilv_state_new_from_world can find
    // it.
    lilv_world_load_resource (world.get(), preset);
    LilvState* state = lilv_state_new_from_world (world.get(), &uris.mapFeatureData, preset);
    lilv_node_free (preset);
    if (state == nullptr)
        throw std::runtime_error ("lilv finds no preset " + presetUri);
    restore (state);
}

// As jalv and Ardour restore: the plug-in's state, and the values of the control ports the state
// or preset names, into the ports' buffers.
void Instance::restore (LilvState* state)
{
    // The callback writes a value into controlValues only for a known control-port symbol whose
    // value is a 32-bit atom:Float; all other values are dropped. restore takes ownership of state
    // and frees it.
    auto features = featureList();
    lilv_state_restore (
        state, instance,
        [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        auto& host = *static_cast<Instance*> (self);
        const auto port = host.controlPortsBySymbol.find (symbol);
        if (port != host.controlPortsBySymbol.end() && size == sizeof (float) && type == host.uris.map (LV2_ATOM__Float))
            host.controlValues[port->second] = *static_cast<const float*> (value);
        },
        this, 0, features.data());
    lilv_state_free (state);
}

Editor::Editor (const LilvPlugin& plugin, Instance& instance, UridMap& uridMap, unsigned long parentWindow,
                std::optional<float> scaleFactor)
{
    LilvUIs* uis = lilv_plugin_get_uis (&plugin);
    // Exactly one UI is accepted; none or several throw.
    const LilvUI* ui = lilv_uis_size (uis) == 1 ? lilv_uis_get (uis, lilv_uis_begin (uis)) : nullptr;
    if (ui == nullptr)
    {
        lilv_uis_free (uis);
        throw std::runtime_error ("the bundle declares no single UI");
    }
    const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
    // The file URIs become paths. bundle is kept until instantiate has used it.
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    // RTLD_NOW resolves every symbol at load. If loading fails, library stays null, no descriptor
    // is found, and fail runs.
    library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
    lilv_free (binary);
    lilv_uis_free (uis);

    using DescriptorFunction = const LV2UI_Descriptor* (*) (uint32_t);
    // Descriptor indices are walked until a null one appears, keeping the first whose URI matches
    // the UI's.
    if (auto* getDescriptor = library != nullptr ? reinterpret_cast<DescriptorFunction> (dlsym (library, "lv2ui_descriptor"))
                                                 : nullptr)
        for (uint32_t i = 0; descriptor == nullptr && getDescriptor (i) != nullptr; ++i)
            if (uiUri == getDescriptor (i)->URI)
                descriptor = getDescriptor (i);
    // Frees what the constructor holds so far and throws. The destructor will not run for a
    // half-built Editor, so this is the only cleanup.
    const auto fail = [&] (const std::string& message) {
        lilv_free (bundle);
        if (library != nullptr)
            dlclose (library);
        throw std::runtime_error (message);
    };
    if (descriptor == nullptr)
        fail ("the UI's binary has no descriptor for " + uiUri);

    resizeFeatureData.handle = this;
    // Only the last size asked for is kept; returning 0 tells the UI the request was accepted.
    resizeFeatureData.ui_resize = [] (LV2UI_Feature_Handle self, int width, int height) {
        static_cast<Editor*> (self)->requestedWidth = width;
        static_cast<Editor*> (self)->requestedHeight = height;
        return 0;
    };
    const LV2_Feature map { LV2_URID__map, &uridMap.mapFeatureData };
    // The parent window's X id travels as the feature's pointer value.
    const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (parentWindow) };
    const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, instance.getHandle() };
    const LV2_Feature resize { LV2_UI__resize, &resizeFeatureData };
    const LV2_Feature idleInterface { LV2_UI__idleInterface, nullptr };
    // scale is a member, so the option's pointer stays valid after the constructor returns. The
    // terminator is pushed before data() is taken.
    if (scaleFactor.has_value())
    {
        scale = *scaleFactor;
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, uridMap.map (LV2_UI__scaleFactor), sizeof (float),
                             uridMap.map (LV2_ATOM__Float), &scale });
    }
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
    const LV2_Feature* features[] { &map, &parent, &instanceAccess, &resize, &idleInterface, &optionsFeature, nullptr };

    // The plug-in's own writes to its ports go nowhere: this host shows no controls of its own.
    handle = descriptor->instantiate (
        descriptor, lilv_node_as_uri (lilv_plugin_get_uri (&plugin)), bundle,
        [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, this, &widget, features);
    // The feature structs are locals and live only until the constructor returns.
    if (handle == nullptr)
        fail ("the UI refused to open");
    lilv_free (bundle);
}

Editor::~Editor()
{
    // The UI's cleanup code lives in the library, so it must run before dlclose.
    descriptor->cleanup (handle);
    dlclose (library);
}

bool Editor::idle()
{
    const auto* extension = descriptor->extension_data != nullptr ? descriptor->extension_data (LV2_UI__idleInterface) : nullptr;
    // A UI without the idle interface is treated as wanting to stay open; with it, any nonzero
    // return means the UI asks to close.
    if (extension == nullptr)
        return true;
    return static_cast<const LV2UI_Idle_Interface*> (extension)->idle (handle) == 0;
}
} // namespace lv2test
