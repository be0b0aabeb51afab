// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the editor of a freshly made VELLOMIRE instance into a PNG, without a display, at a zoom
// the window offers (100 % unless given; the user's own zoom setting is not consulted).
//
//   vellomire-render-editor <output.png> [zoom percent]

#include "EditorSettings.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file; start from an empty one.
    if (file.exists() && ! file.deleteFile())
        return false;

    juce::FileOutputStream stream (file);
    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char* argv[])
{
    const int zoom = argc == 3 ? juce::String (argv[2]).getIntValue() : 100;
    const bool offered = std::find (vellomire::zoomSteps.begin(), vellomire::zoomSteps.end(), zoom) != vellomire::zoomSteps.end();
    if (argc < 2 || argc > 3 || ! offered || (argc == 3 && juce::String (zoom) != argv[2]))
    {
        std::cerr << "usage: vellomire-render-editor <output.png> [zoom: 100, 125, 150, 175 or 200]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    VellomireAudioProcessor processor;
    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    dynamic_cast<VellomireAudioProcessorEditor&> (*editor).setZoomPercent (zoom);
    // The window as the host shows it: the whole picture drawn at the zoom.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) zoom / 100.0f);

    if (! writePng (image, output))
    {
        std::cerr << "vellomire-render-editor: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
