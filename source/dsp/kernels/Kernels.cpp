// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Kernels.h"

namespace dsp::kernels
{
namespace
{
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
} // namespace dsp::kernels
