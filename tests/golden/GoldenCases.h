// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The golden renders: a fixed matrix of sample rates, channel counts, knob settings, transports,
// automation and block patterns, each rendered through the processor exactly as a host drives
// it. The stored references pin every output bit.

#include "Parameters.h"

#include <optional>
#include <string>
#include <vector>

namespace golden
{
// A knob move applied between blocks, at the first block boundary at or after atSeconds.
struct KnobMove
{
    double atSeconds;
    vellomire::Knob knob;
    float value;
};

struct Transport
{
    bool hasPlayHead = true;
    std::optional<double> bpm;   // none: the play head reports no tempo
    double playFromSeconds = -1; // the transport starts rolling here; < 0: never
    double startPpq = 0.0;       // where the transport stands at the start
};

struct Case
{
    std::string name;
    double sampleRate;
    int channels;
    double seconds;
    float knobs[4]; // in the order of vellomire::knobs, in percent, set before prepareToPlay
    Transport transport;
    std::vector<int> blockPattern; // repeated until the render is done
    int announcedBlockSize;        // what prepareToPlay is told
    float inputGain = 1.0f;
    std::vector<KnobMove> moves {};
};

const std::vector<Case>& allCases();

// Interleaved output of one case (frame by frame, channel by channel).
std::vector<float> render (const Case& c);

// FNV-1a over the bit patterns of the samples: equal hashes mean equal bits.
unsigned long long hashOf (const std::vector<float>& samples);
} // namespace golden
