// SPDX-License-Identifier: AGPL-3.0-or-later
// Every output bit of the golden renders against the stored references. A difference names the
// case, where the first differing sample is and by how much, and how much of the render differs.
//
// After a change that is meant to change the sound, rewrite the references with
//   VELLOMIRE_WRITE_GOLDEN=1 build/tests/vellomire_golden_tests
// and say why in the commit.

#include "GoldenCases.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>

namespace
{
const juce::File referenceFolder { VELLOMIRE_GOLDEN_DIR };

// One manifest line: the frame count, channel count and output hash of a case.
struct Reference
{
    long long frames = 0;
    int channels = 0;
    unsigned long long hash = 0;
};

juce::File manifestFile() { return referenceFolder.getChildFile ("manifest.txt"); }
juce::File samplesFile (const golden::Case& c) { return referenceFolder.getChildFile (c.name + ".f32.gz"); }

std::map<std::string, Reference> readManifest()
{
    std::map<std::string, Reference> references;
    juce::StringArray lines;
    manifestFile().readLines (lines);
    for (const auto& line : lines)
    {
        std::istringstream fields (line.toStdString());
        std::string name;
        Reference r;
        // Each line reads name, frames, channels, then the hash in hex; lines that don't parse are
        // skipped and a repeated name keeps its last line.
        if (fields >> name >> r.frames >> r.channels >> std::hex >> r.hash)
            references[name] = r;
    }
    return references;
}

bool isWriteRun() { return juce::SystemStats::getEnvironmentVariable ("VELLOMIRE_WRITE_GOLDEN", {}) == "1"; }

void writeSamples (const juce::File& file, const std::vector<float>& samples)
{
    // Deleted first because JUCE's FileOutputStream positions itself after any existing content.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // Level 9 compression; zipped is destroyed before out, so its data reaches the file before the
    // file closes.
    juce::GZIPCompressorOutputStream zipped (out, 9);
    for (float s : samples)
        zipped.writeFloat (s); // little endian
}

std::vector<float> readSamples (const juce::File& file, size_t count)
{
    juce::FileInputStream in (file);
    // An unopened file gives an empty vector, which describeDifference reports as unreadable
    // through the size mismatch.
    if (! in.openedOk())
        return {};
    juce::GZIPDecompressorInputStream unzipped (in);
    std::vector<float> samples (count);
    for (auto& s : samples)
        s = unzipped.readFloat();
    return samples;
}

std::int64_t ulpDistance (float a, float b)
{
    // Maps bit patterns onto one ordered integer line so distances across zero count right: -0.0f
    // (bits INT32_MIN) maps to 0 like +0.0f, and the smallest negative subnormal maps to -1, one
    // ulp below.
    auto ordered = [] (float v) {
        std::int32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        return bits < 0 ? (std::int64_t) INT32_MIN - bits : (std::int64_t) bits;
    };
    return std::abs (ordered (a) - ordered (b));
}

// Where the render first leaves the reference, by how much, and how much of it differs.
std::string describeDifference (const golden::Case& c, const std::vector<float>& expected, const std::vector<float>& actual)
{
    if (expected.size() != actual.size())
        return "the reference samples could not be read";

    // first stays at size() until a differing sample is found.
    size_t first = expected.size(), differing = 0;
    double largest = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Bitwise, matching hashOf: -0 against +0 counts as a difference though they compare equal
        // as floats.
        if (std::memcmp (&expected[i], &actual[i], sizeof (float)) == 0)
            continue;
        first = std::min (first, i);
        ++differing;
        largest = std::max (largest, (double) std::abs (expected[i] - actual[i]));
    }
    if (differing == 0)
        return "the samples are equal but the manifest's hash is not: rewrite the references";

    std::ostringstream text;
    // Interleaved index to frame and channel: index 7 in stereo is frame 3, channel 1.
    const auto frame = first / (size_t) c.channels;
    // Nine significant digits tell any two floats apart.
    text.precision (9);
    text << "first difference at frame " << frame << " (" << (double) frame / c.sampleRate << " s), channel "
         << first % (size_t) c.channels << ": expected " << expected[first] << ", got " << actual[first] << " ("
         << ulpDistance (expected[first], actual[first]) << " ulp); " << differing << " of " << expected.size()
         << " samples differ, the largest by " << largest;
    return text.str();
}

class GoldenRender : public testing::TestWithParam<golden::Case>
{};

TEST_P (GoldenRender, EveryOutputBitMatchesTheReference)
{
    const auto& c = GetParam();
    const auto output = golden::render (c);
    // Length and finiteness are checked before the write-run skip, so a broken render fails in
    // both modes.
    ASSERT_EQ (output.size(), (size_t) std::lround (c.seconds * c.sampleRate) * (size_t) c.channels);
    for (float s : output)
        ASSERT_TRUE (std::isfinite (s)) << c.name << " produced a non-finite sample";

    // In a write run ListEveryCaseOnce writes the references, so comparing against the old ones is
    // skipped.
    if (isWriteRun())
        GTEST_SKIP() << "writing the references instead";

    const auto references = readManifest();
    const auto found = references.find (c.name);
    ASSERT_NE (found, references.end()) << "no reference for " << c.name << " in " << manifestFile().getFullPathName();
    const auto& reference = found->second;
    ASSERT_EQ (reference.channels, c.channels);
    // A changed case length fails here rather than as a hash mismatch.
    ASSERT_EQ ((size_t) reference.frames * (size_t) reference.channels, output.size());

    const auto hash = golden::hashOf (output);
    // The samples file is decompressed only on a hash mismatch, to say where the outputs part.
    if (hash != reference.hash)
        FAIL() << c.name << ": output differs from the reference (hash " << std::hex << hash << ", reference " << reference.hash
               << std::dec << "); " << describeDifference (c, readSamples (samplesFile (c), output.size()), output);
}

INSTANTIATE_TEST_SUITE_P (Matrix, GoldenRender, testing::ValuesIn (golden::allCases()),
                          [] (const testing::TestParamInfo<golden::Case>& info) {
    // gtest names allow only letters, digits and underscores, so hyphens become underscores.
    auto name = juce::String (info.param.name).replaceCharacter ('-', '_');
    return name.toStdString();
});

// In a write run, renders every case once and writes its samples and the manifest.
TEST (GoldenReferences, ListEveryCaseOnce)
{
    // Writes each case's samples and one manifest line of name, frames, channels and hex hash, the
    // format readManifest parses.
    if (isWriteRun())
    {
        juce::String text;
        for (const auto& c : golden::allCases())
        {
            const auto output = golden::render (c);
            writeSamples (samplesFile (c), output);
            text << c.name << " " << (juce::int64) (output.size() / (size_t) c.channels) << " " << c.channels << " "
                 << juce::String::toHexString ((juce::int64) golden::hashOf (output)) << "\n";
        }
        // Overwrites the manifest as non-Unicode text with LF line endings.
        ASSERT_TRUE (manifestFile().replaceWithText (text, false, false, "\n"));
    }
    // In every run the manifest must list each case exactly once and each samples file must exist;
    // a line for an unknown case raises the size.
    const auto references = readManifest();
    EXPECT_EQ (references.size(), golden::allCases().size());
    for (const auto& c : golden::allCases())
    {
        EXPECT_EQ (references.count (c.name), 1u) << c.name;
        EXPECT_TRUE (samplesFile (c).existsAsFile()) << c.name;
    }
}
} // namespace
