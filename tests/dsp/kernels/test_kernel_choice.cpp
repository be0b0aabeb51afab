// SPDX-License-Identifier: AGPL-3.0-or-later
// Which level each kernel runs: the CPU table, the VELLOMIRE_SIMD override, and that nothing ever
// picks a level the CPU lacks (that would crash on an illegal instruction).

#include "kernels/KernelChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <type_traits>

using dsp::kernels::CpuIdentity;
using dsp::kernels::Kernel;
using dsp::kernels::KernelPaths;
using dsp::simd::SimdLevel;

namespace
{
// Each identity lists vendor, family, model and brand in CpuIdentity's field order; the tests hand
// these to choosePaths in place of the running machine's identity.
const CpuIdentity zen4 { "AuthenticAMD", 0x19, 0x11, "AMD EPYC 9R14 96-Core Processor" };
const CpuIdentity sapphireRapids { "GenuineIntel", 0x6, 0x8f, "Intel(R) Xeon(R) Platinum 8488C" };
const CpuIdentity zen2 { "AuthenticAMD", 0x17, 0x31, "AMD EPYC 7R32" };
// Empty strings and zeros match no row of the CPU table, so this identity shows what happens with
// no row: every kernel at the fastest level, as the last check of
// Zen4KeepsTheGatheringKernelsAtAvx2 expects.
const CpuIdentity unknown { "", 0, 0, "" };

// Only the per-kernel levels are copied, and plateNetworkReadsInFours is left out, so override
// tests can compare levels without caring which way the network reads.
std::vector<SimdLevel> pathsOf (const KernelPaths& p) { return { p.levels.begin(), p.levels.end() }; }
} // namespace

TEST (KernelChoice, OverrideNamesALevelOrNothing)
{
    // A null name stands for the variable being unset. Matching is exact: case, trailing spaces
    // and near misses such as "avx" or "avx5120" all give nullopt.
    const struct
    {
        const char* name;
        std::optional<SimdLevel> level;
    } cases[] {
        { "plain", SimdLevel::plain }, { "sse2", SimdLevel::sse2 }, { "avx2", SimdLevel::avx2 }, { "avx512", SimdLevel::avx512 },
        { nullptr, std::nullopt },     { "", std::nullopt },        { "AVX2", std::nullopt },    { "avx2 ", std::nullopt },
        { "avx", std::nullopt },       { "avx5120", std::nullopt }, { "neon", std::nullopt },
    };
    // The message swaps a null name for "(unset)" because streaming a null char pointer is
    // undefined.
    for (const auto& c : cases)
        EXPECT_EQ (dsp::kernels::levelNamed (c.name), c.level) << (c.name != nullptr ? c.name : "(unset)");
}

TEST (KernelChoice, OverrideSetsEveryKernelToTheLevelAskedForOrTheHighestTheCpuRuns)
{
    // The expected level is the lower of the asked level and the CPU's fastest. For example,
    // "avx512" on a CPU whose fastest is sse2 puts every kernel at sse2.
    const struct
    {
        const char* name;
        SimdLevel fastest;
        KernelPaths expected;
    } cases[] {
        { "plain", SimdLevel::avx512, KernelPaths::allAt (SimdLevel::plain) },
        { "sse2", SimdLevel::avx2, KernelPaths::allAt (SimdLevel::sse2) },
        { "sse2", SimdLevel::plain, KernelPaths::allAt (SimdLevel::plain) },
        { "avx512", SimdLevel::plain, KernelPaths::allAt (SimdLevel::plain) },
        { "avx2", SimdLevel::avx512, KernelPaths::allAt (SimdLevel::avx2) },
        { "avx512", SimdLevel::avx512, KernelPaths::allAt (SimdLevel::avx512) },
        { "avx512", SimdLevel::avx2, KernelPaths::allAt (SimdLevel::avx2) },
        { "avx512", SimdLevel::sse2, KernelPaths::allAt (SimdLevel::sse2) },
        { "avx2", SimdLevel::sse2, KernelPaths::allAt (SimdLevel::sse2) },
    };
    // A valid override replaces the table outright, so all three identities, known or not, must
    // give the same levels.
    for (const auto& cpu : { zen4, sapphireRapids, unknown })
        for (const auto& c : cases)
            EXPECT_EQ (pathsOf (dsp::kernels::choosePaths (cpu, c.fastest, c.name)), pathsOf (c.expected))
                << cpu.brand << ", VELLOMIRE_SIMD=" << c.name << ", CPU runs " << dsp::simd::nameOf (c.fastest);
}

