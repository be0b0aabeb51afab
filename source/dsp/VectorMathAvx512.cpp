// The avx512 level, compiled with -mavx512f -mavx2 -mfma (see CMakeLists.txt).

#include "SimdAvx512.h"
#include "VectorMathKernels.h"

namespace dsp::vmath
{
using avx512::Simd;

// Each of the three functions runs its kernel over count floats from in to out, and the templates
// are instantiated here so the AVX-512 instructions stay in this unit alone.
void sinAvx512 (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (Simd::Floats x) { return sinKernel<Simd> (x); });
}

void tanhAvx512 (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (Simd::Floats x) { return tanhKernel<Simd> (x); });
}

void log10Avx512 (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (Simd::Floats x) { return log10Kernel<Simd> (x); });
}
} // namespace dsp::vmath
