// SPDX-License-Identifier: AGPL-3.0-or-later
// The user's window settings: where the file lives, what a damaged one gives, and that instances
// saving at the same moment never leave a broken file behind.

#include "EditorSettings.h"
#include "ScopedUserHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using vellomire::EditorSettings;

namespace
{
void writeFile (const juce::File& file, const void* data, size_t size)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (data, size));
}

void writeText (const juce::File& file, const std::string& text) { writeFile (file, text.data(), text.size()); }
} // namespace

TEST (EditorSettings, LiveInTheXdgConfigFolderElseUnderHome)
{
    ScopedUserHome home;
    EXPECT_EQ (vellomire::editorSettingsFile(), home.configFolder().getChildFile ("VELLOMIRE/editor.conf"));

    // XDG_CONFIG_HOME counts only as an absolute path.
    for (const char* ignored : { "", "relative/config" })
    {
        ::setenv ("XDG_CONFIG_HOME", ignored, 1);
        EXPECT_EQ (vellomire::editorSettingsFile(), home.folder().getChildFile (".config/VELLOMIRE/editor.conf")) << ignored;
    }
    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (vellomire::editorSettingsFile(), home.folder().getChildFile (".config/VELLOMIRE/editor.conf"));
}

TEST (EditorSettings, SavedZoomComesBackAndEveryStepIsKept)
{
    ScopedUserHome home;
    const auto file = vellomire::editorSettingsFile();
    EXPECT_EQ (vellomire::loadEditorSettings (file).zoomPercent, 100) << "no file yet";

    for (const int zoom : vellomire::zoomSteps)
    {
        ASSERT_TRUE (vellomire::saveEditorSettings (file, EditorSettings { zoom }));
        EXPECT_EQ (vellomire::loadEditorSettings (file).zoomPercent, zoom);
    }
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (EditorSettings, ADamagedFileGivesTheDefaults)
{
    ScopedUserHome home;
    const auto file = vellomire::editorSettingsFile();

    struct Case
    {
        const char* what;
        std::string contents;
        int zoom;
    };
    const Case cases[] = {
        { "empty", "", 100 },
        { "a zoom the window does not offer", "zoom=130\n", 100 },
        { "a negative zoom", "zoom=-150\n", 100 },
        { "a number with more after it", "zoom=150abc\n", 100 },
        { "a number in another notation", "zoom=1.5e2\n", 100 },
        { "a huge number", "zoom=99999999999999999999\n", 100 },
        { "no value", "zoom=\n", 100 },
        { "cut off inside the key", "zo", 100 },
        { "NUL bytes and binary noise", std::string ("\0\xff\xfe zoom\0=\x80\x81", 12), 100 },
        { "half a UTF-8 character", "zoom=\xe2\x82", 100 },
        { "an XML document", "<?xml version=\"1.0\"?><zoom>150</zoom>", 100 },
        // What still reads: the key among comments, blank lines, spaces, CR LF and unknown keys.
        { "comments, spaces and unknown keys", "# mine\r\n\r\ncolour = teal\r\n  zoom = 175  \r\n", 175 },
        { "the last good value of several", "zoom=125\nzoom=bad\nzoom=200\n", 200 },
    };
    for (const auto& c : cases)
    {
        writeText (file, c.contents);
        EXPECT_EQ (vellomire::loadEditorSettings (file).zoomPercent, c.zoom) << c.what;
    }

    // Far larger than any settings file: not read at all.
    writeText (file, "zoom=150\n" + std::string (100000, '#'));
    EXPECT_EQ (vellomire::loadEditorSettings (file).zoomPercent, 100) << "100 kB";

    // A folder where the file should be, and a file where the folder should be.
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (vellomire::loadEditorSettings (file).zoomPercent, 100);
    EXPECT_FALSE (vellomire::saveEditorSettings (file, EditorSettings { 150 }));
    file.deleteRecursively();
    const auto blockedFolder = file.getParentDirectory();
    blockedFolder.deleteRecursively();
    writeText (blockedFolder, "a file, not a folder");
    EXPECT_FALSE (vellomire::saveEditorSettings (file, EditorSettings { 150 }));
    EXPECT_EQ (vellomire::loadEditorSettings (file).zoomPercent, 100);
}

// Two instances choosing zooms at the same moment while a third opens windows: every read finds a
// whole file with one of the written zooms, the file left at the end is one of them, and no
// temporary file is left over.
TEST (EditorSettings, InstancesSavingAtOnceNeverLeaveABrokenFile)
{
    ScopedUserHome home;
    const auto file = vellomire::editorSettingsFile();
    ASSERT_TRUE (vellomire::saveEditorSettings (file, EditorSettings { 125 }));

    constexpr int savesEach = 400;
    std::atomic<bool> writing { true };
    std::atomic<int> failedSaves { 0 }, badReads { 0 }, reads { 0 };
    const auto writer = [&] (int zoom) {
        for (int i = 0; i < savesEach; ++i)
            if (! vellomire::saveEditorSettings (file, EditorSettings { zoom }))
                ++failedSaves;
    };

    std::thread reader ([&] {
        while (writing)
        {
            juce::MemoryBlock bytes;
            // A missing file would mean a rename that is not atomic.
            const auto zoom = file.loadFileAsData (bytes) ? vellomire::loadEditorSettings (file).zoomPercent : 0;
            if (zoom != 150 && zoom != 200 && zoom != 125)
                ++badReads;
            ++reads;
        }
    });
    std::thread first (writer, 150), second (writer, 200);
    first.join();
    second.join();
    writing = false;
    reader.join();

    EXPECT_EQ (failedSaves.load(), 0);
    EXPECT_EQ (badReads.load(), 0) << "of " << reads.load() << " reads";
    const auto finalZoom = vellomire::loadEditorSettings (file).zoomPercent;
    EXPECT_TRUE (finalZoom == 150 || finalZoom == 200) << finalZoom;
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
