// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// What a buggy host, a corrupted automation lane or a generic editor may hand a knob, for every
// format's host test: the values, in the format's own units (0..1 for the VST3, 0..100 for the LV2
// and the CLAP: -1, 101 and 1e30 are out of range in both), and the texts. Whatever comes, the
// output stays finite and the knob either keeps its value or is limited to its range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace hostile
{
enum class Outcome
{
    keepsItsValue,
    minimum,
    maximum
};

struct Value
{
    const char* name; // as a test's name
    double value;
    Outcome outcome;
};

inline const std::vector<Value> values {
    { "NaN", std::numeric_limits<double>::quiet_NaN(), Outcome::keepsItsValue },
    { "PlusInfinity", std::numeric_limits<double>::infinity(), Outcome::keepsItsValue },
    { "MinusInfinity", -std::numeric_limits<double>::infinity(), Outcome::keepsItsValue },
    { "MinusOne", -1.0, Outcome::minimum },
    { "OneHundredAndOne", 101.0, Outcome::maximum },
    { "TenToThe30", 1.0e30, Outcome::maximum },
};

inline std::string testName (const ::testing::TestParamInfo<Value>& info) { return info.param.name; }

// The knob's value (in percent) after the hostile value, when it was at `before`.
inline float expectedPercent (const Value& hostile, float before)
{
    return hostile.outcome == Outcome::keepsItsValue ? before : hostile.outcome == Outcome::minimum ? 0.0f : 100.0f;
}

// Texts without a number a knob can take: refused, the knob keeps its value.
inline const std::vector<std::string> refusedTexts { "abc", "nan", "", "1e999", "inf", "-1e999", "%" };

// Texts a knob takes, and the percent they set: the number they start with, limited to 0..100.
struct AcceptedText
{
    std::string text;
    float percent;
};

inline const std::vector<AcceptedText> acceptedTexts { { "42", 42.0f }, { "42 %", 42.0f }, { " 17.5%", 17.5f },
                                                       { "-3", 0.0f },  { "150", 100.0f }, { "1e30", 100.0f } };

// The knob value the hostile tests start from and come back to: neither default nor limit.
constexpr float startPercent = 30.0f;
constexpr float recoveryPercent = 50.0f;

inline bool allFinite (const std::vector<std::vector<float>>& channels)
{
    return std::all_of (channels.begin(), channels.end(), [] (const std::vector<float>& channel) {
        return std::all_of (channel.begin(), channel.end(), [] (float sample) { return std::isfinite (sample); });
    });
}

inline void PrintTo (const Value& value, std::ostream* os) { *os << value.name; }
} // namespace hostile
