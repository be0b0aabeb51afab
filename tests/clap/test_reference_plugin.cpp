// SPDX-License-Identifier: AGPL-3.0-or-later
// Our CLAP host driving a CLAP plug-in it was not written with: Dragonfly Hall from Debian 13
// (scripts/fetch-clap-reference.sh). What it does there must hold for any plug-in: parameters
// set by events read back, the sound it makes, and a saved state that restores into another
// instance. Skipped where the reference has not been fetched.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
TEST (ClapHostOnReferencePlugin, ProcessesWithEventsAndRestoresItsState)
{
    if (! std::filesystem::exists (VELLOMIRE_CLAP_REFERENCE_PATH))
        GTEST_SKIP() << VELLOMIRE_CLAP_REFERENCE_PATH << " not found: bash scripts/fetch-clap-reference.sh";

    claptest::Module module (VELLOMIRE_CLAP_REFERENCE_PATH);
    ASSERT_GE (module.factory().get_plugin_count (&module.factory()), 1u);
    const auto* descriptor = module.factory().get_plugin_descriptor (&module.factory(), 0);
    ASSERT_NE (descriptor, nullptr);

    claptest::Instance instance (module, descriptor->id);
    instance.activate (48000.0, 512);
    const auto* params = instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    ASSERT_GT (params->count (&instance.plugin()), 0u);

    // Every automatable parameter moved to a quarter of its range, at different samples of a block.
    std::vector<std::pair<clap_id, double>> moved;
    for (std::uint32_t i = 0; i < params->count (&instance.plugin()); ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (&instance.plugin(), i, &info));
        if ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) == 0 || (info.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_READONLY)) != 0)
            continue;
        const double value = info.min_value + 0.25 * (info.max_value - info.min_value);
        instance.queueParameter (info.id, value, i * 20 % 512);
        moved.emplace_back (info.id, value);
    }
    ASSERT_FALSE (moved.empty());

    // An impulse, then the room answers.
    instance.setBlockTransport (claptest::transportEvent ({ 100.0, true, 0.0 }, 0));
    std::vector<std::vector<float>> audio (2, std::vector<float> (48000, 0.0f));
    audio[0][0] = audio[1][0] = 1.0f;
    for (int offset = 0; offset < 48000; offset += 480)
        ASSERT_NE (instance.process (audio, offset, 480), CLAP_PROCESS_ERROR);
    float late = 0.0f;
    for (size_t i = 4800; i < audio[0].size(); ++i)
        late = std::max (late, std::abs (audio[0][i]));
    EXPECT_GT (late, 1.0e-5f);

    for (const auto& [id, value] : moved)
    {
        double read = 0.0;
        ASSERT_TRUE (params->get_value (&instance.plugin(), id, &read));
        EXPECT_NEAR (read, value, 1.0e-3 * std::max (1.0, std::abs (value))) << id;
    }

    const auto saved = instance.saveState();
    claptest::Instance restoring (module, descriptor->id);
    restoring.activate (48000.0, 512);
    ASSERT_TRUE (restoring.loadState (saved));
    for (const auto& [id, value] : moved)
    {
        double read = 0.0;
        ASSERT_TRUE (params->get_value (&restoring.plugin(), id, &read));
        EXPECT_NEAR (read, value, 1.0e-3 * std::max (1.0, std::abs (value))) << id;
    }
    EXPECT_EQ (restoring.saveState(), saved);
}
} // namespace
