// SPDX-License-Identifier: AGPL-3.0-or-later
// What a VST3 host reads from the module before it makes an instance: the factory and its
// three classes. Read straight through the module's entry points, as a host's scanner does.

#include "HostedPlugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

namespace
{
using namespace Steinberg;

// Interface ID given to queryInterface to get IPluginFactory2 from the base factory.
const TUID factory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
} // namespace

TEST (Vst3Factory, FactoryInformation)
{
    hosted::LoadedModule module;
    // dlerror tells why dlopen failed.
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_NE (module.factory, nullptr);

    // Zero-initialised so string fields the factory leaves unset read as empty.
    PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Kubro");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
}

TEST (Vst3Factory, ThreeClassesWithIdentity)
{
    hosted::LoadedModule module;
    ASSERT_NE (module.factory, nullptr);
    IPluginFactory2* factory2 = nullptr;
    // queryInterface adds a reference under VST3's reference counting, given back by release at
    // the end.
    ASSERT_EQ (module.factory->queryInterface (factory2Iid, (void**) &factory2), kResultOk);
    ASSERT_NE (factory2, nullptr);
    ASSERT_EQ (factory2->countClasses(), 3);

    // Expected category and subcategories for each class index, in the order the factory lists
    // them.
    const std::pair<const char*, const char*> expected[] = { { "Audio Module Class", "Fx" },
                                                             { "Component Controller Class", "Fx" },
                                                             { "Plugin Compatibility Class", "" } };
    for (int32 index = 0; index < 3; ++index)
    {
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);
        EXPECT_STREQ (info.category, expected[index].first);
        EXPECT_STREQ (info.subCategories, expected[index].second);
        EXPECT_STREQ (info.name, "VELLOMIRE");
        EXPECT_STREQ (info.vendor, "Kubro");
        EXPECT_STREQ (info.version, "1.5.1");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");
        EXPECT_EQ (info.classFlags, 0u);
        // Each class allows many instances.
        EXPECT_EQ (info.cardinality, (int32) PClassInfo::kManyInstances);
    }
    factory2->release();
}

TEST (Vst3Factory, ModuleExportsOnlyTheEntryPoints)
{
    hosted::LoadedModule module;
    ASSERT_NE (module.handle, nullptr);
    // A null dlsym means the name isn't exported: JUCE's plug-in creation function and the
    // Itanium-mangled complete constructor of VellomireAudioProcessor must stay hidden, leaving
    // only the VST3 entry points.
    for (const char* hidden : { "createPluginFilter", "_ZN23VellomireAudioProcessorC1Ev" })
        EXPECT_EQ (dlsym (module.handle, hidden), nullptr) << hidden;
}
