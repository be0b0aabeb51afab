// The sse2 level, compiled for the x86-64 baseline: the vector math four floats at a time, the
// plate's network as its plain (width-1) instance. The taps, grains and combs run their stages'
// plain code.

#include "LevelKernels.h"
#include "SimdPlain.h"
#include "SimdSse2.h"

namespace dsp::simd
{
Kernels sse2Kernels() noexcept { return mathAndPlateKernels<sse2::Simd, plain::Simd>(); }
} // namespace dsp::simd
