// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What a processor offers the formats that tell the host whether a saved state was taken (CLAP's
// state load answers true or false): JUCE's setStateInformation answers nothing. A format wrapper
// holding any juce::AudioProcessor asks for it with a dynamic_cast.

namespace vellomire::state
{
class Restorable
{
public:
    virtual ~Restorable() = default;

    // Restores a saved state and says whether it did: a state it refuses changes nothing.
    virtual bool restoreState (const void* data, int sizeInBytes) = 0;
};
} // namespace vellomire::state
