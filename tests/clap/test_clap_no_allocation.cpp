// SPDX-License-Identifier: AGPL-3.0-or-later
// No allocation and no lock on the audio thread inside the CLAP plug-in: its process call counted
// (tests/robustness/CountingAllocator.h) while parameter and transport events split the blocks.

#include "../robustness/CountingAllocator.h"
#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
constexpr clap_id spaceId = 0x1808f0e5, grainId = 0x3dca15ac;

TEST (ClapAudioThread, NoAllocationAndNoLockWhileProcessingWithEvents)
{
    claptest::Module module (VELLOMIRE_CLAP_PATH);
    claptest::Instance instance (module, "audio.kubro.vellomire");
    constexpr std::uint32_t announced = 512;
    instance.activate (44100.0, announced);

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<std::vector<float>> audio (2, std::vector<float> (announced));
    for (int b = 0; b < 300; ++b)
    {
        const auto size = b < 100 ? announced : random() % (announced + 1);
        for (auto& channel : audio)
            for (auto& sample : channel)
                sample = noise (random);
        instance.setBlockTransport (claptest::transportEvent ({ 60.0 + b, b % 50 < 40, b * 0.25 }, 0));
        if (size > 0 && b % 3 == 0)
        {
            instance.queueParameter (b % 2 == 0 ? spaceId : grainId, random() % 1000 * 0.1, random() % size);
            instance.queueParameter (spaceId, random() % 1000 * 0.1, random() % size);
        }
        if (size > 0 && b % 11 == 0)
            instance.queueTransport (claptest::transportEvent ({ 90.0, true, b * 0.5 }, random() % size));

        clap_process_status status = CLAP_PROCESS_ERROR;
        const auto counts = counting::countWhile ([&] { status = instance.process (audio, 0, (int) size); });
        ASSERT_EQ (status, CLAP_PROCESS_CONTINUE);
        ASSERT_EQ (counts.allocations, 0) << "block " << b << " of " << size;
        ASSERT_EQ (counts.locks, 0) << "block " << b << " of " << size;
    }
}

// The counting above must see inside the loaded module: its parameter texts allocate, and handing
// host values to the editor's listeners on the main thread takes JUCE's listener lock.
TEST (ClapAudioThread, CountingSeesInsideThePlugIn)
{
    claptest::Module module (VELLOMIRE_CLAP_PATH);
    claptest::Instance instance (module, "audio.kubro.vellomire");
    instance.activate (44100.0, 64);
    const auto* params = instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    char text[64];
    EXPECT_GT (counting::countWhile ([&] {
                   params->value_to_text (&instance.plugin(), spaceId, 50.0, text, sizeof (text));
               }).allocations,
               0);

    std::vector<std::vector<float>> audio (2, std::vector<float> (64));
    instance.queueParameter (spaceId, 10.0, 0);
    instance.process (audio, 0, 64);
    EXPECT_GT (counting::countWhile ([&] { instance.idle(); }).locks, 0);
}
} // namespace
