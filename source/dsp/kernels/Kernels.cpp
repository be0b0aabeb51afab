// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Kernels.h"

namespace dsp::kernels
{
namespace
{
#if defined(__x86_64__)
Kernels withLevelBelow (Kernels own, const Kernels& below) noexcept
{
    forEachFunction ([&own, &below] (Kernel, auto member) {
        if (own.*member == nullptr)
            own.*member = below.*member;
    });
    return own;
}
#endif

struct KernelTables
{
    Kernels plain = plainOwnKernels;
#if defined(__x86_64__)
    Kernels sse2 = withLevelBelow (sse2OwnKernels, plain);
    Kernels avx2 = withLevelBelow (avx2OwnKernels, sse2);
    Kernels avx512 = withLevelBelow (avx512OwnKernels, avx2);
#endif
};
} // namespace

const Kernels& kernelsFor ([[maybe_unused]] SimdLevel level) noexcept
{
    // Merged on the first call (a stage's construction, never the audio thread's first block): only
    // pointers are copied, so this is safe for levels the CPU lacks.
    static const KernelTables tables;
#if defined(__x86_64__)
    switch (level)
    {
        case SimdLevel::avx512: return tables.avx512;
        case SimdLevel::avx2: return tables.avx2;
        case SimdLevel::sse2: return tables.sse2;
        case SimdLevel::plain: break;
    }
#endif
    return tables.plain;
}
} // namespace dsp::kernels