// Whole KernelPaths are compared here, reads flag included, so an unrecognised name must change
// nothing at all compared with an unset one.
TEST (KernelChoice, NonsenseOverrideFallsBackToTheCpusChoice)
{
    for (const auto& cpu : { zen4, sapphireRapids, unknown })
        for (const char* nonsense : { "", "fast", "AVX512", "avx1024", "plain;avx512" })
            EXPECT_EQ (dsp::kernels::choosePaths (cpu, SimdLevel::avx512, nonsense),
                       dsp::kernels::choosePaths (cpu, SimdLevel::avx512, nullptr))
                << nonsense;
}

TEST (KernelChoice, Zen4KeepsTheGatheringKernelsAtAvx2)
{
    auto expected = KernelPaths::allAt (SimdLevel::avx2);
    // Only vectorMath rises to avx512 on this identity. Every other kernel stays at avx2, and the
    // network reads its points in fours.
    expected[Kernel::vectorMath] = SimdLevel::avx512;
    expected.plateNetworkReadsInFours = true;
    EXPECT_EQ (dsp::kernels::choosePaths (zen4, SimdLevel::avx512, nullptr), expected);
    // Zen 3 is the same family without AVX-512.
    auto zen3 = KernelPaths::allAt (SimdLevel::avx2);
    zen3.plateNetworkReadsInFours = true;
    // With the same identity but avx2 as the fastest level, every kernel is at avx2 and the fours
    // reads stay on.
    EXPECT_EQ (dsp::kernels::choosePaths (zen4, SimdLevel::avx2, nullptr), zen3);
    // A CPU the table does not know runs every kernel at its widest level.
    EXPECT_EQ (dsp::kernels::choosePaths (zen2, SimdLevel::avx2, nullptr), KernelPaths::allAt (SimdLevel::avx2));
    EXPECT_EQ (dsp::kernels::choosePaths (unknown, SimdLevel::avx512, nullptr), KernelPaths::allAt (SimdLevel::avx512));
}

// VELLOMIRE_PLATE_READS sets how the network reads whatever the level; other values leave the
// CPU's choice.
TEST (KernelChoice, ReadsOverrideSetsTheNetworksReads)
{
    const struct
    {
        const char* name;
        // nullopt marks a name the reads override does not recognise, so the CPU table's flag
        // should stand.
        std::optional<bool> readsInFours;
    } cases[] { { "fours", true },
                { "gathers", false },
                { nullptr, std::nullopt },
                { "", std::nullopt },
                { "Fours", std::nullopt } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (dsp::kernels::readsInFoursNamed (c.name), c.readsInFours);
        for (const auto& cpu : { zen4, sapphireRapids })
            for (const char* level : { (const char*) nullptr, "avx2" })
            {
                // This baseline is chosen with no level override and no reads override, so it
                // shows what the table alone picks for the flag.
                const auto table = dsp::kernels::choosePaths (cpu, SimdLevel::avx512, nullptr);
                const auto paths = dsp::kernels::choosePaths (cpu, SimdLevel::avx512, level, c.name);
                // The reads override wins whatever the level override says, whether unset or
                // "avx2". An unrecognised name falls back to the baseline's flag.
                EXPECT_EQ (paths.plateNetworkReadsInFours, c.readsInFours.value_or (table.plateNetworkReadsInFours))
                    << cpu.brand << ", " << (c.name != nullptr ? c.name : "(unset)");
            }
    }
}

TEST (KernelChoice, NoChoicePicksALevelTheCpuLacks)
{
    // thisCpu() adds the running machine to the fixed identities. The check relies on SimdLevel
    // being declared in width order, since it compares levels as integers.
    for (const auto& cpu : { zen4, sapphireRapids, zen2, unknown, dsp::kernels::thisCpu() })
        for (auto fastest : dsp::simd::allSimdLevels)
            for (const char* name : { (const char*) nullptr, "plain", "sse2", "avx2", "avx512", "junk" })
                for (auto level : pathsOf (dsp::kernels::choosePaths (cpu, fastest, name)))
                    EXPECT_LE ((int) level, (int) fastest)
                        << cpu.vendor << " family " << cpu.family << ", " << (name != nullptr ? name : "(unset)");

    // This covers the process's real choice, environment included. A level the CPU lacks here
    // would mean an illegal instruction at run time.
    for (auto level : pathsOf (dsp::kernels::chosenPaths()))
        EXPECT_TRUE (dsp::simd::isSupported (level)) << dsp::simd::nameOf (level);
}

