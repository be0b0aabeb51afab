// SPDX-License-Identifier: AGPL-3.0-or-later
// The avx2 level, compiled with -mavx2 -mfma (source/dsp/CMakeLists.txt): every kernel eight
// floats at a time. Its table is constant data (Kernels.h): nothing here runs before the CPU check.

#include "LevelKernels.h"
#include "simd/SimdAvx2.h"

namespace dsp::kernels
{
namespace
{
constexpr Kernels ownKernels() noexcept
{
    using V = simd::avx2::Simd;
    auto kernels = mathAndPlateKernels<V, V>();
    kernels.plateNetworkStepReadingFours = plateNetworkStep<V, true>;
    kernels.multiTapSpaceTaps = processTapLanes<V>;
    kernels.shimmerGrainReads = readGrains<V>;
    kernels.resoCombLines = processCombLines<V>;
    return kernels;
}
} // namespace

constexpr Kernels avx2OwnKernels = ownKernels();
} // namespace dsp::kernels
