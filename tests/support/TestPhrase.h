// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The phrase the plug-in hosts' render tests play: a stereo phrase with different channels (so a
// swap shows), noise bursts in its first third, then silence for the tail.

#include <random>
#include <vector>

inline std::vector<std::vector<float>> testPhrase (int numSamples, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) numSamples, 0.0f));
    for (int i = 0; i < numSamples / 3; ++i)
    {
        const bool inBurst = (i / 4000) % 3 == 0;
        channels[0][(size_t) i] = inBurst ? noise (random) : 0.0f;
        channels[1][(size_t) i] = inBurst ? 0.5f * noise (random) : 0.0f;
    }
    return channels;
}
