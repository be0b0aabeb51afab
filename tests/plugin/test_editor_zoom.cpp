// SPDX-License-Identifier: AGPL-3.0-or-later
// The window's zoom: the designed window exactly at 100 %, the same picture drawn larger at the
// other zooms, the host's scale factor on top, and the user's choice remembered for new windows.

#include "EditorPictures.h"
#include "EditorSettings.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ScopedUserHome.h"
#include "test_editor_support.h"

#include <cmath>

using namespace editor_test;
using namespace editor_pictures;

namespace
{
// The window as the framework wrappers host it: a parent sized to the editor's scaled bounds
// whenever they change (JUCE's VST3, LV2 and Standalone wrappers all follow childBoundsChanged or
// the editor's moves).
struct HostSide : juce::Component
{
    void childBoundsChanged (juce::Component* child) override
    {
        told = getLocalArea (child, child->getLocalBounds());
        ++times;
    }

    juce::Rectangle<int> told;
    int times = 0;
};

// What the host's window shows: the editor drawn at its whole scale.
juce::Image windowPicture (juce::Component& editor, float scale)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale).convertedToFormat (juce::Image::ARGB);
}

class EditorZoom : public ::testing::Test
{
protected:
    std::unique_ptr<VellomireAudioProcessorEditor> openEditor()
    {
        return std::unique_ptr<VellomireAudioProcessorEditor> (
            dynamic_cast<VellomireAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    }

    JuceGui gui;
    ScopedUserHome home;
    VellomireAudioProcessor processor;
};
} // namespace

TEST_F (EditorZoom, AtTheDefaultZoomTheWindowIsTodaysPicturePixelForPixel)
{
    const auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getZoomPercent(), 100);
    EXPECT_TRUE (editor->getTransform().isIdentity());
    EXPECT_EQ (editor->getBoundsInParent(), juce::Rectangle<int> (0, 0, 476, 452));

    const auto designed = reference();
    const auto picture = windowPicture (*editor, 1.0f);
    ASSERT_EQ (picture.getBounds(), designed.getBounds());
    EXPECT_EQ (pixelsThatDiffer (picture, designed), 0);

    // Back at 100 % after another zoom: the same picture again.
    editor->setZoomPercent (175);
    editor->setZoomPercent (100);
    EXPECT_EQ (pixelsThatDiffer (windowPicture (*editor, 1.0f), designed), 0);
}

// Every zoom keeps the designed layout (each child where the table puts it) and scales the whole
// window: the host sees the scaled size. Sizes are the designed ones times the zoom, all whole.
TEST_F (EditorZoom, EveryZoomScalesTheWholeWindowAndTellsTheHost)
{
    HostSide host;
    const auto editor = openEditor();
    host.addAndMakeVisible (*editor);
    const auto designedBounds = [&] {
        std::vector<juce::Rectangle<int>> bounds;
        for (auto* child : editor->getChildren())
            bounds.push_back (child->getBounds());
        return bounds;
    }();

    const std::pair<int, juce::Rectangle<int>> expected[] { { 125, { 0, 0, 595, 565 } },
                                                            { 150, { 0, 0, 714, 678 } },
                                                            { 175, { 0, 0, 833, 791 } },
                                                            { 200, { 0, 0, 952, 904 } },
                                                            { 100, { 0, 0, 476, 452 } } };
    for (const auto& [zoom, size] : expected)
    {
        const int toldBefore = host.times;
        editor->setZoomPercent (zoom);
        EXPECT_EQ (editor->getZoomPercent(), zoom);
        EXPECT_EQ (editor->getBoundsInParent(), size) << zoom;
        EXPECT_GT (host.times, toldBefore) << zoom;
        EXPECT_EQ (host.told, size) << zoom;
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 476, 452)) << zoom;
        for (int i = 0; i < (int) designedBounds.size(); ++i)
            EXPECT_EQ (editor->getChildComponent (i)->getBounds(), designedBounds[(size_t) i]) << zoom << ", child " << i;
    }

    // Zooms the window does not offer change nothing.
    for (const int notOffered : { 0, 99, 110, 300, -100 })
    {
        editor->setZoomPercent (notOffered);
        EXPECT_EQ (editor->getZoomPercent(), 100) << notOffered;
    }
    host.removeChildComponent (editor.get());
}

// At 200 % the window is the 100 % picture drawn twice as large, not stretched: halved by
// averaging 2 x 2 blocks, it is close to the 100 % picture (Closeness::isClose: 0.07 levels of 255
// on average here, the largest difference 25, no pixel more than 32 off).
TEST_F (EditorZoom, At200PercentTheWindowIsThe100PercentPictureDrawnTwiceAsLarge)
{
    const auto editor = openEditor();
    const auto designed = reference();
    editor->setZoomPercent (200);
    EXPECT_EQ (editor->getBoundsInParent(), juce::Rectangle<int> (0, 0, 952, 904));

    const auto picture = windowPicture (*editor, 2.0f);
    ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 952, 904));
    const auto measured = closeness (halved (picture), designed);
    RecordProperty ("mean_channel_difference", juce::String (measured.meanDifference, 3).toStdString());
    RecordProperty ("share_of_pixels_over_32", juce::String (measured.shareFarOff, 5).toStdString());
    RecordProperty ("largest_channel_difference", measured.largestDifference);
    EXPECT_TRUE (measured.isClose()) << measured.meanDifference << " on average, " << measured.shareFarOff << " far off";

    // Sharper than a stretched 100 % picture: the larger drawing holds detail the stretch cannot.
    const auto stretched = designed.rescaled (952, 904, juce::Graphics::lowResamplingQuality);
    EXPECT_GT (pixelsThatDiffer (picture, stretched), 952 * 904 / 20);

    // Solid fills keep their exact colours: the header band and the background, twice as far in.
    EXPECT_TRUE (colourNear (picture.getPixelAt (16, 16), 0xff5f8b86, 0));
    EXPECT_TRUE (colourNear (picture.getPixelAt (16, 600), 0xff1a222e, 0));
}

