// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Stereo feedback delay with eight taps per side at fractions of a beat. "Space" stretches the tap
// times, brings in the later taps and raises the feedback; tap 5 of each side feeds back, with a
// little of the other side, through a lowpass and a soft saturator.

#include "contract/BlockSettings.h"
#include "contract/ChainSignals.h"
#include "kernels/KernelChoice.h"
#include "primitives/OnePole.h"
#include "primitives/RingBuffer.h"

#include <array>

namespace dsp
{
class MultiTapSpace
{
public:
    static constexpr const char* name = "MultiTapSpace";

    static constexpr int numTaps = 8;

    static constexpr float tapBeatsL[numTaps] { 0.0625f, 0.125f, 0.1875f, 0.25f, 0.3125f, 0.4375f, 0.5625f, 0.75f };
    static constexpr float tapBeatsR[numTaps] { 0.0938f, 0.1563f, 0.2188f, 0.2813f, 0.375f, 0.5f, 0.625f, 0.875f };
    static constexpr float tapGain[numTaps] { 1.0f, 0.85f, 0.72f, 0.61f, 0.5f, 0.4f, 0.31f, 0.23f };
    static constexpr float tapPanL[numTaps] { 0.12f, 0.38f, 0.05f, 0.47f, 0.22f, 0.44f, 0.15f, 0.35f };
    static constexpr float tapPanR[numTaps] { 0.88f, 0.62f, 0.95f, 0.53f, 0.78f, 0.56f, 0.85f, 0.65f };
    static constexpr float tapCutoffHz[numTaps] { 14000.0f, 11000.0f, 8600.0f, 6800.0f, 5400.0f, 4300.0f, 3500.0f, 3000.0f };

    // Six seconds of zeroed buffer; the first sample afterwards puts every tap at its target time.
    void prepare (double newSampleRate);

    // Once per block: the host tempo as samples per beat.
    void setForBlock (const BlockSettings& block) noexcept { samplesPerBeat = block.samplesPerBeat; }

    // Delays dry into taps, with "Space" of each sample.
    void process (ChainSignals& signals, int numSamples) noexcept;

    // The taps with the level's kernel (every level gives the same bits), or a table's.
    void setSimdLevel (simd::SimdLevel level) noexcept { useKernels (kernels::kernelsFor (level)); }
    void useKernels (const kernels::Kernels& table) noexcept { processTaps = table.multiTapSpaceTaps; }

    int getBufferLength() const noexcept { return delay[0].getLength(); }
    float getTimeCoefficient() const noexcept { return timeCoefficient; }
    // Current delay of a tap in samples, -1 before the first sample after prepare.
    float getTapTime (int channel, int tap) const noexcept { return tapTime[(size_t) (channel * numTaps + tap)]; }
    const std::vector<float>& getDelayLine (int channel) const noexcept { return delay[(size_t) channel].getData(); }

private:
    using LaneValues = std::array<float, kernels::TapLanes::numLanes>;

    static constexpr LaneValues bothSides (const float (&left)[numTaps], const float (&right)[numTaps]) noexcept
    {
        LaneValues lanes {};
        for (int j = 0; j < numTaps; ++j)
        {
            lanes[(size_t) j] = left[j];
            lanes[(size_t) (j + numTaps)] = right[j];
        }
        return lanes;
    }
    static constexpr float weightOffsets[numTaps] { 0.135f * 0.0f, 0.135f * 1.0f, 0.135f * 2.0f, 0.135f * 3.0f,
                                                    0.135f * 4.0f, 0.135f * 5.0f, 0.135f * 6.0f, 0.135f * 7.0f };

    // The taps' constants lane by lane, the left side's taps first (TapLanes).
    struct Lanes
    {
        LaneValues beats = bothSides (tapBeatsL, tapBeatsR);
        LaneValues weightOffset = bothSides (weightOffsets, weightOffsets);
        LaneValues gain = bothSides (tapGain, tapGain);
        LaneValues pan = bothSides (tapPanL, tapPanR);
        LaneValues lowpassCoefficient {};
    };

    void processSample (float* signal, float space, kernels::TapLanes& taps) noexcept;

    std::array<RingBuffer, 2> delay;
    std::array<OnePole, 2> feedbackLowpass;
    Lanes lanes;
    LaneValues tapLowpassState {};
    decltype (kernels::Kernels::multiTapSpaceTaps) processTaps = kernels::chosenKernels().multiTapSpaceTaps;
    double sampleRate = 44100.0;
    float samplesPerBeat = 22050.0f;
    float timeCoefficient = 0.001f;
    LaneValues tapTime {};
};
} // namespace dsp
