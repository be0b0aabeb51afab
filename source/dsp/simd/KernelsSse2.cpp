// The sse2 level, compiled for the x86-64 baseline: the vector math four floats at a time, the
// plate's network as its plain (width-1) instance. The taps, grains and combs run their stages'
// plain code.

#include "Kernels.h"
#include "SimdPlain.h"
#include "SimdSse2.h"
#include "VectorMathKernels.h"

namespace dsp::simd
{
Kernels sse2Kernels() noexcept
{
    using V = sse2::Simd;
    return { vmath::sinArray<V>,
             vmath::tanhArray<V>,
             vmath::log10Array<V>,
             plateNetworkStep<plain::Simd>,
             plateLfoAdvance<plain::Simd>,
             nullptr,
             nullptr,
             nullptr };
}
} // namespace dsp::simd
