// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The phrase the plug-in hosts' render tests play: a stereo phrase with different channels (so a
// swap shows), noise bursts in its first third, then silence for the tail.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// A host's render of the phrase against the processor's own, channel by channel: the same bits
// (reporting how many samples differ and the first), and a reverb that rings on after the phrase
// (both silent would be equal too).
inline void expectSameRenderOfPhrase (const std::vector<std::vector<float>>& throughHost,
                                      const std::vector<std::vector<float>>& direct)
{
    ASSERT_EQ (throughHost.size(), direct.size());
    for (size_t c = 0; c < direct.size(); ++c)
    {
        size_t differing = 0, firstDifference = 0;
        for (size_t i = 0; i < direct[c].size(); ++i)
            if (std::memcmp (&throughHost[c][i], &direct[c][i], sizeof (float)) != 0 && differing++ == 0)
                firstDifference = i;
        EXPECT_EQ (differing, 0u) << "channel " << c << ", first at sample " << firstDifference;

        const auto tail = direct[c].begin() + (std::ptrdiff_t) direct[c].size() / 3;
        const auto tailPeak =
            std::abs (*std::max_element (tail, direct[c].end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        EXPECT_GT (tailPeak, 1.0e-3f) << "channel " << c;
    }
}
