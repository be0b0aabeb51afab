// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The signal that enters the reverb: dry input and multi-tap output mixed, cleared of rumble and DC
// by a 120 Hz Butterworth highpass. The shimmer returning from the pitch shifter joins after the
// filter (at the pre-delay), so its low octaves are not thinned a second time.

#include "contract/ChainSignals.h"
#include "primitives/Svf.h"

#include <array>
#include <cstddef>

namespace dsp
{
class ReverbInputFilter
{
public:
    static constexpr const char* name = "ReverbInputFilter";

    static constexpr float cutoffHz = 120.0f;
    static constexpr float damping = 1.4144272f; // 1 / Q, a Q of about 0.707: no resonant bump
    static constexpr float dryLevel = 0.55f;
    static constexpr float tapsLevel = 0.85f;

    void prepare (double sampleRate) noexcept;

    // reverbInput = highpass (dryLevel * dry + tapsLevel * taps), per processed channel.
    void process (ChainSignals& signals, int numSamples) noexcept;

    const Svf& getHighpass (int channel) const noexcept { return highpass[(std::size_t) channel]; }

private:
    std::array<Svf, 2> highpass;
};
} // namespace dsp
