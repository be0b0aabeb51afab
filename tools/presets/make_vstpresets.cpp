// SPDX-License-Identifier: AGPL-3.0-or-later
// vellomire-make-presets: writes every factory preset as a .vstpreset file, the VST3 preset format
// hosts list in their browsers. The files come from the built plug-in itself: the module is
// loaded through its factory as a host loads it, the preset's knobs are set through the edit
// controller, and Steinberg's own preset-file code stores the audio module's class ID, the
// component state and the controller state exactly as the wrapper hands them out, with the
// preset's name in the meta-info.
//
//     vellomire-make-presets BUNDLE.vst3 OUTPUT_FOLDER

#include "common/Failure.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetMetaInfo.h"

#include <juce_core/juce_core.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <cstdio>

using namespace Steinberg;
using tools::Failure;

namespace
{
constexpr const char* presetExtension = ".vstpreset";

// The module's shared library, entered as the VST3 module rules for Linux require, and its factory.
class LoadedModule
{
public:
    explicit LoadedModule (const juce::File& bundle)
    {
        const auto binary = bundle.getChildFile ("Contents")
                                .getChildFile (VELLOMIRE_VST3_BINARY_FOLDER)
                                .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        if (! library.open (binary.getFullPathName()))
            throw Failure ("cannot load " + binary.getFullPathName().toStdString());

        using EntryFunction = bool (*) (void*);
        using ExitFunction = bool (*)();
        using FactoryFunction = IPluginFactory* (*) ();
        const auto entry = (EntryFunction) library.getFunction ("ModuleEntry");
        exit = (ExitFunction) library.getFunction ("ModuleExit");
        const auto getFactory = (FactoryFunction) library.getFunction ("GetPluginFactory");
        if (entry == nullptr || exit == nullptr || getFactory == nullptr)
            throw Failure (binary.getFullPathName().toStdString() + " is not a VST3 module");
        if (! entry (library.getNativeHandle()))
            throw Failure (binary.getFullPathName().toStdString() + ": ModuleEntry failed");
        factory = owned (getFactory());
        if (factory == nullptr)
            throw Failure (binary.getFullPathName().toStdString() + " has no plug-in factory");
    }

    ~LoadedModule()
    {
        factory = nullptr;
        exit();
    }

