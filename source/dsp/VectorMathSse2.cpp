// The sse2 level, compiled with the x86-64 baseline.

#include "SimdSse2.h"
#include "VectorMathKernels.h"

namespace dsp::vmath
{
using sse2::Simd;

// SSE2 instance of the sine: applyToArray hands sinKernel the input as Simd::Floats vectors and
// writes each result to out, count floats in all.
void sinSse2 (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (Simd::Floats x) { return sinKernel<Simd> (x); });
}

// Same shape as sinSse2; only the kernel given to applyToArray differs, here and in log10Sse2.
void tanhSse2 (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (Simd::Floats x) { return tanhKernel<Simd> (x); });
}

void log10Sse2 (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (Simd::Floats x) { return log10Kernel<Simd> (x); });
}
} // namespace dsp::vmath
