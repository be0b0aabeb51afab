// SPDX-License-Identifier: AGPL-3.0-or-later
// The sse2 level, compiled for the x86-64 baseline: the vector math and the comb lines four floats
// at a time; the plate's network, the taps and the grains take the plain level's width-1 instances.

#include "LevelKernels.h"
#include "simd/SimdSse2.h"

namespace dsp::kernels
{
namespace
{
constexpr Kernels ownKernels() noexcept
{
    auto kernels = vectorMathKernels<simd::sse2::Simd>();
    kernels.resoCombLines = processCombLines<simd::sse2::Simd>;
    return kernels;
}
} // namespace

constexpr Kernels sse2OwnKernels = ownKernels();
} // namespace dsp::kernels