    IPluginFactory& getFactory() const { return *factory; }

private:
    juce::DynamicLibrary library;
    bool (*exit)() = nullptr;
    IPtr<IPluginFactory> factory;
};

PClassInfo2 audioModuleClass (IPluginFactory& factory)
{
    const FUnknownPtr<IPluginFactory2> classes (&factory);
    for (int32 index = 0; classes != nullptr && index < classes->countClasses(); ++index)
    {
        PClassInfo2 info;
        if (classes->getClassInfo2 (index, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
            return info;
    }
    throw Failure ("the module has no audio module class");
}

template <typename Interface>
IPtr<Interface> createInstance (IPluginFactory& factory, const TUID classId)
{
    Interface* instance = nullptr;
    if (factory.createInstance (classId, Interface::iid, (void**) &instance) != kResultOk || instance == nullptr)
        throw Failure ("the module's factory cannot create a class it lists");
    return owned (instance);
}

// A fresh component and its edit controller, connected as a host connects them, so the
// controller's parameter changes reach the processor whose state the component saves.
class PluginInstance
{
public:
    PluginInstance (IPluginFactory& factory, const PClassInfo2& audioModule)
        : component (createInstance<Vst::IComponent> (factory, audioModule.cid))
    {
        if (component->initialize (nullptr) != kResultOk)
            throw Failure ("the audio module does not initialise");
        TUID controllerId;
        if (component->getControllerClassId (controllerId) != kResultOk)
            throw Failure ("the audio module names no edit controller");
        controller = createInstance<Vst::IEditController> (factory, controllerId);
        if (controller->initialize (nullptr) != kResultOk)
            throw Failure ("the edit controller does not initialise");

        componentPoint = FUnknownPtr<Vst::IConnectionPoint> (component);
        controllerPoint = FUnknownPtr<Vst::IConnectionPoint> (controller);
        if (componentPoint == nullptr || controllerPoint == nullptr)
            throw Failure ("the audio module and its controller cannot be connected");
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    ~PluginInstance()
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        controller->terminate();
        component->terminate();
    }

    void setKnob (const char* parameterId, float percent)
    {
        const auto id = vst3ParameterId (parameterId);
        if (controller->setParamNormalized (id, percent / 100.0) != kResultOk)
            throw Failure (std::string ("the controller refuses a value for ") + parameterId);
    }

    Vst::IComponent* getComponent() const { return component.get(); }
    Vst::IEditController* getController() const { return controller.get(); }

private:
    // The wrapper's IDs for our parameters: the string ID's 31-hash with the top bit cleared.
    Vst::ParamID vst3ParameterId (const char* parameterId) const
    {
        uint32 hash = 0;
        for (const char* c = parameterId; *c != 0; ++c)
            hash = 31u * hash + (uint32) (unsigned char) *c;
        const auto id = (Vst::ParamID) (hash & 0x7fffffffu);

        for (int32 index = 0; index < controller->getParameterCount(); ++index)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (index, info) == kResultOk && info.id == id)
                return id;
        }
        throw Failure (std::string ("the plug-in has no parameter ") + parameterId);
    }

    IPtr<Vst::IComponent> component;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;
};

juce::MemoryBlock presetFile (IPluginFactory& factory, const PClassInfo2& audioModule, const presets::FactoryPreset& preset)
{
    PluginInstance plugin (factory, audioModule);
    for (const auto& knob : vellomire::knobs)
        plugin.setKnob (knob.id, preset.knobs[knob.knob]);

    auto stream = owned (new MemoryStream());
    const auto xml = presets::presetMetaInfo (juce::String::fromUTF8 (audioModule.name),
                                              juce::String::fromUTF8 (audioModule.subCategories),
                                              juce::String::fromUTF8 (preset.name))
                         .toStdString();
    if (! Vst::PresetFile::savePreset (stream, FUID::fromTUID (audioModule.cid), plugin.getComponent(), plugin.getController(),
                                       xml.c_str(), (int32) xml.size()))
        throw Failure (std::string ("the plug-in did not hand out its state for ") + preset.name);
    return { stream->getData(), (size_t) stream->getSize() };
}

// Written beside the target and renamed into place, so a failed run leaves no half-written preset.
void writeFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile temporary (target);
    if (! temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize())
        || ! temporary.overwriteTargetFileWithTemporary())
        throw Failure ("cannot write " + target.getFullPathName().toStdString());
}

// Presets renamed or dropped from the table must not linger in the folder.
void removeStalePresets (const juce::File& folder)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension))
    {
        const auto name = file.getFileNameWithoutExtension().toStdString();
        const auto* preset = presets::findFactoryPreset (name);
        if (preset == nullptr || name != preset->name)
            file.deleteFile();
    }
}

int run (const juce::File& bundle, const juce::File& folder)
{
    if (! folder.createDirectory())
        throw Failure ("cannot create " + folder.getFullPathName().toStdString());
    removeStalePresets (folder);

    const LoadedModule module (bundle);
    const auto audioModule = audioModuleClass (module.getFactory());
    for (const auto& preset : presets::factoryPresets)
        writeFile (folder.getChildFile (juce::String::fromUTF8 (preset.name) + presetExtension),
                   presetFile (module.getFactory(), audioModule, preset));

    std::printf ("%d presets in %s\n", (int) presets::factoryPresets.size(), folder.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    try
    {
        if (argc != 3)
            throw tools::usageFailure ("usage: vellomire-make-presets BUNDLE.vst3 OUTPUT_FOLDER");
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return run (cwd.getChildFile (argv[1]), cwd.getChildFile (argv[2]));
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "vellomire-make-presets: %s\n", failure.what());
        return failure.exitCode;
    }
}
