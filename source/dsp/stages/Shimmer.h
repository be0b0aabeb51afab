// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The shimmer: four overlapping grains read the reverb output faster than real time (a fifth, an
// octave or an octave and a fifth up), and their sum goes back into the reverb input, so every
// pass through the plate comes back higher.

#include <juce_core/juce_core.h>

#include <array>

#include "contract/BlockSettings.h"
#include "contract/ChainSignals.h"
#include "kernels/KernelChoice.h"
#include "primitives/DcBlocker.h"
#include "primitives/OnePole.h"
#include "primitives/RingBuffer.h"

namespace dsp
{
class Shimmer
{
public:
    static constexpr const char* name = "Shimmer";

    static constexpr int numGrains = 4;
    static constexpr float stepBeats[7] { 0.5f, 0.375f, 0.25f, 0.1875f, 0.125f, 0.08333f, 0.0625f };

    void prepare (double newSampleRate);

    // Once per block with "Grain" at the block's last sample and the host tempo of the block.
    void setForBlock (const BlockSettings& block) noexcept;

    // The reverb output goes in before the grains read; writes grains (right = left in mono).
    void process (ChainSignals& signals, int numSamples) noexcept;

    // Back to the random sequence's first draw, as a new instance has it. prepare leaves the
    // sequence running on; only an offline render restarts it (SignalChain::restartRandomSequences).
    void restartRandomSequence() noexcept { random.setSeed (randomSeed); }

    // The grains' reads with the level's kernel (every level gives the same bits), or a table's.
    void setSimdLevel (simd::SimdLevel level) noexcept { useKernels (kernels::kernelsFor (level)); }
    void useKernels (const kernels::Kernels& table) noexcept { readGrains = table.shimmerGrainReads; }

    int getGrainLength() const noexcept { return grainLength; }
    int getBufferSize() const noexcept { return input[0].getLength(); }
    float getRatio (int grain) const noexcept { return ratio[grain]; }
    float getOffset (int grain) const noexcept { return offset[grain]; }
    float getOddGrainGain() const noexcept { return oddGrainGain; }
    float getNormalisation() const noexcept { return normalisation; }

private:
    void advanceGrains (int numSamples) noexcept;
    float windowsAndDelays (int numSamples) noexcept;
    void restartGrain (int j) noexcept;
    float processLane (float sum, OnePole& lowpass, DcBlocker& dc) const noexcept;

    std::array<RingBuffer, 2> input;
    OnePole lowpassL, lowpassR;
    DcBlocker dcL, dcR;
    static constexpr juce::int64 randomSeed = 4711;
    juce::Random random { randomSeed };
    double sampleRate = 44100.0;
    int grainLength = 2048;
    float phase[numGrains] { 1.0f, 0.75f, 0.5f, 0.25f };
    float ratio[numGrains] { 2.0f, 2.0f, 2.0f, 2.0f };
    float offset[numGrains] {};
    // Each grain's phase, read offset and window sine for every sample of the run: the grains'
    // timing does not depend on the signal, so a whole run's is worked out (and its sines taken)
    // at once.
    std::array<float, numGrains * ChainSignals::maxRunLength> runPhase {}, runOffset {}, runSine {};
    // From those, each grain's gain and delay, and then its read on either side, per sample.
    std::array<float, numGrains * ChainSignals::maxRunLength> runAmplitude {}, runDelay {};
    std::array<float, kernels::GrainReads::numLanes * ChainSignals::maxRunLength> runReads {};
    float grainAmount = 0.0f;
    float oddGrainGain = 1.0f;
    float normalisation = 0.5f;
    decltype (kernels::Kernels::shimmerGrainReads) readGrains = kernels::chosenKernels().shimmerGrainReads;
};
} // namespace dsp
