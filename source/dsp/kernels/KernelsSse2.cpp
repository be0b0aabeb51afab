// SPDX-License-Identifier: AGPL-3.0-or-later
// The sse2 level, compiled for the x86-64 baseline: every kernel in SSE2 lanes (the vector math,
// the plate's network, the taps, a side's four grains and the comb lines four floats at a time, the
// tape's two sides in one vector, a kernel the wider levels run too).

#include "LevelKernels.h"
#include "simd/SimdSse2.h"

namespace dsp::kernels
{
namespace
{
constexpr Kernels ownKernels() noexcept
{
    using V = simd::sse2::Simd;
    auto kernels = mathAndPlateKernels<V, V>();
    kernels.plateNetworkStepReadingFours = plateNetworkStep<V, true>;
    kernels.multiTapSpaceTaps = processTapLanes<V>;
    kernels.shimmerGrainReads = readGrains<V>;
    kernels.resoCombLines = processCombLines<V>;
    kernels.tapeDelayAndBands = tapeDelayAndBands<V>;
    kernels.tapeLevelAndFilters = tapeLevelAndFilters<V>;
    return kernels;
}
} // namespace

constexpr Kernels sse2OwnKernels = ownKernels();
} // namespace dsp::kernels
