// SPDX-License-Identifier: AGPL-3.0-or-later
// Linked into every test program: before anything runs, the user's home and configuration folder
// are an empty folder of the build's, so no test ever reads or writes the real user's window
// settings or presets (and a test's result never depends on them).

#include <cstdlib>
#include <string>

namespace
{
[[maybe_unused]] const bool homeReplaced = [] {
    const std::string home = VELLOMIRE_TEST_HOME;
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    return true;
}();
} // namespace
