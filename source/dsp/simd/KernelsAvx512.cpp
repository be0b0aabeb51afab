// The avx512 level, compiled with -mavx512f -mavx2 -mfma (source/dsp/CMakeLists.txt): the vector
// math and the plate's network sixteen floats at a time. The taps, grains and combs fill eight
// lanes at most and run the avx2 level's kernels.

#include "Kernels.h"
#include "SimdAvx512.h"
#include "VectorMathKernels.h"

namespace dsp::simd
{
Kernels avx512Kernels() noexcept
{
    using V = avx512::Simd;
    return { vmath::sinArray<V>,
             vmath::tanhArray<V>,
             vmath::log10Array<V>,
             plateNetworkStep<V>,
             plateLfoAdvance<V>,
             nullptr,
             nullptr,
             nullptr };
}
} // namespace dsp::simd
