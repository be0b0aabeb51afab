// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Times every stage of the signal chain on its own and gives its cost in nanoseconds per sample
// frame (one sample per channel).
//
// The input runs through the plug-in's own signal chain, block by block as the block driver calls
// it, with the knob values and transport of the case; the chain reports the end of every stage's
// share of each run of samples, and the time stamp counter between two reports is that stage's.
// The cost of taking the time stamps is measured and taken off.

#include "dsp/contract/Knobs.h"

#include <string>
#include <vector>

namespace bench
{
struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (size_t length) : left (length), right (length) {}
    size_t size() const { return left.size(); }
};

// Half-second phrases: a burst of noise that decays over 300 ms, then near silence.
Stereo makeMusicLikeInput (double sampleRate, double seconds);

struct StageSettings
{
    double sampleRate = 48000.0;
    int numChannels = 2; // 1: every stage runs its left half only, as in a mono host
    int blockSize = 512;
    // The knobs as the chain sees them, 0..1.
    dsp::KnobArray<float> knobs { { 0.65f, 0.35f, 0.25f, 0.55f } };
    float samplesPerBeat = 24000.0f;
    bool playing = false; // the position then advances from 0 with the samples
    int repeats = 5;
};

struct StageCost
{
    std::string name;
    double nsPerFrame;
};

// The best of settings.repeats runs over the whole input for each stage, in chain order: the best
// run is the one least disturbed by the rest of the machine.
std::vector<StageCost> timeStages (const Stereo& input, const StageSettings& settings);
} // namespace bench