TEST_F (EditorZoom, TheHostsScaleFactorMultipliesTheZoom)
{
    HostSide host;
    const auto editor = openEditor();
    host.addAndMakeVisible (*editor);

    editor->setScaleFactor (2.0f);
    EXPECT_EQ (host.told, juce::Rectangle<int> (0, 0, 952, 904)) << "host 200 %, zoom 100 %";
    editor->setZoomPercent (150);
    EXPECT_EQ (host.told, juce::Rectangle<int> (0, 0, 1428, 1356)) << "host 200 %, zoom 150 %";
    editor->setScaleFactor (1.25f);
    EXPECT_EQ (host.told, juce::Rectangle<int> (0, 0, 893, 848)) << "host 125 %, zoom 150 %"; // 892.5 x 847.5, whole pixels
    editor->setScaleFactor (1.0f);
    EXPECT_EQ (host.told, juce::Rectangle<int> (0, 0, 714, 678)) << "host 100 %, zoom 150 %";

    // What no host's scale can be is ignored.
    for (const float notAScale : { 0.0f, -2.0f, std::nanf (""), INFINITY, 1000.0f })
    {
        editor->setScaleFactor (notAScale);
        EXPECT_EQ (host.told, juce::Rectangle<int> (0, 0, 714, 678)) << notAScale;
    }
    host.removeChildComponent (editor.get());
}

TEST_F (EditorZoom, TheUsersZoomOpensEveryNewWindowAndStaysOutOfTheProject)
{
    juce::MemoryBlock stateBefore;
    processor.getStateInformation (stateBefore);

    auto editor = openEditor();
    editor->chooseZoom (175);
    EXPECT_EQ (vellomire::loadEditorSettings (vellomire::editorSettingsFile()).zoomPercent, 175);
    editor.reset();

    // A new window, of this instance or another one, opens at the chosen zoom.
    editor = openEditor();
    EXPECT_EQ (editor->getZoomPercent(), 175);
    EXPECT_EQ (editor->getBoundsInParent(), juce::Rectangle<int> (0, 0, 833, 791));
    VellomireAudioProcessor other;
    const std::unique_ptr<juce::AudioProcessorEditor> otherEditor (other.createEditorIfNeeded());
    EXPECT_EQ (otherEditor->getBoundsInParent(), juce::Rectangle<int> (0, 0, 833, 791));

    // A zoom for this window alone (a host sizing it) is not remembered.
    editor->setZoomPercent (125);
    EXPECT_EQ (vellomire::loadEditorSettings (vellomire::editorSettingsFile()).zoomPercent, 175);

    juce::MemoryBlock stateAfter;
    processor.getStateInformation (stateAfter);
    EXPECT_EQ (stateAfter, stateBefore);
}

TEST_F (EditorZoom, ADamagedSettingsFileOpensTheWindowAtTheDesignedSize)
{
    const auto file = vellomire::editorSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("zoom=\xff\xfe 2000%% \x01"));
    const auto editor = openEditor();
    EXPECT_EQ (editor->getZoomPercent(), 100);
    EXPECT_EQ (editor->getBoundsInParent(), juce::Rectangle<int> (0, 0, 476, 452));
}

TEST_F (EditorZoom, CtrlWithPlusAndMinusStepsThroughTheZooms)
{
    const auto editor = openEditor();
    const auto ctrl = [] (int key) { return juce::KeyPress (key, juce::ModifierKeys::ctrlModifier, 0); };

    std::vector<int> zooms;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE (editor->keyPressed (ctrl ('=')));
        zooms.push_back (editor->getZoomPercent());
    }
    EXPECT_EQ (zooms, (std::vector<int> { 125, 150, 175, 200, 200, 200 }));
    EXPECT_TRUE (editor->keyPressed (ctrl ('-')));
    EXPECT_EQ (editor->getZoomPercent(), 175);
    EXPECT_TRUE (editor->keyPressed (ctrl (juce::KeyPress::numberPadSubtract)));
    EXPECT_EQ (editor->getZoomPercent(), 150);
    EXPECT_TRUE (editor->keyPressed (ctrl ('0')));
    EXPECT_EQ (editor->getZoomPercent(), 100);
    EXPECT_TRUE (editor->keyPressed (ctrl ('-')));
    EXPECT_EQ (editor->getZoomPercent(), 100);
    EXPECT_EQ (vellomire::loadEditorSettings (vellomire::editorSettingsFile()).zoomPercent, 100);

    // Without Ctrl the keys are not the window's.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('=')));
    EXPECT_EQ (editor->getZoomPercent(), 100);
}
