// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What the stages of the chain hand each other, for a run of consecutive samples: every stage
// reads the slots of the stages before it and writes its own, sample by sample. One slot per
// processed channel; in mono only the left ones carry signal, unless a stage says otherwise.

#include "Knobs.h"

namespace dsp
{
struct ChainSignals
{
    static constexpr int maxRunLength = 128;
    using Lane = float[maxRunLength];

    int numChannels = 2;
    int blockOffset = 0; // where the run starts within the host block (the tempo gate counts from there)

    // This run's smoothed knob values, one per sample.
    KnobArray<const float*> knobs {};

    Lane dry[2] {};         // the host input, made safe; untouched to the end
    Lane taps[2] {};        // the multi-tap delay's output (the delay reads dry)
    Lane reverbInput[2] {}; // dry and taps mixed and highpassed, before the shimmer joins
    Lane reverb[2] {};      // the network's output (right = left in mono)
    Lane grains[2] {};      // the pitch-shifted grains (right = left in mono)
    Lane combs[2] {};       // the resonant combs
    Lane bloom {};          // the shimmer's swell and tempo gate, as a gain
    Lane wet[2] {};         // the wet sum that enters the tape
    Lane feedback[2] {};    // the shimmer on its way back into the reverb (see below)
    Lane tape[2] {};        // the tape wash
    Lane output[2] {};      // what goes back to the host
    Lane inputLevel {};     // magnitude of the mean input
    Lane duckingGain {};    // how far loud input pushes the wet signal back

    // The shimmer feedback of the sample before the run: the wet sum writes feedback at one sample
    // and it enters the pre-delay at the next, the only value that crosses samples (and runs).
    float shimmerFeedback[2] {};
};
} // namespace dsp
