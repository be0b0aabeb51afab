// SPDX-License-Identifier: AGPL-3.0-or-later
#include "KernelChoice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace dsp::kernels
{
namespace
{
// The widest level each kernel is worth running at on AMD Zen 3 and Zen 4: Zen 4 runs AVX-512 as
// two 256-bit halves and microcodes its gathers, so the kernels that gather (network, grains,
// combs) stay at AVX2 and the network reads its lines without gathers; the taps gather nothing,
// but their sixteen lanes on two halves cost what two AVX2 vectors do, so they stay at AVX2 too;
// the vector math gathers nothing and needs half the instructions at AVX-512.
constexpr KernelPaths onZen3AndZen4() noexcept
{
    auto paths = KernelPaths::allAt (SimdLevel::avx2);
    paths[Kernel::vectorMath] = SimdLevel::avx512;
    paths.plateNetworkReadsInFours = true;
    return paths;
}

struct CpuRule
{
    const char* vendor;
    int family;
    KernelPaths highest; // the widest level each kernel is worth running at on such a CPU
};

// CPUs on which the widest level is not the fastest for every kernel; any other CPU runs every
// kernel at its widest level. Intel with AVX-512 (measured on a 5th-generation Xeon,
// docs/performance.md): every kernel is fastest at its widest level, and the network's gathers
// are as fast as loads and a transpose at AVX2 and faster at AVX-512, so Intel needs no row.
const CpuRule cpuRules[] { { "AuthenticAMD", 0x19, onZen3AndZen4() } };

SimdLevel lower (SimdLevel a, SimdLevel b) noexcept { return (int) a < (int) b ? a : b; }

KernelPaths loweredTo (KernelPaths paths, SimdLevel fastest) noexcept
{
    for (auto& level : paths.levels)
        level = lower (level, fastest);
    return paths;
}

// Whether two tables run the same code for a kernel.
bool sameCode (Kernel kernel, const Kernels& a, const Kernels& b) noexcept
{
    bool same = true;
    forEachFunction ([&] (Kernel each, auto member) {
        if (each == kernel)
            same = same && a.*member == b.*member;
    });
    return same;
}

// The code a kernel runs at a level: the first level holding the same functions (the avx512 level
// runs the avx2 grains and combs).
const char* pathOf (Kernel kernel, SimdLevel level) noexcept
{
    for (auto candidate : simd::allSimdLevels)
        if (sameCode (kernel, kernelsFor (candidate), kernelsFor (level)))
            return simd::nameOf (candidate);
    return simd::nameOf (level);
}

// One line on stderr: what a host's copy of the plug-in runs, for tests on emulated CPUs and for
// users' reports. Written once, when the choice is made (a stage's construction, never the audio
// thread).
void reportPaths (const KernelPaths& paths)
{
    std::string line = "VELLOMIRE kernel paths:";
    for (const auto& kernel : describe (paths))
        line += std::string (" ") + kernel.kernel + "=" + kernel.path;
    std::fprintf (stderr, "%s\n", line.c_str());
}
} // namespace

CpuIdentity thisCpu()
{
    CpuIdentity cpu;
#if defined(__x86_64__)
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid (0, &a, &b, &c, &d) == 0)
        return cpu;
    char vendor[13] {};
    std::memcpy (vendor, &b, 4);
    std::memcpy (vendor + 4, &d, 4);
    std::memcpy (vendor + 8, &c, 4);
    cpu.vendor = vendor;

    if (__get_cpuid (1, &a, &b, &c, &d) != 0)
    {
        const int baseFamily = (int) ((a >> 8) & 0xf);
        const int baseModel = (int) ((a >> 4) & 0xf);
        cpu.family = baseFamily == 0xf ? baseFamily + (int) ((a >> 20) & 0xff) : baseFamily;
        cpu.model = baseFamily == 0x6 || baseFamily == 0xf ? baseModel | (int) (((a >> 16) & 0xf) << 4) : baseModel;
    }

    char brand[49] {};
    if (__get_cpuid_max (0x80000000, nullptr) >= 0x80000004)
        for (unsigned int leaf = 0; leaf < 3; ++leaf)
        {
            __get_cpuid (0x80000002 + leaf, &a, &b, &c, &d);
            for (unsigned int k = 0; k < 4; ++k)
                std::memcpy (brand + 16 * leaf + 4 * k, k == 0 ? &a : k == 1 ? &b : k == 2 ? &c : &d, 4);
        }
    // Some CPUs pad the name with leading spaces.
    const std::string padded = brand;
    const auto first = padded.find_first_not_of (' ');
    cpu.brand = first == std::string::npos ? std::string() : padded.substr (first);
#endif
    return cpu;
}

