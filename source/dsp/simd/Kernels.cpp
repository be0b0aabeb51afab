// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Kernels.h"

namespace dsp::simd
{
namespace
{
SimdLevel detectFastestLevel() noexcept
{
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    if (avx2 && __builtin_cpu_supports ("avx512f"))
        return SimdLevel::avx512;
    return avx2 ? SimdLevel::avx2 : SimdLevel::sse2;
}

// Set while the library loads. A caller that runs even earlier (another unit's static
// initialiser) still finds sse2 here, the zero value, which every x86-64 CPU runs.
const SimdLevel fastestLevel = detectFastestLevel();

template <typename Function>
void takeIfMissing (Function& own, Function below) noexcept
{
    if (own == nullptr)
        own = below;
}

Kernels withLevelBelow (Kernels own, const Kernels& below) noexcept
{
    takeIfMissing (own.sin, below.sin);
    takeIfMissing (own.tanh, below.tanh);
    takeIfMissing (own.log10, below.log10);
    takeIfMissing (own.plateNetworkStep, below.plateNetworkStep);
    takeIfMissing (own.plateNetworkStepReadingFours, below.plateNetworkStepReadingFours);
    takeIfMissing (own.plateLfoAdvance, below.plateLfoAdvance);
    takeIfMissing (own.multiTapSpaceTaps, below.multiTapSpaceTaps);
    takeIfMissing (own.shimmerGrainReads, below.shimmerGrainReads);
    takeIfMissing (own.resoCombLines, below.resoCombLines);
    return own;
}

struct KernelTables
{
    Kernels sse2 = sse2OwnKernels;
    Kernels avx2 = withLevelBelow (avx2OwnKernels, sse2);
    Kernels avx512 = withLevelBelow (avx512OwnKernels, avx2);
};
} // namespace

SimdLevel fastestSimdLevel() noexcept { return fastestLevel; }

bool isSupported (SimdLevel level) noexcept { return (int) level <= (int) fastestLevel; }

const char* nameOf (SimdLevel level) noexcept
{
    switch (level)
    {
        case SimdLevel::avx512: return "avx512";
        case SimdLevel::avx2: return "avx2";
        case SimdLevel::sse2: break;
    }
    return "sse2";
}

const Kernels& kernelsFor (SimdLevel level) noexcept
{
    // Merged on the first call (a stage's construction, never the audio thread's first block): only
    // pointers are copied, so this is safe for levels the CPU lacks.
    static const KernelTables tables;
    switch (level)
    {
        case SimdLevel::avx512: return tables.avx512;
        case SimdLevel::avx2: return tables.avx2;
        case SimdLevel::sse2: break;
    }
    return tables.sse2;
}
} // namespace dsp::simd
