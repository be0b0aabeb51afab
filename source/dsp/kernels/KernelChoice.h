// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Which level each kernel runs on this CPU. Every level gives the same bits, so the choice is only
// about speed: the widest level is not always the fastest (on AMD Zen 4, AVX-512 runs as two
// 256-bit halves and its gathers are microcoded), so a small table keyed by CPU vendor and family
// picks per kernel, and VELLOMIRE_SIMD=plain|sse2|avx2|avx512 sets every kernel to one level for
// benchmarks and tests (VELLOMIRE_PLATE_READS=gathers|fours how the network reads its lines). The
// choice is made once, at the first stage's construction.

#include "Kernels.h"

#include <array>
#include <optional>
#include <string>

namespace dsp::kernels
{
struct CpuIdentity
{
    std::string vendor; // "GenuineIntel", "AuthenticAMD", ...
    int family = 0;     // with the extended family added, as the vendors' manuals define it
    int model = 0;      // with the extended model
    std::string brand;  // the CPU's own name for itself, e.g. "AMD EPYC 9R14 96-Core Processor"
};

// cpuid's answers on x86-64; off x86-64 nothing (no CPU rule applies there).
CpuIdentity thisCpu();

// The level of each kernel.
struct KernelPaths
{
    std::array<SimdLevel, numKernels> levels {}; // by Kernel
    bool plateNetworkReadsInFours = false;       // loads and a transpose instead of gathers (vector levels)

    static constexpr KernelPaths allAt (SimdLevel level) noexcept
    {
        KernelPaths paths;
        for (auto& each : paths.levels)
            each = level;
        return paths;
    }

    constexpr SimdLevel& operator[] (Kernel kernel) noexcept { return levels[(std::size_t) kernel]; }
    constexpr SimdLevel operator[] (Kernel kernel) const noexcept { return levels[(std::size_t) kernel]; }

    bool operator== (const KernelPaths& other) const noexcept
    {
        return levels == other.levels && plateNetworkReadsInFours == other.plateNetworkReadsInFours;
    }
};

// VELLOMIRE_SIMD's values, the levels' names: "plain" (every kernel's width-1 instance, as off
// x86-64), "sse2" (the x86-64 baseline: every kernel in SSE2 lanes), "avx2", "avx512". Anything
// else is no level.
std::optional<SimdLevel> levelNamed (const char* name) noexcept;

// VELLOMIRE_PLATE_READS's values: "fours" (true), "gathers" (false); anything else is neither.
std::optional<bool> readsInFoursNamed (const char* name) noexcept;

// The table's choice for a CPU whose widest level is `fastest`, or every kernel at the level
// `levelName` names, lowered to `fastest` where the CPU lacks it; `readsName` likewise for the
// network's reads. Unknown names are ignored. No path is ever above `fastest`.
KernelPaths choosePaths (const CpuIdentity& cpu, SimdLevel fastest, const char* levelName,
                         const char* readsName = nullptr) noexcept;

// This CPU's choice with the environment's VELLOMIRE_SIMD and VELLOMIRE_PLATE_READS, made once
// (with VELLOMIRE_REPORT_KERNELS set, it is printed then on stderr as one line, "VELLOMIRE kernel
// paths: vector_math=sse2 plate_network=sse2 ..."); and its kernels.
const KernelPaths& chosenPaths();
const Kernels& chosenKernels();

// Each kernel's name and the code it runs at its path ("plain" for a width-1 instance, "sse2",
// "avx2", "avx512"; the network's reads "gathers" or "fours"): a level without a kernel of its
// own runs the one below it.
struct KernelPathName
{
    const char* kernel;
    const char* path;
};
// In the order of allKernels, with the network's reads after the network.
std::array<KernelPathName, numKernels + 1> describe (const KernelPaths& paths) noexcept;
} // namespace dsp::kernels
