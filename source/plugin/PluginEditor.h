// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorDialog.h"
#include "Parameters.h"
#include "presets/PresetLibrary.h"

#include <array>
#include <memory>

class VellomireAudioProcessor;

// Colours, monospaced fonts and the knob drawing of the plug-in window. Anything not overridden
// here keeps the framework's V4 look.
class QuorbelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuorbelLookAndFeel();
    ~QuorbelLookAndFeel() override;

    void drawTickBox (juce::Graphics& g, juce::Component& button, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getLabelFont (juce::Label& label) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;
};

// A knob: the framework's rotary slider, also turned from the keyboard once it has the focus
// (a click or Tab): the arrow keys move it by 1 %, with Shift by 0.1 %, each press one gesture the
// host records.
class KnobSlider : public juce::Slider
{
public:
    void setParameter (juce::RangedAudioParameter* parameterToWrapInGestures) noexcept { parameter = parameterToWrapInGestures; }
    bool keyPressed (const juce::KeyPress& key) override;

private:
    juce::RangedAudioParameter* parameter = nullptr;
};

// The 476 x 452 window: a teal header band with title and vendor, and four captioned knobs
// attached to the processor's parameters. It keeps no state of its own, so it can be opened and
// closed at any time while audio runs.
//
// The right mouse button on its background opens a menu with the presets (the factory's and the
// user's own: load, previous and next, save, rename, delete) and the zoom. The window is drawn
// whole at the zoom times the host's scale factor, as one picture; the user's zoom is kept in the
// user's settings for every new window, never in a project. Page Up and Page Down step through
// the presets, Ctrl with + and - through the zooms, while the window has the keyboard.
class VellomireAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VellomireAudioProcessorEditor (VellomireAudioProcessor& processor);
    ~VellomireAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The host's scale factor (VST3 content scale, CLAP set_scale, LV2 ui:scaleFactor): the
    // window is drawn at it times the user's zoom.
    void setScaleFactor (float newScale) override;
    // What a host's scale factor can be; the window ignores anything else.
    static bool acceptsScaleFactor (float scale) noexcept;
    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // The zoom in percent, one of vellomire::zoomSteps. Setting one the window does not offer
    // changes nothing. chooseZoom is the user's choice, remembered for every new window;
    // setZoomPercent only redraws this one (a host that sized the window).
    int getZoomPercent() const noexcept { return zoomPercent; }
    void setZoomPercent (int percent);
    void chooseZoom (int percent);

    // The menu of the window's background, made from what the preset folder holds now.
    juce::PopupMenu createContextMenu();
    // Loads the next (+1) or previous (-1) preset after the current one, round the list.
    void stepPreset (int direction);
    // Moves the four knobs to the preset's values, each as one gesture the host records.
    void loadPreset (const presets::Preset& preset);
    void askToSavePreset();
    void askToRename (const presets::Preset& preset);
    void askToDelete (const presets::Preset& preset);
    void revealPresetFolder();

    // The question or note the window shows, if any.
    EditorDialog* getDialog() const noexcept { return dialog.get(); }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    void configureSlider (juce::Slider& s);
    void applyScale();
    presets::KnobValues currentKnobValues() const;
    // The preset the knobs are at (the one last loaded in this window among equal ones), else the
    // one last loaded; -1 for none.
    int currentPresetIndex (const presets::PresetLibrary& library) const;
    bool knobsAreAt (const presets::Preset& preset) const;
    void openDialog (std::unique_ptr<EditorDialog> newDialog);
    void showNote (const juce::String& note);

    // A knob's caption, slider and the attachment to its parameter. Declaration order is
    // destruction order reversed: the attachment lets go of its slider first.
    struct KnobControl
    {
        juce::Label caption;
        KnobSlider slider;
        std::unique_ptr<SliderAttachment> attachment;
    };

    // The look and feel must outlive every child that draws through it.
    VellomireAudioProcessor& audioProcessor;
    QuorbelLookAndFeel lookAndFeel;

    juce::Label titleLabel;
    juce::Label vendorLabel;
    std::array<KnobControl, vellomire::knobs.size()> controls; // in the order of the layout table

    int zoomPercent;
    float hostScale = 1.0f;
    juce::String lastLoadedPreset;
    // The open dialog, and the one closed last: a dialog closes from inside its own callbacks, so
    // it lives on until the next one opens or the window goes.
    std::unique_ptr<EditorDialog> dialog, closedDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellomireAudioProcessorEditor)
};
