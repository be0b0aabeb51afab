// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// A built command-line program run as a user runs it: in a folder of the test's, its output and
// errors caught in files, then its exit status and what it printed.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>
#include <vector>

struct RunResult
{
    int exitCode = -1; // -1 when stopped by a signal
    int signal = 0;
    std::string out, err;
};

// Starts program in workDir with stdout and stderr going to outFile and errFile; returns its pid.
pid_t spawnProgram (const std::string& program, const std::vector<std::string>& arguments, const juce::File& workDir,
                    const juce::File& outFile, const juce::File& errFile);

// Runs program in workDir to the end. Its output files are kept beside workDir, not in it.
RunResult runProgram (const std::string& program, const std::vector<std::string>& arguments, const juce::File& workDir);

// A test with a scratch folder of its own to run programs in, removed afterwards.
class ScratchFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellomire-tool-test", "");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};
