// SPDX-License-Identifier: AGPL-3.0-or-later
#include "EditorDialog.h"

#include "EditorPalette.h"

namespace
{
// Filled over the whole dialog, which covers the window, before the panel is drawn on top of it.
constexpr juce::uint32 veil = 0xc0101820;
// The panel is a value box under the header's teal.
constexpr juce::uint32 panelFill = editor_palette::valueBoxBackground;
constexpr juce::uint32 panelOutline = editor_palette::headerTeal;
constexpr juce::uint32 questionColour = editor_palette::captionText;
constexpr juce::uint32 messageColour = 0xffe8b96a;

constexpr int panelWidth = 380;
constexpr int rowHeight = 28;
constexpr int gap = 10;
} // namespace

// An empty confirmButtonText makes the dialog a note: its one button cancels, and the Cancel
// button is never shown.
EditorDialog::EditorDialog (const juce::String& questionText, bool askForText, const juce::String& initialText,
                            const juce::String& confirmButtonText, Confirm onConfirmIn)
    : hasTextField (askForText), isNote (confirmButtonText.isEmpty()), onConfirm (std::move (onConfirmIn))
{
    setWantsKeyboardFocus (true);

    question.setText (questionText, juce::dontSendNotification);
    question.setColour (juce::Label::textColourId, juce::Colour (questionColour));
    question.setJustificationType (juce::Justification::centredLeft);
    question.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (question);

    message.setColour (juce::Label::textColourId, juce::Colour (messageColour));
    message.setJustificationType (juce::Justification::topLeft);
    message.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (message);

    if (hasTextField)
    {
        textField.setText (initialText, false);
        textField.selectAll();
        // Return and Escape go on to the dialog's own keyPressed.
        textField.setEscapeAndReturnKeysConsumed (false);
        addAndMakeVisible (textField);
    }

    confirmButton.setButtonText (isNote ? juce::String ("OK") : confirmButtonText);
    confirmButton.onClick = [this] { isNote ? cancel() : confirm(); };
    addAndMakeVisible (confirmButton);
    cancelButton.setButtonText ("Cancel");
    cancelButton.onClick = [this] { cancel(); };
    if (! isNote)
        addAndMakeVisible (cancelButton);
}

// A note returns before onConfirm is called, so a note's Confirm, which showNote leaves null, is
// never used. Otherwise an empty text from onConfirm closes the dialog, and any other text is
// shown in the message row while the dialog stays open for another try.
void EditorDialog::confirm()
{
    if (isNote)
        return cancel();
    const auto problem = onConfirm (hasTextField ? textField.getText() : juce::String());
    if (problem.isEmpty())
        return cancel();
    message.setText (problem, juce::dontSendNotification);
}

// Closing is left to the owner's onClose; without one, Cancel and Escape do nothing.
void EditorDialog::cancel()
{
    if (onClose != nullptr)
        onClose();
}

juce::Rectangle<int> EditorDialog::panelBounds() const
{
    // With a text field there are 4 rows of 28 and 5 gaps of 10, giving 162 pixels; without one
    // there are 3 rows and 4 gaps, giving 124. The width is 380, or less in a narrow window so
    // that a gap stays on each side.
    const int rows = hasTextField ? 4 : 3;
    const int height = rows * rowHeight + (rows + 1) * gap;
    return getLocalBounds().withSizeKeepingCentre (std::min (panelWidth, getWidth() - 2 * gap), height);
}

void EditorDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (veil));
    const auto panel = panelBounds().toFloat();
    g.setColour (juce::Colour (panelFill));
    g.fillRoundedRectangle (panel, 4.0f);
    g.setColour (juce::Colour (panelOutline));
    g.drawRoundedRectangle (panel.reduced (0.5f), 4.0f, 1.0f);
}

void EditorDialog::resized()
{
    // From the top come the question and then the text field, if any; the buttons take the bottom
    // row, and the message gets what lies between, which is one row high.
    auto area = panelBounds().reduced (gap);
    question.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (gap);
    if (hasTextField)
    {
        textField.setBounds (area.removeFromTop (rowHeight));
        area.removeFromTop (gap);
    }
    auto buttons = area.removeFromBottom (rowHeight);
    area.removeFromBottom (gap);
    message.setBounds (area);

    constexpr int buttonWidth = 96;
    confirmButton.setBounds (buttons.removeFromRight (buttonWidth));
    buttons.removeFromRight (gap);
    // Laid out even in a note, where it stays hidden.
    cancelButton.setBounds (buttons.removeFromRight (buttonWidth));
}

bool EditorDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        cancel();
    else if (key == juce::KeyPress::returnKey)
        confirm();
    // Every other key stays in the dialog, away from the window's own shortcuts behind it.
    return true;
}

void EditorDialog::parentHierarchyChanged()
{
    // Also runs on removal; focus is taken only once the dialog has a parent, and it goes to the
    // text field when there is one so that typing starts at once.
    if (getParentComponent() == nullptr)
        return;
    if (hasTextField)
        textField.grabKeyboardFocus();
    else
        grabKeyboardFocus();
}
