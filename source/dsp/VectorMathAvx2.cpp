// The avx2 level, compiled with -mavx2 -mfma (see CMakeLists.txt).

#include "SimdAvx2.h"
#include "VectorMathKernels.h"

namespace dsp::vmath
{
using avx2::Simd;

// Each of the three functions runs its level's kernel over count floats from in to out, and the
// templates are instantiated here so the AVX2 and FMA instructions stay in this unit.
void sinAvx2 (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (Simd::Floats x) { return sinKernel<Simd> (x); });
}

void tanhAvx2 (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (Simd::Floats x) { return tanhKernel<Simd> (x); });
}

void log10Avx2 (const float* in, float* out, int count) noexcept
{
    applyToArray<Simd> (in, out, count, [] (Simd::Floats x) { return log10Kernel<Simd> (x); });
}
} // namespace dsp::vmath