std::optional<SimdLevel> levelNamed (const char* name) noexcept
{
    if (name == nullptr)
        return std::nullopt;
    // Every level's name, also those of levels this program is not built with (lowered like any
    // other level the CPU lacks).
    for (auto level : { SimdLevel::plain, SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512 })
        if (std::strcmp (name, simd::nameOf (level)) == 0)
            return level;
    return std::nullopt;
}

std::optional<bool> readsInFoursNamed (const char* name) noexcept
{
    if (name != nullptr && std::strcmp (name, "fours") == 0)
        return true;
    if (name != nullptr && std::strcmp (name, "gathers") == 0)
        return false;
    return std::nullopt;
}

KernelPaths choosePaths (const CpuIdentity& cpu, SimdLevel fastest, const char* levelName, const char* readsName) noexcept
{
    auto paths = KernelPaths::allAt (fastest);
    for (const auto& rule : cpuRules)
        if (cpu.vendor == rule.vendor && cpu.family == rule.family)
            paths = loweredTo (rule.highest, fastest);
    if (const auto asked = levelNamed (levelName))
    {
        const bool readsInFours = paths.plateNetworkReadsInFours;
        paths = loweredTo (KernelPaths::allAt (*asked), fastest);
        paths.plateNetworkReadsInFours = readsInFours;
    }
    if (const auto asked = readsInFoursNamed (readsName))
        paths.plateNetworkReadsInFours = *asked;
    return paths;
}

const KernelPaths& chosenPaths()
{
    static const KernelPaths paths = [] {
        const auto chosen = choosePaths (thisCpu(), simd::fastestSimdLevel(), std::getenv ("VELLOMIRE_SIMD"),
                                         std::getenv ("VELLOMIRE_PLATE_READS"));
        if (const char* report = std::getenv ("VELLOMIRE_REPORT_KERNELS"); report != nullptr && *report != '\0')
            reportPaths (chosen);
        return chosen;
    }();
    return paths;
}

const Kernels& chosenKernels()
{
    static const Kernels kernels = [] {
        const auto& paths = chosenPaths();
        Kernels chosen {};
        forEachFunction ([&paths, &chosen] (Kernel kernel, auto member) { chosen.*member = kernelsFor (paths[kernel]).*member; });
        if (paths.plateNetworkReadsInFours && chosen.plateNetworkStepReadingFours != nullptr)
            chosen.plateNetworkStep = chosen.plateNetworkStepReadingFours;
        return chosen;
    }();
    return kernels;
}

std::array<KernelPathName, numKernels + 1> describe (const KernelPaths& paths) noexcept
{
    std::array<KernelPathName, numKernels + 1> names {};
    std::size_t next = 0;
    for (auto kernel : allKernels)
    {
        names[next++] = { descriptionOf (kernel).name, pathOf (kernel, paths[kernel]) };
        if (kernel == Kernel::plateNetwork)
        {
            const bool vectorNetwork = kernelsFor (paths[kernel]).plateNetworkStepReadingFours != nullptr;
            names[next++] = { "plate_network_reads", ! vectorNetwork                  ? "plain"
                                                     : paths.plateNetworkReadsInFours ? "fours"
                                                                                      : "gathers" };
        }
    }
    return names;
}
} // namespace dsp::kernels
