// SPDX-License-Identifier: AGPL-3.0-or-later
// The avx2 level, compiled with -mavx2 -mfma (source/dsp/CMakeLists.txt): every kernel eight
// floats at a time.

#include "LevelKernels.h"
#include "SimdAvx2.h"

namespace dsp::simd
{
Kernels avx2Kernels() noexcept
{
    using V = avx2::Simd;
    auto kernels = mathAndPlateKernels<V, V>();
    kernels.plateNetworkStepReadingFours = plateNetworkStep<V, true>;
    kernels.multiTapSpaceTaps = processTapLanes<V>;
    kernels.shimmerGrainReads = readGrains<V>;
    kernels.resoCombLines = processCombLines<V>;
    return kernels;
}
} // namespace dsp::simd
