// SPDX-License-Identifier: AGPL-3.0-or-later
#include "VectorMath.h"

#include "KernelChoice.h"
#include "Kernels.h"

namespace dsp::vmath
{
// Forwards to the kernel table chosen for this CPU; each pair of overloads in this file differs
// only in whether the table comes from chosenKernels or from kernelsFor with the caller's level.
void sin (const float* in, float* out, int count) noexcept { kernels::chosenKernels().sin (in, out, count); }

// No check is made on level here; it goes straight to kernelsFor.
void sin (const float* in, float* out, int count, simd::SimdLevel level) noexcept
{
    kernels::kernelsFor (level).sin (in, out, count);
}

void tanh (const float* in, float* out, int count) noexcept { kernels::chosenKernels().tanh (in, out, count); }

void tanh (const float* in, float* out, int count, simd::SimdLevel level) noexcept
{
    kernels::kernelsFor (level).tanh (in, out, count);
}

void log10 (const float* in, float* out, int count) noexcept { kernels::chosenKernels().log10 (in, out, count); }

void log10 (const float* in, float* out, int count, simd::SimdLevel level) noexcept
{
    kernels::kernelsFor (level).log10 (in, out, count);
}
} // namespace dsp::vmath
