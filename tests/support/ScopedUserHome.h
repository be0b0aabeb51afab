// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// A home folder of the test's own: HOME and XDG_CONFIG_HOME point into a new temporary folder for
// as long as the object lives, so the window settings and the user's presets a test writes (and a
// program it starts) never touch the real user's, and every test starts with none.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

class ScopedUserHome
{
public:
    ScopedUserHome()
        : home (juce::File::createTempFile ("home")), previousHome (get ("HOME")), previousConfigHome (get ("XDG_CONFIG_HOME"))
    {
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", configFolder().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedUserHome()
    {
        restore ("HOME", previousHome);
        restore ("XDG_CONFIG_HOME", previousConfigHome);
        home.deleteRecursively();
    }

    const juce::File& folder() const noexcept { return home; }
    juce::File configFolder() const { return home.getChildFile ("config"); }
    juce::File presetFolder() const { return home.getChildFile (".vst3/presets/Kubro/VELLOMIRE"); }

private:
    static std::optional<std::string> get (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    juce::File home;
    std::optional<std::string> previousHome, previousConfigHome;

    JUCE_DECLARE_NON_COPYABLE (ScopedUserHome)
};
