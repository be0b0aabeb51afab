// SPDX-License-Identifier: AGPL-3.0-or-later
// The avx512 level, compiled with -mavx512f -mavx2 -mfma (source/dsp/CMakeLists.txt): the vector
// math, the plate's network and both sides' sixteen taps sixteen floats at a time. The grains and
// combs fill eight lanes at most and run the avx2 level's kernels. Its table is constant data (Kernels.h): nothing
// here runs before the CPU check.

#include "LevelKernels.h"
#include "simd/SimdAvx512.h"

namespace dsp::kernels
{
namespace
{
constexpr Kernels ownKernels() noexcept
{
    auto kernels = mathAndPlateKernels<simd::avx512::Simd, simd::avx512::Simd>();
    kernels.plateNetworkStepReadingFours = plateNetworkStep<simd::avx512::Simd, true>;
    kernels.multiTapSpaceTaps = processTapLanes<simd::avx512::Simd>;
    return kernels;
}
} // namespace

constexpr Kernels avx512OwnKernels = ownKernels();
} // namespace dsp::kernels
