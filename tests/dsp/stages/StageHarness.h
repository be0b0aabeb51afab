// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Drives one stage of the chain a sample at a time through the chain's hand-off slots, as the
// chain does: write the slots the stage reads, process one sample, read the slot it writes.

#include "dsp/contract/BlockSettings.h"
#include "dsp/contract/ChainSignals.h"

struct StageHarness
{
    dsp::ChainSignals signals;
    float space = 0.0f, shimmer = 0.0f, wash = 0.0f; // this sample's knob values, 0..1

    explicit StageHarness (int numChannels = 2)
    {
        signals.numChannels = numChannels;
        signals.knobs[dsp::Knob::space] = &space;
        signals.knobs[dsp::Knob::shimmer] = &shimmer;
        signals.knobs[dsp::Knob::wash] = &wash;
    }
    // One harness per test program for one-sample helpers: the hand-off slots are large.
    static StageHarness& shared (int numChannels)
    {
        static StageHarness harness;
        harness.signals.numChannels = numChannels;
        return harness;
    }

    StageHarness (const StageHarness&) = delete;
    StageHarness& operator= (const StageHarness&) = delete;

    template <typename Stage>
    void step (Stage& stage) noexcept
    {
        stage.process (signals, 1);
    }

    // Puts a per-channel pair into a slot, e.g. set (signals.dry, in).
    static void set (dsp::ChainSignals::Lane* slot, const float* values) noexcept
    {
        slot[0][0] = values[0];
        slot[1][0] = values[1];
    }
    static void get (const dsp::ChainSignals::Lane* slot, float* values) noexcept
    {
        values[0] = slot[0][0];
        values[1] = slot[1][0];
    }

    // One sample through a stage that reads one slot and writes another, e.g.
    // StageHarness::step (comb, &dsp::ChainSignals::grains, &dsp::ChainSignals::combs, in, out, 2).
    using Slot = dsp::ChainSignals::Lane (dsp::ChainSignals::*)[2];
    template <typename Stage>
    static void step (Stage& stage, Slot from, Slot to, const float* in, float* out, int numChannels)
    {
        auto& h = shared (numChannels);
        set (h.signals.*from, in);
        h.step (stage);
        for (int c = 0; c < numChannels; ++c)
            out[c] = (h.signals.*to)[c][0];
    }
};

// A block's settings for a stage's setForBlock: one knob's value (the others at 0) and the
// transport.
inline dsp::BlockSettings blockWith (dsp::Knob knob, float value, float samplesPerBeat = 22050.0f, double ppqPosition = 0.0,
                                     bool isPlaying = false)
{
    dsp::BlockSettings block;
    block.knobs[knob] = value;
    block.samplesPerBeat = samplesPerBeat;
    block.ppqPosition = ppqPosition;
    block.isPlaying = isPlaying;
    return block;
}