// The kernels the stages take are the ones the paths name, and the paths follow VELLOMIRE_SIMD
// (ctest runs this once more with it set: unit.kernel_choice_with_override).
TEST (KernelChoice, TheStagesKernelsFollowTheChosenPaths)
{
    const auto& paths = dsp::kernels::chosenPaths();
    const auto& kernels = dsp::kernels::chosenKernels();
    // forEachFunction calls the lambda once per function pointer in Kernels, passing the kernel it
    // belongs to and a pointer to that member. The expected value is read from the table of that
    // kernel's chosen level.
    dsp::kernels::forEachFunction ([&] (Kernel kernel, auto member) {
        const auto& table = dsp::kernels::kernelsFor (paths[kernel]);
        auto expected = table.*member;
        // The network's step reads in fours where the paths say so and the level has that step.
        if constexpr (std::is_same_v<decltype (member), decltype (&dsp::kernels::Kernels::plateNetworkStep)>)
            if (member == &dsp::kernels::Kernels::plateNetworkStep && paths.plateNetworkReadsInFours
                && table.plateNetworkStepReadingFours != nullptr)
                expected = table.plateNetworkStepReadingFours;
        EXPECT_EQ (kernels.*member, expected) << dsp::kernels::descriptionOf (kernel).name;
    });

    // This check only runs when VELLOMIRE_SIMD names a valid level. If the CPU lacks that level,
    // the expectation drops to the fastest level it has.
    if (const auto asked = dsp::kernels::levelNamed (std::getenv ("VELLOMIRE_SIMD")))
    {
        const auto level = dsp::simd::isSupported (*asked) ? *asked : dsp::simd::fastestSimdLevel();
        EXPECT_EQ (pathsOf (paths), pathsOf (KernelPaths::allAt (level)));
    }
}

TEST (KernelChoice, DescribeNamesTheCodeEachKernelRuns)
{
    // The names are listed in the order describe returns its entries, so index k pairs each name
    // with its entry.
    const char* kernelNames[] { "vector_math",         "plate_network",   "plate_network_reads", "multi_tap_space_taps",
                                "shimmer_grain_reads", "reso_comb_lines", "tape_sides" };
    const auto atPlain = dsp::kernels::describe (KernelPaths::allAt (SimdLevel::plain));
    for (size_t k = 0; k < atPlain.size(); ++k)
    {
        EXPECT_STREQ (atPlain[k].kernel, kernelNames[k]);
        EXPECT_STREQ (atPlain[k].path, "plain") << atPlain[k].kernel;
    }

    // GTEST_SKIP returns from the test body, so on a CPU without sse2 the avx512 block below is
    // skipped as well.
    if (! dsp::simd::isSupported (SimdLevel::sse2))
        GTEST_SKIP() << "this CPU does not run sse2";
    // At the x86-64 baseline every kernel runs in SSE2 lanes.
    const auto atBaseline = dsp::kernels::describe (KernelPaths::allAt (SimdLevel::sse2));
    // The third entry is the network's reads rather than a level. It says "gathers" because allAt
    // leaves plateNetworkReadsInFours off.
    const char* baselinePaths[] { "sse2", "sse2", "gathers", "sse2", "sse2", "sse2", "sse2" };
    for (size_t k = 0; k < atBaseline.size(); ++k)
        EXPECT_STREQ (atBaseline[k].path, baselinePaths[k]) << atBaseline[k].kernel;

    if (! dsp::simd::isSupported (SimdLevel::avx512))
        GTEST_SKIP() << "this CPU does not run avx512";
    // The grains and combs have no AVX-512 kernels: that level runs their AVX2 ones; the tape's two
    // sides fill no more than an SSE2 vector, so every vector level runs its SSE2 kernel.
    auto readingFours = KernelPaths::allAt (SimdLevel::avx512);
    // Turning the flag on makes the third entry "fours", which shows that describe reports the
    // reads flag rather than the level.
    readingFours.plateNetworkReadsInFours = true;
    const auto widest = dsp::kernels::describe (readingFours);
    const char* expected[] { "avx512", "avx512", "fours", "avx512", "avx2", "avx2", "sse2" };
    for (size_t k = 0; k < widest.size(); ++k)
        EXPECT_STREQ (widest[k].path, expected[k]) << widest[k].kernel;
}
