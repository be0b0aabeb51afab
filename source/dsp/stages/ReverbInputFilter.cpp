// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ReverbInputFilter.h"

namespace dsp
{
void ReverbInputFilter::prepare (double sampleRate) noexcept
{
    for (auto& filter : highpass)
    {
        filter.prepare (sampleRate);
        filter.setCutoff (cutoffHz, damping);
    }
}

void ReverbInputFilter::process (ChainSignals& signals, int numSamples) noexcept
{
    // Sample by sample with both sides in one loop: the two filters' chains of dependent
    // operations then overlap in the CPU instead of running one after the other.
    const int numChannels = signals.numChannels;
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            signals.reverbInput[c][i] =
                highpass[(std::size_t) c].process (dryLevel * signals.dry[c][i] + tapsLevel * signals.taps[c][i]).hp;
}
} // namespace dsp
