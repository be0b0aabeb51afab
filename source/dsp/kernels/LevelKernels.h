// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// For the level units only (KernelsSse2.cpp and so on), which instantiate it with their vocabularies.

#include "Kernels.h"
#include "VectorMathKernels.h"

namespace dsp::kernels
{
// The kernels every vector level has, for a level's unit to start its table with: the vector math
// over the vocabulary Math. Constant-evaluated, so a level's table needs no code to fill it.
template <typename Math>
constexpr Kernels vectorMathKernels() noexcept
{
    Kernels kernels {};
    kernels.sin = vmath::sinArray<Math>;
    kernels.tanh = vmath::tanhArray<Math>;
    kernels.log10 = vmath::log10Array<Math>;
    return kernels;
}

// And the plate's network over the vocabulary Plate, for the levels that run it wider than plain.
template <typename Math, typename Plate>
constexpr Kernels mathAndPlateKernels() noexcept
{
    auto kernels = vectorMathKernels<Math>();
    kernels.plateNetworkStep = plateNetworkStep<Plate>;
    kernels.plateLfoAdvance = plateLfoAdvance<Plate>;
    return kernels;
}
} // namespace dsp::kernels
