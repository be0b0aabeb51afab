// SPDX-License-Identifier: AGPL-3.0-or-later
// vellomire-bench --compare as a user runs it: the built program and the built bundle, what it
// prints and how it refuses what it cannot do. The runs are a fraction of a second: these tests
// check the comparison, not the figures it measures.

#include <gtest/gtest.h>

#include "ChildProgram.h"

#include <algorithm>
#include <cmath>

namespace
{
class CompareTest : public ScratchFolderTest
{
protected:
    RunResult compare (const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> all { "--compare" };
        all.insert (all.end(), arguments.begin(), arguments.end());
        return runProgram (VELLOMIRE_BENCH_PATH, all, folder);
    }
};

// The last line printed, parsed as JSON (a void var when it is not).
juce::var lastLineJson (const std::string& out)
{
    const auto lines = juce::StringArray::fromLines (juce::String (out).trimEnd());
    return lines.isEmpty() ? juce::var() : juce::JSON::parse (lines[lines.size() - 1]);
}

std::vector<double> sortedValues (const juce::var& runs)
{
    std::vector<double> values;
    for (const auto& v : *runs.getArray())
        values.push_back ((double) v);
    std::sort (values.begin(), values.end());
    return values;
}

double medianOf (const juce::var& runs)
{
    const auto values = sortedValues (runs);
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

double lowestOf (const juce::var& runs) { return sortedValues (runs).front(); }

// What every successful comparison prints: each side's runs, their median and lowest, the ratios
// of those, in the JSON line and in the lines above it. Figures are printed to 0.1 ns and the ratio
// to three decimals, hence the tolerances.
void expectConsistentResult (const RunResult& result, int repeats)
{
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto json = lastLineJson (result.out);
    ASSERT_TRUE (json.isObject()) << result.out;

    for (const auto* side : { "vellomire", "peer" })
    {
        SCOPED_TRACE (side);
        const auto& runs = json[side]["runs"];
        ASSERT_TRUE (runs.isArray());
        ASSERT_EQ (runs.size(), repeats);
        for (const auto& run : *runs.getArray())
            EXPECT_TRUE (std::isfinite ((double) run) && (double) run > 0.0);
        EXPECT_NEAR ((double) json[side]["ns_per_frame"], medianOf (runs), 0.051);
        EXPECT_NEAR ((double) json[side]["best_ns_per_frame"], lowestOf (runs), 0.051);
    }
    const auto expectRatio = [&json] (const char* ratio, const char* figure) {
        const double quotient = (double) json["vellomire"][figure] / (double) json["peer"][figure];
        EXPECT_NEAR ((double) json[ratio], quotient, 0.0005 + 0.001 * quotient) << ratio;
    };
    expectRatio ("ratio", "ns_per_frame");
    expectRatio ("best_ratio", "best_ns_per_frame");
    EXPECT_GT ((double) json["in_process_ns_per_frame"], 0.0);
    EXPECT_NE (result.out.find ("ratio "), std::string::npos);
    EXPECT_NE (result.out.find ("VELLOMIRE (in-process)"), std::string::npos);
}

TEST_F (CompareTest, AgainstTheBundleItselfEveryOptionReachesTheResult)
{
    const auto result = compare ({ VELLOMIRE_BUNDLE_PATH, "--rate", "44100", "--channels", "1", "--block", "96", "--knobs",
                                   "extreme", "--seconds", "0.05", "--repeats", "4" });
    expectConsistentResult (result, 4);

    const auto json = lastLineJson (result.out);
    EXPECT_EQ ((double) json["rate"], 44100.0);
    EXPECT_EQ ((int) json["channels"], 1);
    EXPECT_EQ ((int) json["block"], 96);
    EXPECT_EQ (json["knobs"].toString(), "extreme");
    EXPECT_EQ (json["vellomire"]["name"].toString(), "VELLOMIRE");
    EXPECT_EQ (json["peer"]["name"].toString(), "VELLOMIRE");
    EXPECT_EQ (json["peer_path"].toString(), VELLOMIRE_BUNDLE_PATH);
}

TEST_F (CompareTest, AgainstDragonflyHallByDefault)
{
    if (! juce::File (VELLOMIRE_DEFAULT_PEER).exists())
        GTEST_SKIP() << "Dragonfly Hall is not fetched (scripts/fetch-peer.sh)";

    const auto result = compare ({ "--seconds", "0.2", "--repeats", "3" });
    expectConsistentResult (result, 3);
    const auto json = lastLineJson (result.out);
    EXPECT_TRUE (json["peer"]["name"].toString().containsIgnoreCase ("Dragonfly")) << json["peer"]["name"].toString();
    EXPECT_EQ ((double) json["rate"], 48000.0);
    EXPECT_EQ ((int) json["channels"], 2);
    EXPECT_EQ ((int) json["block"], 512);
}

// Refused with one line on stderr that names the problem, nothing on stdout, exit status 2 for
// the command line and 1 for a peer that cannot be used.
TEST_F (CompareTest, WhatCannotBeComparedIsRefusedWithOneLine)
{
    folder.getChildFile ("notes.vst3").replaceWithText ("not a plug-in");
    const std::string bundle = VELLOMIRE_BUNDLE_PATH;
    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        { { "missing.vst3" }, 1, "missing.vst3: no such plug-in" },
        { { "notes.vst3", "--seconds", "0.01", "--repeats", "1" }, 1, "notes.vst3: not a VST3 plug-in" },
        { { bundle, "--channels", "3" }, 2, "--channels: 3 is out of range" },
        { { bundle, "--knobs", "loud" }, 2, "--knobs: 'loud' is neither" },
        { { bundle, "--repeats", "0" }, 2, "--repeats: 0 is out of range" },
        { { bundle, "--block", "12.5" }, 2, "--block: '12.5' is not a whole number" },
        { { bundle, "--seconds" }, 2, "--seconds needs a value" },
        { { bundle, "--blocks", "512" }, 2, "unknown option '--blocks'" },
        { { bundle, "other.vst3" }, 2, "unexpected argument 'other.vst3'" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.front() + " " + c.arguments.back());
        const auto result = compare (c.arguments);
        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE (result.out.empty()) << result.out;
    }
}
} // namespace
