// SPDX-License-Identifier: AGPL-3.0-or-later
#include "EditorSettings.h"

#include "state/FileReplacement.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace vellomire
{
namespace
{
// Far more than the file ever holds: anything larger is not ours.
constexpr juce::int64 largestSettingsFile = 4096;

std::string_view trimmed (std::string_view text)
{
    const auto first = text.find_first_not_of (" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t\r") - first + 1);
}

// Digits only (no sign, no spaces inside), so "1e2" or "150abc" count as damaged.
bool readZoom (std::string_view value, int& zoom)
{
    if (value.empty() || value.size() > 3 || value.find_first_not_of ("0123456789") != std::string_view::npos)
        return false;
    const int percent = std::atoi (std::string (value).c_str());
    if (std::find (zoomSteps.begin(), zoomSteps.end(), percent) == zoomSteps.end())
        return false;
    zoom = percent;
    return true;
}
} // namespace

juce::File editorSettingsFile()
{
    // The XDG base directory rules: only an absolute XDG_CONFIG_HOME counts.
    const auto* configHome = std::getenv ("XDG_CONFIG_HOME");
    const auto folder = configHome != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (configHome))
                            ? juce::File (juce::String::fromUTF8 (configHome))
                            : juce::File ("~/.config");
    return folder.getChildFile ("VELLOMIRE").getChildFile ("editor.conf");
}

EditorSettings loadEditorSettings (const juce::File& file)
{
    EditorSettings settings;
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || file.getSize() > largestSettingsFile || ! file.loadFileAsData (bytes)
        || (juce::int64) bytes.getSize() > largestSettingsFile)
        return settings;

    // Lines of "key=value"; blank lines and "#" comments are skipped, unknown keys ignored.
    std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    while (! text.empty())
    {
        const auto end = text.find ('\n');
        const auto line = trimmed (text.substr (0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);

        const auto equals = line.find ('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos)
            continue;
        if (trimmed (line.substr (0, equals)) == "zoom")
            readZoom (trimmed (line.substr (equals + 1)), settings.zoomPercent);
    }
    return settings;
}

bool saveEditorSettings (const juce::File& file, const EditorSettings& settings)
{
    const auto text = "# The VELLOMIRE window, for every project (written by the plug-in)\nzoom="
                      + std::to_string (settings.zoomPercent) + "\n";
    return replaceFileContents (file, text.data(), text.size());
}
} // namespace vellomire
