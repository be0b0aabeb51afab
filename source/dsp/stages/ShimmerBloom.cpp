// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ShimmerBloom.h"

#include "kernels/VectorMath.h"
#include "primitives/Coefficients.h"

namespace dsp
{
namespace
{
constexpr float restingBloom = 0.65f;    // the shimmer's level while the input keeps coming
constexpr float fullBloomLeadDb = 16.0f; // slow envelope this far above the fast one: full swell
constexpr float gateAttack = 0.1f;       // share of a gate step spent rising
constexpr float gateDecay = 4.5f;        // how fast the rest of the step falls away
} // namespace

void ShimmerBloom::prepare (double sampleRate) noexcept
{
    holdLength = (int) (0.025 * sampleRate);
    holdCounter = 0;
    fastEnvelope = slowEnvelope = 0.0f;
    fastRelease = decayFactor (sampleRate, 0.08f);
    slowRelease = decayFactor (sampleRate, 0.4f);
    bloomSmoothing = glideCoefficient (sampleRate, 0.015f);
    bloomGain = 1.0f;
}

void ShimmerBloom::setForBlock (const BlockSettings& block) noexcept
{
    const float x = std::clamp (block.knobs[Knob::grain], 0.0f, 1.0f);
    gateDepth = 0.6f * x + 0.25f;
    gateLength = x < 0.34f ? 1.0f : (x < 0.67f ? 0.5f : 0.25f);
    samplesPerBeat = block.samplesPerBeat;
    ppq = block.ppqPosition;
    playing = block.isPlaying;
}

void ShimmerBloom::process (ChainSignals& signals, int numSamples) noexcept
{
    // Both envelopes for the whole run, then their logarithms at once. (Zeroed: the compiler cannot
    // see that the logarithms read only the run's part.)
    float slow[ChainSignals::maxRunLength] {}, fast[ChainSignals::maxRunLength] {};
    float slowLog[ChainSignals::maxRunLength], fastLog[ChainSignals::maxRunLength];
    for (int i = 0; i < numSamples; ++i)
    {
        followEnvelopes (signals.inputLevel[i]);
        slow[i] = slowEnvelope;
        fast[i] = fastEnvelope;
    }
    vmath::log10 (slow, slowLog, numSamples);
    vmath::log10 (fast, fastLog, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // When the input falls away the fast envelope drops below the slow one.
        const float lead = decibelsAboveFloor (slow[i], slowLog[i]) - decibelsAboveFloor (fast[i], fastLog[i]);
        signals.bloom[i] = swell (lead, signals.blockOffset + i);
    }
}

float ShimmerBloom::gateValue (int sampleIndex) const noexcept
{
    if (! playing)
        return 1.0f;
    const double beats = ppq + (double) sampleIndex / (double) samplesPerBeat;
    const double stepPhase = beats / (double) gateLength;
    const auto fraction = (float) (stepPhase - std::floor (stepPhase));
    return fraction < gateAttack ? fraction / gateAttack : std::exp (-gateDecay * (fraction - gateAttack));
}

void ShimmerBloom::followEnvelopes (float inputLevel) noexcept
{
    if (inputLevel > fastEnvelope || inputLevel > slowEnvelope)
    {
        fastEnvelope = std::max (fastEnvelope, inputLevel);
        slowEnvelope = std::max (slowEnvelope, inputLevel);
        holdCounter = holdLength;
    }
    else if (holdCounter > 0)
    {
        holdCounter = holdCounter - 1;
    }
    else
    {
        fastEnvelope = fastEnvelope * fastRelease;
        slowEnvelope = slowEnvelope * slowRelease;
    }
}

float ShimmerBloom::swell (float leadDb, int sampleIndex) noexcept
{
    const float bloom = leadDb * (1.0f / fullBloomLeadDb);
    const float base = bloom < 0.0f ? restingBloom : restingBloom + (1.0f - restingBloom) * std::min (1.0f, bloom);
    const float target = base * (1.0f - gateDepth + gateValue (sampleIndex) * gateDepth);
    bloomGain = bloomGain + (target - bloomGain) * bloomSmoothing;
    return bloomGain;
}
} // namespace dsp
