// The avx2 level, compiled with -mavx2 -mfma (source/dsp/CMakeLists.txt): every kernel eight
// floats at a time.

#include "Kernels.h"
#include "SimdAvx2.h"
#include "VectorMathKernels.h"

namespace dsp::simd
{
Kernels avx2Kernels() noexcept
{
    using V = avx2::Simd;
    return { vmath::sinArray<V>, vmath::tanhArray<V>, vmath::log10Array<V>, plateNetworkStep<V>,
             plateLfoAdvance<V>, processTapLanes<V>,  readGrains<V>,        processCombLines<V> };
}
} // namespace dsp::simd
