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
    for (int c = 0; c < signals.numChannels; ++c)
    {
        auto& filter = highpass[(std::size_t) c];
        for (int i = 0; i < numSamples; ++i)
            signals.reverbInput[c][i] = filter.process (dryLevel * signals.dry[c][i] + tapsLevel * signals.taps[c][i]).hp;
    }
}
} // namespace dsp
