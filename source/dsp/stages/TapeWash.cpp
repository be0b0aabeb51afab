// SPDX-License-Identifier: AGPL-3.0-or-later
#include "TapeWash.h"

#include "primitives/Coefficients.h"
#include "primitives/DcBlocker.h"
#include "primitives/IndexMath.h"
#include "primitives/Svf.h"

#include "kernels/VectorMath.h"

#include <algorithm>

namespace dsp
{
namespace
{
constexpr float startPhase[2][4] { { 0.21f, 0.42f, 0.63f, 0.84f }, { 0.42f, 0.84f, 1.26f, 1.68f } };
constexpr float bumpHz = 150.0f;
constexpr float bumpK = 1.1111112f; // Q 0.9

// The phases of the first numChannels channels' four LFOs, sample by sample, into phases: LFO k of
// channel c at [(4 * i + k) * numChannels + c], as the sides' kernel reads their sines. The phases
// are held in locals, which the stores into phases cannot alias, so they stay in registers.
template <int numChannels>
void advancePhases (float (&lfoPhase)[2][4], const float (&step)[2][4], float* phases, int numSamples) noexcept
{
    constexpr int numLfos = 4 * numChannels;
    float phase[numLfos], stepOf[numLfos];
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < numChannels; ++c)
        {
            phase[k * numChannels + c] = lfoPhase[c][k];
            stepOf[k * numChannels + c] = step[c][k];
        }
    for (int i = 0; i < numSamples; ++i)
        for (int j = 0; j < numLfos; ++j)
        {
            const float advanced = phase[j] + stepOf[j];
            phase[j] = advanced > twoPi ? advanced - twoPi : advanced;
            phases[i * numLfos + j] = phase[j];
        }
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < numChannels; ++c)
            lfoPhase[c][k] = phase[k * numChannels + c];
}
} // namespace

void TapeWash::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const int ringLength = powerOfTwoAtLeast ((int) (0.06 * sampleRate));
    for (int c = 0; c < numSides; ++c)
    {
        rings[(size_t) c].assign ((size_t) ringLength, 0.0f);
        sides.rings[c] = rings[(size_t) c].data();
        for (int k = 0; k < 4; ++k)
            lfoPhase[c][k] = startPhase[c][k];
        drift[c] = driftTarget[c] = 0.0f;
        driftCountdown[c] = 0;
    }
    sides.mask = ringLength - 1;
    sides.longestDelay = (float) (ringLength - 4);
    sides.sampleRate = (float) sampleRate;
    for (int k = 0; k < 4; ++k)
        sides.lfoDepth[k] = depth[k];

    // The head bump's band-pass: its coefficients as the state-variable filter makes them.
    Svf bump;
    bump.prepare (sampleRate);
    bump.setCutoff (bumpHz, bumpK);
    sides.bumpG = bump.getG();
    sides.bumpK = bump.getK();
    sides.bumpH = bump.getH();
    sides.crossoverCoefficient = onePoleLowpassCoefficient (sampleRate, 2500.0f);
    sides.blockerCoefficient = DcBlocker::coefficientFor (sampleRate);
    sides.levellerAttack = decayFactor (sampleRate, 0.006f);
    sides.levellerEnvelope = 0.0f;
    for (auto* state : { sides.bumpState1, sides.bumpState2, sides.crossoverState, sides.blockerInput, sides.blockerOutput,
                         sides.lowpassState })
        std::fill_n (state, kernels::TapeSides::numLanes, 0.0f);
    std::fill_n (sides.writeIndex, kernels::TapeSides::numLanes, 0);

    driftHold = std::max (1, (int) (0.045 * sampleRate));
    driftSmoothing = glideCoefficient (sampleRate, 0.09f);
    washChange.forget();
    tune (0.0f);
    // The same drift sequence after every prepare, so a render repeats exactly.
    random.setSeed (20260901);
}

void TapeWash::tune (float newWash) noexcept
{
    if (! washChange.changed (newWash))
        return;
    const float w = std::clamp (newWash, 0.0f, 1.0f);
    sides.wash = w;
    const float cutoff = std::max (19000.0f - 12500.0f * w, 10.0f);
    sides.lowpassCoefficient = onePoleLowpassCoefficient (sampleRate, cutoff);
    sides.lowDrive = 2.2f * w + 1.0f;
    sides.highDrive = sides.lowDrive * (2.6f * w + 1.0f);
    sides.lowBend = 0.18f * w;
    sides.bumpGain = 0.5f * w;
    rateScale = 1.0f - 0.45f * w;
    sides.levellerDepth = 3.3f * w;
    sides.levellerRelease = std::exp (-1.0f / ((0.2f * w + 0.16f) * (float) sampleRate));
    sides.levellerMakeup = sides.levellerDepth * 0.1f + 1.0f;
}

float TapeWash::getLevellerGain() const noexcept
{
    return sides.levellerMakeup / (sides.levellerEnvelope * sides.levellerDepth + 1.0f);
}

// Every LFO phase of the processed channels for each sample of the run, then all their sines at
// once.
void TapeWash::advanceLfos (int numChannels, int numSamples) noexcept
{
    const float phaseStep = twoPi / (float) sampleRate;
    float step[numSides][4];
    for (int c = 0; c < numSides; ++c)
        for (int k = 0; k < 4; ++k)
            step[c][k] = rate[c][k] * phaseStep * rateScale;
    if (numChannels == 2)
        advancePhases<2> (lfoPhase, step, lfoSine.data(), numSamples);
    else
        advancePhases<1> (lfoPhase, step, lfoSine.data(), numSamples);
    vmath::sin (lfoSine.data(), lfoSine.data(), 4 * numChannels * numSamples);
}

// The slow random drift of each processed channel for each sample of the run: it draws its
// random numbers sample by sample, left then right.
void TapeWash::advanceDrift (int numChannels, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const int countdown = driftCountdown[c];
            driftCountdown[c] = countdown - 1;
            if (countdown < 2)
            {
                driftTarget[c] = 2.0f * random.nextFloat() - 1.0f;
                driftCountdown[c] = driftHold;
            }
            drift[c] = drift[c] + (driftTarget[c] - drift[c]) * driftSmoothing;
            driftRun[(size_t) (i * numChannels + c)] = drift[c];
        }
    }
}

void TapeWash::process (ChainSignals& signals, int numSamples) noexcept
{
    const int numChannels = signals.numChannels;
    advanceLfos (numChannels, numSamples);
    advanceDrift (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            input[(size_t) (i * numChannels + c)] = signals.wet[c][i];

    // Both sides through the delay and into the saturators' arguments, then every tanh of the run
    // at once, then both sides out through the leveller and filters.
    sides.numLiveSides = numChannels;
    sides.rings[0] = rings[0].data(); // where the rings are now, even if the stage has moved
    sides.rings[1] = rings[1].data();
    sides.input = input.data();
    sides.lfoSine = lfoSine.data();
    sides.drift = driftRun.data();
    sides.lowBand = bands.data();
    sides.highBand = bands.data() + numChannels * numSamples;
    sides.output = output.data();
    delayAndBands (sides, numSamples);
    vmath::tanh (bands.data(), bands.data(), 2 * numChannels * numSamples);
    levelAndFilters (sides, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            signals.tape[c][i] = output[(size_t) (i * numChannels + c)];
}
} // namespace dsp
