// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Every vector kernel of the program for one instruction-set level, in one table. Each level's
// unit (KernelsPlain.cpp, and on x86-64 KernelsSse2.cpp, KernelsAvx2.cpp, KernelsAvx512.cpp) is
// compiled for that instruction set and instantiates the kernels, written once over a SIMD
// vocabulary, with that level's; the rest of the program stays at the baseline and reaches them
// only through this table. Every level gives the same bits.
//
// A level's table is constant data: the loader fills in its pointers, so reading it runs nothing
// of the level. Only calling a kernel does, and the kernel choice (KernelChoice.h) never picks a
// level the CPU lacks: on a CPU without AVX not one AVX instruction runs.

#include "MultiTapSpaceKernel.h"
#include "PlateFDNKernel.h"
#include "ResoCombKernel.h"
#include "ShimmerKernel.h"
#include "TapeWashKernel.h"
#include "simd/SimdLevel.h"

#include <array>
#include <cstddef>

namespace dsp::kernels
{
using simd::SimdLevel;

// The kernels, each run at a level of its own (KernelChoice.h); a kernel may be several functions
// that go together (the vector math's three, the network's step and LFOs).
enum class Kernel
{
    vectorMath,
    plateNetwork,
    multiTapSpaceTaps,
    shimmerGrainReads,
    resoCombLines,
    tape
};

inline constexpr std::array<Kernel, 6> allKernels { Kernel::vectorMath,        Kernel::plateNetwork,  Kernel::multiTapSpaceTaps,
                                                    Kernel::shimmerGrainReads, Kernel::resoCombLines, Kernel::tape };
inline constexpr std::size_t numKernels = allKernels.size();

struct KernelDescription
{
    const char* name; // in the kernel-path reports and the benchmark's JSON
};

constexpr KernelDescription descriptionOf (Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Kernel::vectorMath: return { "vector_math" };
        case Kernel::plateNetwork: return { "plate_network" };
        case Kernel::multiTapSpaceTaps: return { "multi_tap_space_taps" };
        case Kernel::shimmerGrainReads: return { "shimmer_grain_reads" };
        case Kernel::resoCombLines: return { "reso_comb_lines" };
        case Kernel::tape: break;
    }
    return { "tape_sides" };
}

struct Kernels
{
    // out[i] = f (in[i]) for 0 <= i < count, the C library's bits (VectorMath.h).
    using ArrayFunction = void (*) (const float* in, float* out, int count) noexcept;
    ArrayFunction sin, tanh, log10;

    // PlateFDNKernel.h.
    void (*plateNetworkStep) (PlateNetworkState& state, const float* lfo, float inL, float inR, float* reads) noexcept;
    // The same step reading its lines' four points by loads and a transpose instead of gathers;
    // null at plain (one line at a time has nothing to gather).
    decltype (plateNetworkStep) plateNetworkStepReadingFours;
    void (*plateLfoAdvance) (float* phase, const float* step, float* phases, int numSamples) noexcept;

    // MultiTapSpaceKernel.h, ShimmerKernel.h, ResoCombKernel.h.
    void (*multiTapSpaceTaps) (TapLanes& taps) noexcept;
    void (*shimmerGrainReads) (const GrainReads& in, float* reads) noexcept;
    void (*resoCombLines) (CombLines& lines, const float* excitation, float* const* written, int numSamples) noexcept;

    // TapeWashKernel.h: the tape's two passes, before and after its saturators.
    void (*tapeDelayAndBands) (TapeSides& sides, int numSamples) noexcept;
    decltype (tapeDelayAndBands) tapeLevelAndFilters;
};

// Calls visit (kernel, member) for every function of the table, with the kernel it belongs to.
template <typename Visit>
constexpr void forEachFunction (Visit&& visit)
{
    visit (Kernel::vectorMath, &Kernels::sin);
    visit (Kernel::vectorMath, &Kernels::tanh);
    visit (Kernel::vectorMath, &Kernels::log10);
    visit (Kernel::plateNetwork, &Kernels::plateNetworkStep);
    visit (Kernel::plateNetwork, &Kernels::plateNetworkStepReadingFours);
    visit (Kernel::plateNetwork, &Kernels::plateLfoAdvance);
    visit (Kernel::multiTapSpaceTaps, &Kernels::multiTapSpaceTaps);
    visit (Kernel::shimmerGrainReads, &Kernels::shimmerGrainReads);
    visit (Kernel::resoCombLines, &Kernels::resoCombLines);
    visit (Kernel::tape, &Kernels::tapeDelayAndBands);
    visit (Kernel::tape, &Kernels::tapeLevelAndFilters);
}

// The kernels of a level the CPU runs: the level's own, and the level below's where it has none
// (the grains and combs fill eight lanes at most, so AVX-512 runs their AVX2 kernels; the tape's
// two sides fill four, so every vector level runs its SSE2 kernel). A level this program is not
// built with gives the plain table.
const Kernels& kernelsFor (SimdLevel level) noexcept;

// Each level's own kernels, null where it has none: constant tables defined in that level's unit.
extern const Kernels plainOwnKernels;
#if defined(__x86_64__)
extern const Kernels sse2OwnKernels;
extern const Kernels avx2OwnKernels;
extern const Kernels avx512OwnKernels;
#endif
} // namespace dsp::kernels
