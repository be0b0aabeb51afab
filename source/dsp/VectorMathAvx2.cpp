// The avx2 level, compiled with -mavx2 -mfma (see CMakeLists.txt).

#include "SimdAvx2.h"
#include "VectorMathKernels.h"

namespace dsp::vmath
{
void sinAvx2 (const float* in, float* out, int count) noexcept
{
    sinArray<avx2::Simd> (in, out, count);
}
} // namespace dsp::vmath
