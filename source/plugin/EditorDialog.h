// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// A question inside the plug-in window: a preset's name to type, a deletion to confirm, or a
// note to read. It covers the whole window, so nothing behind it can be clicked meanwhile, and it
// lives in the window rather than in a window of its own, which hosts that embed plug-in windows
// do not always give the keyboard to.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EditorDialog : public juce::Component
{
public:
    // Called with the typed text (empty for a question without a text field) when the user
    // confirms. It returns what stops the dialog from closing (shown under the question), or an
    // empty text to close it.
    using Confirm = std::function<juce::String (const juce::String& text)>;

    // A question with a text field holding initialText, or without one when askForText is false;
    // without a confirmButtonText, a note with one button that closes it.
    EditorDialog (const juce::String& question, bool askForText, const juce::String& initialText,
                  const juce::String& confirmButtonText, Confirm onConfirm);

    // Called when the user closes the dialog, by confirming or cancelling; the owner takes it out
    // of the window there (and keeps it alive until this call has returned).
    std::function<void()> onClose;

    void confirm();
    void cancel();

    juce::TextEditor& getTextField() noexcept { return textField; }
    const juce::Label& getMessage() const noexcept { return message; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void parentHierarchyChanged() override;

private:
    juce::Rectangle<int> panelBounds() const;

    juce::Label question, message;
    juce::TextEditor textField;
    juce::TextButton confirmButton, cancelButton;
    const bool hasTextField;
    const bool isNote;
    Confirm onConfirm;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorDialog)
};
