// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Kernels.h"

namespace dsp::kernels
{
namespace
{
Kernels withLevelBelow (Kernels own, const Kernels& below) noexcept
{
    forEachFunction ([&own, &below] (Kernel, auto member) {
        if (own.*member == nullptr)
            own.*member = below.*member;
    });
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
