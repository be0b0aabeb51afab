/*
 * Hands out the plate network's kernels for a SIMD level: AVX-512 and AVX2 each get their own
 * build, and SSE2 gets the baseline.
 */
#include "PlateNetwork.h"

namespace dsp
{
PlateNetworkKernels plateNetworkKernelsSse2() noexcept;
PlateNetworkKernels plateNetworkKernelsAvx2() noexcept;
PlateNetworkKernels plateNetworkKernelsAvx512() noexcept;

PlateNetworkKernels plateNetworkKernelsFor (vmath::SimdLevel level) noexcept
{
    switch (level)
    {
        case vmath::SimdLevel::avx512: return plateNetworkKernelsAvx512();
        case vmath::SimdLevel::avx2: return plateNetworkKernelsAvx2();
        case vmath::SimdLevel::sse2: break;
    }
    // Reached by sse2 and by any level value the switch does not name.
    return plateNetworkKernelsSse2();
}
} // namespace dsp
