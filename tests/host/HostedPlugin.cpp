// SPDX-License-Identifier: AGPL-3.0-or-later
#include "HostedPlugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

namespace hosted
{
LoadedModule::LoadedModule()
{
    // The path comes from build macros; RTLD_NOW resolves every symbol at load so an unresolved
    // one fails here, and RTLD_LOCAL keeps the module's symbols out of the global namespace.
    handle = dlopen (VELLOMIRE_BUNDLE_PATH "/Contents/" VELLOMIRE_VST3_BINARY_FOLDER "/VELLOMIRE.so", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return;
    auto entry = (bool (*) (void*)) dlsym (handle, "ModuleEntry");
    auto getFactory = (Steinberg::IPluginFactory * (*) ()) dlsym (handle, "GetPluginFactory");
    // The factory is fetched only after ModuleEntry succeeds with the handle; any failure leaves
    // the fields null or false for the tests to check.
    entered = entry != nullptr && entry (handle);
    if (entered && getFactory != nullptr)
        factory = getFactory();
}

LoadedModule::~LoadedModule()
{
    // Teardown runs in reverse: release the factory, call ModuleExit only if entry succeeded, then
    // unload.
    if (factory != nullptr)
        factory->release();
    if (entered)
        if (auto exit = (bool (*)()) dlsym (handle, "ModuleExit"))
            exit();
    if (handle != nullptr)
        dlclose (handle);
}

std::unique_ptr<juce::PluginDescription> findDescription()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, VELLOMIRE_BUNDLE_PATH);
    // Exactly one plug-in type is expected; it is copied because types owns its entries.
    if (types.size() != 1)
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    auto description = findDescription();
    if (description == nullptr)
        return nullptr;
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    // A creation error fails the test, but the instance, possibly null, is still returned.
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::String vst3IdFor (const char* id)
{
    // Example: "ab" gives 31 * 97 + 98 = 3105; arithmetic wraps modulo 2^32, and bytes go through
    // unsigned char so values above 127 aren't sign-extended.
    std::uint32_t h = 0;
    for (const char* c = id; *c != 0; ++c)
        h = 31u * h + (std::uint32_t) (unsigned char) *c;
    return juce::String ((int) (h & 0x7fffffffu));
}

juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    // Host state is JUCE's binary XML; an IComponent child's base64 text gives the component
    // block, and anything missing gives an empty block.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    if (xml != nullptr)
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

bool loadPresetFile (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    struct Loader : juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& bytes) : file (bytes) {}
        // Called only for a VST3 instance; otherwise loaded stays false.
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }

        const juce::MemoryBlock& file;
        bool loaded = false;
    };
    Loader loader (file);
    plugin.getExtensions (loader);
    return loader.loaded;
}
} // namespace hosted
