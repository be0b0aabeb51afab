// SPDX-License-Identifier: AGPL-3.0-or-later
// The avx512 level, compiled with -mavx512f -mavx2 -mfma (source/dsp/CMakeLists.txt): the vector
// math and the plate's network sixteen floats at a time. The taps, grains and combs fill eight
// lanes at most and run the avx2 level's kernels.

#include "LevelKernels.h"
#include "SimdAvx512.h"

namespace dsp::simd
{
Kernels avx512Kernels() noexcept
{
    auto kernels = mathAndPlateKernels<avx512::Simd, avx512::Simd>();
    kernels.plateNetworkStepReadingFours = plateNetworkStep<avx512::Simd, true>;
    kernels.multiTapSpaceTaps = processTapLanes<avx512::Simd>;
    return kernels;
}
} // namespace dsp::simd
