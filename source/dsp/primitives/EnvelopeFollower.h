// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Envelope follower with separate attack and release factors and an optional hold: a level above
// the envelope pulls it up (and restarts the hold); otherwise, once the hold has run out, the
// envelope falls towards the level. A level equal to the envelope counts as falling.

namespace dsp
{
struct EnvelopeFollower
{
    float attack = 0.99f; // per-sample factors: the share of the old envelope that stays
    float release = 0.999f;
    float envelope = 0.0f;
    int holdLength = 0;
    int holdCounter = 0;

    float process (float level) noexcept
    {
        if (level > envelope)
        {
            envelope = attack * envelope + (1.0f - attack) * level;
            holdCounter = holdLength;
        }
        else if (holdCounter > 0)
        {
            --holdCounter;
        }
        else
        {
            envelope = release * envelope + (1.0f - release) * level;
        }
        return envelope;
    }
};
} // namespace dsp
