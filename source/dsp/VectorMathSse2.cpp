// The sse2 level, compiled with the x86-64 baseline.

#include "SimdSse2.h"
#include "VectorMathKernels.h"

namespace dsp::vmath
{
void sinSse2 (const float* in, float* out, int count) noexcept
{
    sinArray<sse2::Simd> (in, out, count);
}
} // namespace dsp::vmath
