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
    auto filter = [&] (int c, int i) {
        signals.reverbInput[c][i] =
            highpass[(std::size_t) c].process (dryLevel * signals.dry[c][i] + tapsLevel * signals.taps[c][i]).hp;
    };
    if (signals.numChannels == 1)
    {
        for (int i = 0; i < numSamples; ++i)
            filter (0, i);
        return;
    }
    // Sample by sample with both sides in one loop: the two filters' chains of dependent
    // operations then overlap in the CPU instead of running one after the other.
    for (int i = 0; i < numSamples; ++i)
    {
        filter (0, i);
        filter (1, i);
    }
}
} // namespace dsp
