// SPDX-License-Identifier: AGPL-3.0-or-later
// The plain level, for any CPU and the only one off x86-64: every kernel's width-1 instance, and
// the vector math one value at a time through the scalar versions (ScalarMath.h).

#include "Kernels.h"
#include "ScalarMath.h"
#include "simd/SimdPlain.h"

namespace dsp::kernels
{
namespace
{
template <float (*function) (float) noexcept>
void oneAtATime (const float* in, float* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = function (in[i]);
}

constexpr Kernels ownKernels() noexcept
{
    using V = simd::plain::Simd;
    Kernels kernels {};
    kernels.sin = oneAtATime<vmath::sin>;
    kernels.tanh = oneAtATime<vmath::tanh>;
    kernels.log10 = oneAtATime<vmath::log10>;
    kernels.plateNetworkStep = plateNetworkStep<V>;
    kernels.plateLfoAdvance = plateLfoAdvance<V>;
    kernels.multiTapSpaceTaps = processTapLanes<V>;
    kernels.shimmerGrainReads = readGrains<V>;
    kernels.resoCombLines = processCombLines<V>;
    kernels.tapeDelayAndBands = tapeDelayAndBands<V>;
    kernels.tapeLevelAndFilters = tapeLevelAndFilters<V>;
    return kernels;
}
} // namespace

constexpr Kernels plainOwnKernels = ownKernels();
} // namespace dsp::kernels
