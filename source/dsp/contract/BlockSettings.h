// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What the block driver knows once per block, for the stages' setForBlock.

#include "Knobs.h"

namespace dsp
{
struct BlockSettings
{
    KnobArray<float> knobs {};       // each knob at the block's last sample, 0..1
    float samplesPerBeat = 22050.0f; // the host's tempo (120 BPM at 44.1 kHz)
    double ppqPosition = 0.0;        // the host's position in beats at the block's first sample
    bool isPlaying = false;
};
} // namespace dsp
