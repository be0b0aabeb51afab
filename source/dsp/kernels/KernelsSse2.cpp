// SPDX-License-Identifier: AGPL-3.0-or-later
// The sse2 level, compiled for the x86-64 baseline: the vector math and the comb lines four floats
// at a time; the plate's network, the taps and the grains as their plain (width-1) instances.

#include "LevelKernels.h"
#include "simd/SimdPlain.h"
#include "simd/SimdSse2.h"

namespace dsp::kernels
{
namespace
{
constexpr Kernels ownKernels() noexcept
{
    auto kernels = mathAndPlateKernels<simd::sse2::Simd, simd::plain::Simd>();
    kernels.multiTapSpaceTaps = processTapLanes<simd::plain::Simd>;
    kernels.shimmerGrainReads = readGrains<simd::plain::Simd>;
    kernels.resoCombLines = processCombLines<simd::sse2::Simd>;
    return kernels;
}
} // namespace

constexpr Kernels sse2OwnKernels = ownKernels();
} // namespace dsp::kernels
