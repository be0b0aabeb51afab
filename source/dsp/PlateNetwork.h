#pragma once

// The 32 delay lines of the plate's feedback network as one structure of arrays: a lane per line
// for every quantity, so one step of the network runs as a handful of vector operations. The step
// exists once as plain code (PlateNetworkStep.h, the x86-64 baseline) and once with explicit
// vectors (PlateNetworkSimd.h, for AVX2 and AVX-512), picked at run time. Every level gives the
// same bits: lane by lane the same operations in the same order, never fused or reassociated.

#include "VectorMath.h"

#include <vector>

namespace dsp
{
struct PlateNetworkState
{
    static constexpr int numLines = 32;

    alignas (64) float length[numLines] {};      // nominal delay in samples, before the size scale
    alignas (64) float gain[numLines] {};        // loss per trip for the decay time
    alignas (64) float damping[numLines] {};     // one-pole lowpass state
    alignas (64) float injectLevel[numLines] {}; // how much input a line takes, with its sign
    alignas (64) int lineOffset[numLines] {};    // where a line starts in linePool
    alignas (64) int lineMask[numLines] {};      // its length (a power of two) less one
    alignas (64) int lineWrite[numLines] {};
    alignas (64) int allpassOffset[numLines] {}; // where a line's loop allpass starts in allpassPool
    alignas (64) int allpassLength[numLines] {};
    alignas (64) int allpassIndex[numLines] {};

    float dampingCoefficient = 0.5f;
    float sizeScale = 1.0f;
    float modulationDepth = 0.0f;
    float* lines = nullptr;     // linePool's memory, for the step
    float* allpasses = nullptr; // allpassPool's memory, for the step
    std::vector<float> linePool;
    std::vector<float> allpassPool;
};

// One sample of the network: reads every line at its modulated delay (lfo: the sine of each
// line's LFO) into reads, runs the loop (damping, allpass, gain), mixes the lines and writes their
// new inputs, the left input into the even lines and the right into the odd ones.
using PlateNetworkStep = void (*) (PlateNetworkState& state, const float* lfo, float inL, float inR, float* reads) noexcept;

// Every line's LFO for a run of samples: each phase steps on and wraps at 2 pi, and
// phases[k * numLines + i] gets line i's phase at sample k of the run.
using PlateLfoAdvance = void (*) (float* phase, const float* step, float* phases, int numSamples) noexcept;

struct PlateNetworkKernels
{
    PlateNetworkStep step;
    PlateLfoAdvance advanceLfos;
};

PlateNetworkKernels plateNetworkKernelsFor (vmath::SimdLevel level) noexcept;
} // namespace dsp
