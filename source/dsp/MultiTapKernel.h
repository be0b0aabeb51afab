#pragma once

// The eight taps of one side of the multi-tap delay for one sample, as data: the glide of each
// tap's time, its weight, its cubic read and its lowpass. The plain loop (MultiTapSpace.cpp) and
// the AVX2 one (MultiTapSpaceAvx2.cpp) compute the same bits, lane by lane the same operations in
// the same order.

namespace dsp
{
struct TapLanes
{
    static constexpr int numTaps = 8;

    // In: the side's delay line and the knob and tempo values of this sample.
    const float* buffer;
    int length;
    int writeIndex;
    const float* beats;
    const float* lowpassCoefficient;
    const float* gain;
    float timeScale, density, samplesPerBeat, timeCoefficient;

    // In and out: the taps' state.
    float* time;
    float* lowpassState;

    // Out: each tap's read before and after its lowpass, gain and weight, and whether it sounds.
    alignas (32) float read[numTaps];
    alignas (32) float level[numTaps];
    alignas (32) int active[numTaps];
};

constexpr float shortestTapDelay = 8.0f;

// The AVX2 version; false when a read would need more than one wrap of the buffer (never in
// practice), and then nothing has changed and the plain loop must run.
bool processTapLanesAvx2 (TapLanes& taps) noexcept;
} // namespace dsp
