// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Every vector kernel of the program for one instruction-set level, in one table. Each level's
// unit (KernelsSse2.cpp, KernelsAvx2.cpp, KernelsAvx512.cpp) is compiled for that instruction set
// and instantiates the kernels, written once over a SIMD vocabulary, with that level's; the rest
// of the program stays at the x86-64 baseline and reaches them only through this table. Every
// level gives the same bits.
//
// A level's table is constant data: the loader fills in its pointers, so reading it runs nothing
// of the level. Only calling a kernel does, and the kernel choice (KernelChoice.h) never picks a
// level the CPU lacks: on a CPU without AVX not one AVX instruction runs.

#include "MultiTapSpaceKernel.h"
#include "PlateFDNKernel.h"
#include "ResoCombKernel.h"
#include "ShimmerKernel.h"
#include "simd/SimdLevel.h"

namespace dsp::kernels
{
using simd::SimdLevel;

struct Kernels
{
    // out[i] = f (in[i]) for 0 <= i < count, the C library's bits (VectorMath.h).
    using ArrayFunction = void (*) (const float* in, float* out, int count) noexcept;
    ArrayFunction sin, tanh, log10;

    // PlateFDNKernel.h.
    void (*plateNetworkStep) (PlateNetworkState& state, const float* lfo, float inL, float inR, float* reads) noexcept;
    // The same step reading its lines' four points by loads and a transpose instead of gathers;
    // null at sse2 (one line at a time has nothing to gather).
    decltype (plateNetworkStep) plateNetworkStepReadingFours;
    void (*plateLfoAdvance) (float* phase, const float* step, float* phases, int numSamples) noexcept;

    // MultiTapSpaceKernel.h, ShimmerKernel.h, ResoCombKernel.h.
    void (*multiTapSpaceTaps) (TapLanes& taps) noexcept;
    void (*shimmerGrainReads) (const GrainReads& in, float* reads) noexcept;
    void (*resoCombLines) (CombLines& lines, const float* excitation, float* const* written, int numSamples) noexcept;
};

// The kernels of a level the CPU runs: the level's own, and the level below's where it has none
// (the grains and combs fill eight lanes at most, so AVX-512 runs their AVX2 kernels).
const Kernels& kernelsFor (SimdLevel level) noexcept;

// Each level's own kernels, null where it has none: constant tables defined in that level's unit.
extern const Kernels sse2OwnKernels;
extern const Kernels avx2OwnKernels;
extern const Kernels avx512OwnKernels;
} // namespace dsp::kernels
