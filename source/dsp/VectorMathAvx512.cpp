// The avx512 level, compiled with -mavx512f -mavx2 -mfma (see CMakeLists.txt).

#include "SimdAvx512.h"
#include "VectorMathKernels.h"

namespace dsp::vmath
{
void sinAvx512 (const float* in, float* out, int count) noexcept
{
    sinArray<avx512::Simd> (in, out, count);
}
} // namespace dsp::vmath
