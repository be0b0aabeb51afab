// SPDX-License-Identifier: AGPL-3.0-or-later
#include "WetSum.h"

namespace dsp
{
// Mixes, per sample and processed channel, the reverb, taps, grains and combs into wet, and writes
// the shimmer feedback from the grains alone, without bloom.
void WetSum::process (ChainSignals& signals, int numSamples) const noexcept
{
    const float* shimmerKnob = signals.knobs[Knob::shimmer];
    const float* spaceKnob = signals.knobs[Knob::space];
    for (int i = 0; i < numSamples; ++i)
    {
        const float s = shimmerKnob[i];
        const float space = spaceKnob[i];
        for (int c = 0; c < signals.numChannels; ++c)
        {
            const float grains = signals.grains[c][i];
            signals.feedback[c][i] = s * grains * feedbackLevel;
            const float bus = signals.bloom[i]
                              * (grains * (1.0f - grainDuckByShimmer * s) * grainLevel + signals.combs[c][i] * combLevel * s);
            // The bus is scaled by s once more, so combs grow with s squared and grains with s *
            // (1 - grainDuckByShimmer * s); at Shimmer 0 wet is only reverb and taps.
            signals.wet[c][i] = signals.reverb[c][i] * (reverbLevel + space)
                                + signals.taps[c][i] * (tapsLevelAtNoSpace + (tapsLevelAtFullSpace - tapsLevelAtNoSpace) * space)
                                + bus * s;
        }
    }
}
} // namespace dsp
