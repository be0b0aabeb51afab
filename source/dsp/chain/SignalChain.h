#pragma once

// The whole effect, in order: input capture and ducking level, multi-tap delay, reverb input
// filter, pre-delay, diffusion and network, shimmer grains, resonant combs, bloom, wet sum, tape
// wash and output stage. Every stage finishes a sample before the next one starts it; the shimmer
// feedback from the wet sum enters the pre-delay at the next sample, the one loop across stages.

#include "chain/ChainSignals.h"
#include "stages/LevelFollower.h"
#include "stages/MultiTapSpace.h"
#include "stages/OutputStage.h"
#include "stages/PlateFDN.h"
#include "stages/ResoComb.h"
#include "stages/ReverbInputFilter.h"
#include "stages/Shimmer.h"
#include "stages/ShimmerBloom.h"
#include "stages/TapeWash.h"
#include "stages/WetSum.h"

namespace dsp
{
class SignalChain
{
public:
    // What the block driver knows once per block: the four knobs at the block's last sample (0..1)
    // and the host's transport.
    struct BlockSettings
    {
        float space, shimmer, grain, wash;
        float samplesPerBeat;
        double ppqPosition;
        bool isPlaying;
    };

    // The smoothed knob values of every sample of the block.
    struct KnobStreams
    {
        const float* space;
        const float* shimmer;
        const float* wash;
    };

    enum class Stage
    {
        input,
        multiTap,
        reverbInput,
        plate,
        grains,
        combs,
        bloom,
        wetSum,
        tape,
        output
    };
    static constexpr int numStages = 10;

    // Something that wants to know how long each stage takes (the benchmark): called after each
    // stage's share of a run of samples.
    struct StageObserver
    {
        virtual ~StageObserver() = default;
        virtual void stageDone (Stage stage) noexcept = 0;
    };

    // Sizes and clears every stage for the rate; allocates. maximumBlockSize is what the host
    // announced; longer blocks still work.
    void prepare (double sampleRate, int maximumBlockSize);

    // Once per block, before process.
    void setForBlock (const BlockSettings& settings) noexcept;

    // Processes numSamples samples of numChannels (1 or 2) host channels in place.
    void process (float* const* channels, int numChannels, int numSamples, const KnobStreams& knobs,
                  StageObserver* observer = nullptr) noexcept;

    // The longest run of samples the stages take at a time (1: each stage one sample at a time,
    // the plain way; tests compare the two). Clamped to 1..ChainSignals::maxRunLength.
    void setLongestRun (int samples) noexcept { longestRun = std::clamp (samples, 1, ChainSignals::maxRunLength); }

    // The instruction-set level of the vectorised stages (by default the fastest this CPU has);
    // every level gives the same bits.
    void setSimdLevel (simd::SimdLevel level) noexcept
    {
        plate.setSimdLevel (level);
        multiTap.setSimdLevel (level);
        shimmer.setSimdLevel (level);
        resoComb.setSimdLevel (level);
    }

    const PlateFDN& getPlate() const noexcept { return plate; }

private:
    void processRun (float* const* channels, int start, int numSamples, const KnobStreams& knobs,
                     StageObserver* observer) noexcept;

    LevelFollower levelFollower;
    MultiTapSpace multiTap;
    ReverbInputFilter reverbInputFilter;
    PlateFDN plate;
    Shimmer shimmer;
    ResoComb resoComb;
    ShimmerBloom bloom;
    WetSum wetSum;
    TapeWash tapeWash;
    OutputStage outputStage;
    ChainSignals signals;
    int longestRun = ChainSignals::maxRunLength;
};
} // namespace dsp
