// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The reverberator: a pre-delay and four allpass diffusers per side in front of 32 modulated delay
// lines that feed each other through a scaled Hadamard matrix. Each line is damped, passed through
// a long allpass and attenuated to decay by 60 dB in the time "Space" asks for. "Space" also sets
// the pre-delay and how long the lines are; both glide so the room changes without clicks.

#include "contract/BlockSettings.h"
#include "contract/ChainSignals.h"
#include "kernels/KernelChoice.h"
#include "primitives/ChangeDetector.h"
#include "primitives/Coefficients.h"
#include "primitives/DcBlocker.h"
#include "primitives/RingBuffer.h"
#include "primitives/SchroederAllpass.h"

#include <array>

namespace dsp
{
class PlateFDN
{
public:
    static constexpr const char* name = "PlateFDN";

    static constexpr int numLines = 32;
    static constexpr int numDiffusers = 4;

    // Line and loop allpass lengths in samples at 44100 Hz; all primes, so no two lines share
    // a period.
    static constexpr int baseLength[numLines] { 2203, 2333, 2459, 2593, 2741, 2887, 3049,  3221,  3407,  3593, 3797,
                                                4007, 4231, 4463, 4721, 4987, 5261, 5557,  5867,  6197,  6547, 6907,
                                                7297, 7699, 8123, 8581, 9067, 9587, 10103, 10667, 11261, 11897 };
    static constexpr int loopApBase[numLines] { 881,  911,  947,  977,  1013, 1051, 1087, 1129, 1171, 1213, 1259,
                                                1301, 1361, 1399, 1447, 1499, 1553, 1609, 1669, 1733, 1789, 1861,
                                                1931, 1993, 2063, 2141, 2221, 2297, 2381, 2467, 2557, 2647 };
    static constexpr float lfoRate[numLines] { 0.495f, 0.626f, 0.679f, 0.792f, 0.828f, 0.959f, 1.012f, 1.089f,
                                               1.161f, 1.256f, 1.309f, 1.422f, 1.458f, 1.571f, 1.624f, 1.719f,
                                               1.755f, 1.885f, 1.94f,  2.016f, 2.088f, 2.2f,   2.236f, 2.367f,
                                               2.421f, 2.516f, 2.569f, 2.664f, 2.718f, 2.83f,  2.885f, 2.979f };
    static constexpr float injectSign[numLines] { 1, 1,  -1, 1,  -1, 1, 1,  -1, 1,  -1, 1, 1,  -1, 1,  -1, 1,
                                                  1, -1, 1,  -1, 1,  1, -1, 1,  -1, 1,  1, -1, 1,  -1, 1,  1 };
    // Diffuser lengths in milliseconds: the four left stages, then the four right ones.
    static constexpr float allpassMs[2 * numDiffusers] { 4.77f, 3.6f, 12.73f, 9.31f, 5.11f, 3.94f, 13.36f, 8.71f };
    static constexpr float diffuserGain[numDiffusers] { 0.75f, 0.75f, 0.625f, 0.625f };

    // Sizes and zeroes every buffer for the rate. Loop gains and damping wait for the first
    // setForBlock; pre-delay and size jump to their first targets.
    void prepare (double newSampleRate);

    // Once per block with "Space" (0..1) at the block's last sample: decay time and damping for
    // the size the network has now, then the new pre-delay and size targets.
    void setForBlock (const BlockSettings& block) noexcept;

    // reverbInput plus the shimmer feedback goes through the pre-delay and the diffusers into the
    // network; writes reverb (right = left in mono). Only the first sample's feedback is known
    // yet (the one from before the run): the rest joins in addShimmerFeedback.
    void process (ChainSignals& signals, int numSamples) noexcept;

    // After the wet sum of the same run: the feedback of each sample joins the pre-delay slot of
    // the next, and the run's last one is kept for the next run. Nothing in the run has read
    // those slots as long as the run is no longer than shortestPreDelay().
    void addShimmerFeedback (ChainSignals& signals, int numSamples) noexcept;

    // The shortest pre-delay, in whole samples, any sample of this block reads at.
    int shortestPreDelay() const noexcept { return (int) std::min (preDelayTime, preDelayTarget); }

    // The network's step for an instruction-set level (by default the fastest this CPU has); every
    // level gives the same bits.
    void setSimdLevel (simd::SimdLevel level) noexcept { networkKernels = &kernels::kernelsFor (level); }

    int getLineLength (int line) const noexcept { return length[(size_t) line]; }
    int getLineBufferSize (int line) const noexcept { return network.lineMask[line] + 1; }
    int getLoopAllpassLength (int line) const noexcept { return network.allpassLength[line]; }
    float getLoopGain (int line) const noexcept { return network.gain[line]; }
    float getLfoPhase (int line) const noexcept { return lfoPhase[(size_t) line]; }
    float getDampingCoefficient() const noexcept { return network.dampingCoefficient; }
    int getDiffuserLength (int channel, int stage) const noexcept
    {
        return diffusers[(size_t) channel][(size_t) stage].getLength();
    }
    int getPreDelayBufferLength() const noexcept { return preDelay[0].getLength(); }
    float getPreDelayTime() const noexcept { return preDelayTime; }
    float getPreDelayTarget() const noexcept { return preDelayTarget; }
    float getSizeScale() const noexcept { return sizeScale; }
    float getSizeScaleTarget() const noexcept { return sizeScaleTarget; }
    float getGlideCoefficient() const noexcept { return glideCoefficient; }

private:
    using LineArray = std::array<int, numLines>;

    void prepareInputSection();
    void updateDecay (float space) noexcept;
    void updateTargets (float space) noexcept;
    void processInput (float* signal, int numChannels) noexcept;
    void advanceLfos (int numSamples) noexcept;
    void processNetwork (float* signal, int numChannels, const float* lfo) noexcept;
    float diffuse (int channel, float x) noexcept;

    double sampleRate = 44100.0;
    kernels::PlateNetworkState network;
    const kernels::Kernels* networkKernels = &kernels::chosenKernels();
    LineArray length {};
    std::array<float, numLines> lfoPhase {};
    std::array<float, numLines> lfoStep {}; // phase advance per sample
    // The sine of every line's LFO for each sample of the run, sample by sample: the LFOs do not
    // depend on the signal, so a whole run's sines are taken at once.
    std::array<float, numLines * ChainSignals::maxRunLength> lfoSine {};
    std::array<std::array<SchroederAllpass, numDiffusers>, 2> diffusers;
    std::array<DcBlocker, 2> dcBlocker;
    std::array<RingBuffer, 2> preDelay;
    int runStartIndex = 0; // the pre-delay slot of the run's first sample
    float preDelayTime = 0.0f;
    float sizeScale = 0.0f;
    float sizeScaleTarget = 1.0f;
    float preDelayTarget = 0.0f;
    float glideCoefficient = 0.01f;
    ChangeDetector decayChange;
};
} // namespace dsp
