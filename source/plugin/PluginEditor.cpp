// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PluginEditor.h"

#include "EditorPalette.h"
#include "EditorSettings.h"
#include "PluginProcessor.h"
#include "state/SavedState.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

namespace
{
// The FontOptions become the Font the look and feel returns, with the height and style flags
// passed through.
juce::Font monospaced (float height, int styleFlags)
{
    return juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), height, styleFlags);
}

// Label font heights, indexed by whether the label is a knob's value box.
constexpr float labelHeights[2] { 14.0f, 21.0f };

using namespace editor_palette;

// Height of the teal band painted across the top, and of the area the title row is fitted into.
constexpr int headerHeight = 44;
// The host's scale factors the window follows; anything else is not a scale.
constexpr float smallestHostScale = 0.25f;
// Host scales outside this range, and NaN, are ignored by acceptsScaleFactor.
constexpr float largestHostScale = 8.0f;
// Knob steps from the keyboard, in percent.
constexpr double keyStep = 1.0;
constexpr double fineKeyStep = 0.1;
// Space at the left and right of the content, so the two knob columns share the width less twice
// this.
constexpr int margin = 16;
constexpr int valueBoxWidth = 96;
constexpr int valueBoxHeight = 28;

// Point at distance r from (cx, cy) along an angle measured clockwise from twelve o'clock.
juce::Point<float> pointOnDial (float cx, float cy, float r, float angle)
{
    // Angle 0 points up, to (cx, cy - r), and angle pi/2 points right, to (cx + r, cy), matching
    // the clockwise angles addCentredArc takes.
    return { cx + r * std::sin (angle), cy - r * std::cos (angle) };
}

// A knob's caption: its name in capitals.
juce::String captionFor (vellomire::Knob knob) { return juce::String (vellomire::definitionOf (knob).name).toUpperCase(); }

// Where each knob sits: two columns and two rows, Space and Shimmer above, Grain and Wash below;
// sizeCap keeps the smaller knobs smaller than their cell would allow. The editor adds the
// captions and then the knobs in this order.
struct KnobCell
{
    vellomire::Knob knob;
    int column, row, sizeCap;
};
// Listed by column, not in the order of knobs: controls[k] always goes with knobLayout[k], so the
// editor's children come as Space, Grain, Shimmer, Wash.
constexpr KnobCell knobLayout[] { { vellomire::Knob::space, 0, 0, 152 },
                                  { vellomire::Knob::grain, 0, 1, 128 },
                                  { vellomire::Knob::shimmer, 1, 0, 112 },
                                  { vellomire::Knob::wash, 1, 1, 128 } };
// A knob added to the parameters without a cell stops the build here.
static_assert (std::size (knobLayout) == vellomire::knobs.size(), "every knob has a cell");

void setUpLabel (juce::Component& parent, juce::Label& label, const juce::String& text, juce::uint32 colour,
                 juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setJustificationType (justification);
    // With no border, the text uses the whole bounds that placeCell and resized give the label.
    label.setBorderSize (juce::BorderSize<int> (0));
    parent.addAndMakeVisible (label);
}

// One grid cell: the caption on top, the knob with its value box sitting on the row's bottom
// edge. sizeCap keeps the smaller knobs smaller than the cell would allow.
void placeCell (juce::Label& caption, juce::Slider& knob, int x, int top, int width, int height, int centre, int sizeCap)
{
    // At the designed size the top row is 204 high and 222 wide: the caption takes 22, leaving
    // 182, and Space gets min(152, 222, 182 - 2 - 28) = 152. The bottom row is 170 high, leaving
    // 148, so Grain and Wash get min(128, 222, 118) = 118, below their cap.
    const int captionHeight = std::min (22, height);
    caption.setBounds (x, top, width, captionHeight);

    const int below = height - captionHeight;
    const int size = std::min ({ sizeCap, width, below - std::min (2, below) - valueBoxHeight });
    // The slider's bounds hold the dial and the value box under it; their bottom is the row's
    // bottom, and the dial is centred on the column.
    knob.setBounds (centre - size / 2, top + height - (size + valueBoxHeight), size, size + valueBoxHeight);
}

// The parameter reads a text with no number in it as no value (NaN): the knob's value box then
// shows the knob's value again instead of taking it.
void keepValueOnRefusedText (juce::Slider& knob)
{
    // The wrapped reader is the one the slider attachment installed, so this must run after the
    // attachment is made, as the constructor does. The captured slider owns this function, so the
    // reference is valid whenever the function runs.
    knob.valueFromTextFunction = [&knob, read = std::move (knob.valueFromTextFunction)] (const juce::String& text) {
        const double value = read (text);
        // A refused text yields NaN, which is replaced here by the current value, so the slider
        // sets the value it already has.
        return std::isfinite (value) ? value : knob.getValue();
    };
}
} // namespace

//==============================================================================
QuorbelLookAndFeel::QuorbelLookAndFeel()
{
    // Defaults for every component drawn with this look and feel; configureSlider sets the value
    // box colours again on each knob.
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (windowBackground));
    setColour (juce::Label::textColourId, juce::Colour (captionText));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (valueBoxText));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (valueBoxBackground));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ToggleButton::textColourId, juce::Colour (captionText));
}

QuorbelLookAndFeel::~QuorbelLookAndFeel() = default;

void QuorbelLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked, bool,
                                      bool, bool)
{
    g.setColour (juce::Colour (ticked ? headerTeal : tickBoxOff));
    // The outline is drawn 1 pixel inside the area, in teal when ticked and in tickBoxOff
    // otherwise; std::max keeps a box under 2 pixels from getting a negative size.
    g.drawRoundedRectangle (x + 1.0f, y + 1.0f, std::max (0.0f, w - 2.0f), std::max (0.0f, h - 2.0f), 3.0f, 1.6f);

    if (! ticked)
        return;

    // The inset comes from the width alone, so a wide box flattens the cross.
    const float inset = 0.3f * w;
    const float x1 = x + inset;
    const float y1 = y + inset;
    // A 20 by 20 box has an inset of 6, so the cross spans 8 by 8. A 40 by 20 box has an inset of
    // 12, which leaves a height of 20 - 24, held at 0, so both strokes lie on one horizontal line.
    const float x2 = x1 + std::max (0.0f, w - 2.0f * inset);
    const float y2 = y1 + std::max (0.0f, h - 2.0f * inset);

    g.setColour (juce::Colour (highlight));
    g.drawLine (x1, y1, x2, y2, 1.8f);
    g.drawLine (x1, y2, x2, y1, 1.8f);
}

// Combo boxes share the plain 14-high monospace of the captions.
juce::Font QuorbelLookAndFeel::getComboBoxFont (juce::ComboBox&) { return monospaced (labelHeights[0], juce::Font::plain); }

juce::Font QuorbelLookAndFeel::getLabelFont (juce::Label& label)
{
    // A knob's value box is a label whose parent is the slider; it gets the large bold digits.
    const bool isValueBox = dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr;
    return monospaced (labelHeights[isValueBox ? 1 : 0], isValueBox ? juce::Font::bold : juce::Font::plain);
}

void QuorbelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // A 6-pixel margin is kept inside the slider's rotary area. The body's radius is half the
    // smaller side less 4, and the arc ring lies 6 beyond it. For 100 by 100, bw is 88, radius 40
    // and arc radius 46, so the 3-wide stroke ends 2.5 pixels inside the area.
    const float bx = (float) x + 6.0f;
    const float by = (float) y + 6.0f;
    const float bw = std::max (0.0f, (float) width - 12.0f);
    const float bh = std::max (0.0f, (float) height - 12.0f);

    const float radius = std::min (bw, bh) * 0.5f - 4.0f;
    const float cx = bx + bw * 0.5f;
    const float cy = by + bh * 0.5f;
    const float arcRadius = radius + 6.0f;
    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    // The full track runs from the start angle to the end angle and is drawn first, so the value
    // arc covers its start.
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colour (knobTrack));
    g.strokePath (track, arcStroke);

    // sliderPos runs from 0 to 1 over the range, so halfway gives the mean of the two rotary
    // angles.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // Below a thousandth the arc would only be a dot of its round cap.
    if (sliderPos > 0.001f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (juce::Colour (highlight));
        g.strokePath (value, arcStroke);
    }

    const juce::Rectangle<float> body (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    // A vertical gradient across the body, running from knobBodyTop at its top edge to
    // knobBodyBottom at its bottom edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (knobBodyTop), cx, cy - radius, juce::Colour (knobBodyBottom), cx,
                                             cy + radius, false));
    g.fillEllipse (body);
    g.setColour (juce::Colour (knobOutline));
    g.drawEllipse (body, 1.5f);

    g.setColour (juce::Colour (highlight));
    // The pointer runs from 30 to 86 percent of the radius along the value's angle, which leaves
    // the centre clear.
    g.drawLine ({ pointOnDial (cx, cy, 0.3f * radius, angle), pointOnDial (cx, cy, 0.86f * radius, angle) }, 2.4f);
}

//==============================================================================
VellomireAudioProcessorEditor::VellomireAudioProcessorEditor (VellomireAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      audioProcessor (processor),
      zoomPercent (vellomire::loadEditorSettings (vellomire::editorSettingsFile()).zoomPercent)
{
    // Set on the editor, it reaches every child, including the value-box labels inside the sliders
    // that getLabelFont looks for.
    setLookAndFeel (&lookAndFeel);

    // The header labels hold bold title fonts, but like every label outside a knob they are
    // drawn in the look and feel's plain 14 monospace.
    titleLabel.setFont (monospaced (22.0f, juce::Font::bold));
    setUpLabel (*this, titleLabel, "VELLOMIRE", headerText, juce::Justification::centredLeft);
    vendorLabel.setFont (monospaced (13.0f, juce::Font::bold));
    setUpLabel (*this, vendorLabel, "KUBRO", headerText, juce::Justification::centredRight);

    for (size_t k = 0; k < controls.size(); ++k)
        setUpLabel (*this, controls[k].caption, captionFor (knobLayout[k].knob), captionText, juce::Justification::centred);
    for (size_t k = 0; k < controls.size(); ++k)
    {
        configureSlider (controls[k].slider);
        controls[k].attachment = std::make_unique<SliderAttachment> (audioProcessor.valueTreeState,
                                                                     vellomire::idOf (knobLayout[k].knob), controls[k].slider);
        keepValueOnRefusedText (controls[k].slider);
        // KnobSlider's keyboard steps open and close a change gesture on this parameter.
        controls[k].slider.setParameter (audioProcessor.valueTreeState.getParameter (vellomire::idOf (knobLayout[k].knob)));
    }

    // A right click on a label opens the window's menu too: the labels are its background.
    for (auto* label : { &titleLabel, &vendorLabel })
        label->addMouseListener (this, false);
    for (auto& control : controls)
        control.caption.addMouseListener (this, false);
    // The editor takes keys when no knob has focus, for the zoom and preset shortcuts in
    // keyPressed.
    setWantsKeyboardFocus (true);

    // The designed size. applyScale then sets the transform for the saved zoom, so the layout is
    // made at this size and only drawn larger.
    setSize (476, 452);
    applyScale();
}

// Detached before the members are destroyed, so no child is left drawing with the lookAndFeel
// member.
VellomireAudioProcessorEditor::~VellomireAudioProcessorEditor() { setLookAndFeel (nullptr); }

void VellomireAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (windowBackground));
    g.setColour (juce::Colour (headerTeal));
    g.fillRect (0, 0, getWidth(), std::min (getHeight(), headerHeight));
}

void VellomireAudioProcessorEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // At 476 by 452, the header is 44 and the content 444 wide; the title and vendor labels are 32
    // high at y 6, the title 296 wide and the vendor 148.
    const int header = std::min (headerHeight, h);
    const int contentWidth = std::max (0, w - 2 * margin);
    const int headerInner = std::max (0, header - 12);
    const int titleWidth = (2 * contentWidth) / 3;
    titleLabel.setBounds (margin, 6, titleWidth, headerInner);
    vendorLabel.setBounds (margin + titleWidth, 6, contentWidth - titleWidth, headerInner);

    const int bodyTop = header + 12;
    // The body is 384 high at y 56, holding a top row of 204, a gap of 10 and a bottom row of 170
    // from y 270. The mins keep every row at zero or above when the window is shorter.
    const int bodyHeight = std::max (0, h - header - 24);
    const int topRowHeight = std::min (204, bodyHeight);
    const int rowGap = std::min (10, bodyHeight - topRowHeight);
    const int bottomRowTop = bodyTop + topRowHeight + rowGap;
    const int bottomRowHeight = bodyHeight - topRowHeight - rowGap;

    const int leftWidth = contentWidth / 2;
    const int rightWidth = contentWidth - leftWidth;
    const int rightX = margin + leftWidth;
    const int columnX[] { margin, rightX };
    const int columnWidth[] { leftWidth, rightWidth };
    // The column centres are 127 and 349 at the designed width.
    const int columnCentre[] { margin + (contentWidth / 2) / 2, rightX + rightWidth / 2 };
    const int rowTop[] { bodyTop, bottomRowTop };
    const int rowHeight[] { topRowHeight, bottomRowHeight };

    for (size_t k = 0; k < controls.size(); ++k)
    {
        const auto& cell = knobLayout[k];
        placeCell (controls[k].caption, controls[k].slider, columnX[cell.column], rowTop[cell.row], columnWidth[cell.column],
                   rowHeight[cell.row], columnCentre[cell.column], cell.sizeCap);
    }
}

void VellomireAudioProcessorEditor::configureSlider (juce::Slider& s)
{
    // Dragged up and down, not around, with the value box under the dial.
    s.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
    s.setTextValueSuffix (" %");
    s.setColour (juce::Slider::textBoxTextColourId, juce::Colour (valueBoxText));
    s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (valueBoxBackground));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    s.setWantsKeyboardFocus (true);
    addAndMakeVisible (s);
}

//==============================================================================
bool KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    const bool up = key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey);
    const bool down = key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::leftKey);
    // Only the arrow keys are handled here, alone or with Shift. Any other modifier or key returns
    // false, so the key goes on to the editor's keyPressed for the page and zoom keys.
    if ((! up && ! down) || (modifiers.getRawFlags() & ~juce::ModifierKeys::shiftModifier) != 0)
        return false;

    // Right and Up raise the value and Left and Down lower it: from 35, Up gives 36 and Shift+Up
    // gives 35.1.
    const double step = (modifiers.isShiftDown() ? fineKeyStep : keyStep) * (up ? 1.0 : -1.0);
    if (parameter != nullptr)
        parameter->beginChangeGesture();
    // Notified synchronously, so the attachment passes the new value to the parameter before
    // endChangeGesture, inside the gesture.
    setValue (getValue() + step, juce::sendNotificationSync);
    if (parameter != nullptr)
        parameter->endChangeGesture();
    return true;
}

//==============================================================================
bool VellomireAudioProcessorEditor::acceptsScaleFactor (float scale) noexcept
{
    // Values from 0.25 to 8 inclusive pass; a NaN fails both comparisons.
    return scale >= smallestHostScale && scale <= largestHostScale;
}

void VellomireAudioProcessorEditor::setScaleFactor (float newScale)
{
    if (! acceptsScaleFactor (newScale))
        return;
    // Kept apart from the zoom, so either one can change without losing the other.
    hostScale = newScale;
    applyScale();
}

void VellomireAudioProcessorEditor::applyScale()
{
    // The whole window as one picture: every child keeps its designed bounds and is drawn at the
    // scale. The hosts' wrappers size their windows to the scaled bounds.
    juce::AudioProcessorEditor::setScaleFactor (hostScale * (float) zoomPercent / 100.0f);
}

void VellomireAudioProcessorEditor::setZoomPercent (int percent)
{
    // Only a listed step is taken, which keeps zoomPercent one of zoomSteps for keyPressed's
    // search.
    if (std::find (vellomire::zoomSteps.begin(), vellomire::zoomSteps.end(), percent) == vellomire::zoomSteps.end())
        return;
    zoomPercent = percent;
    applyScale();
}

void VellomireAudioProcessorEditor::chooseZoom (int percent)
{
    setZoomPercent (percent);
    const auto file = vellomire::editorSettingsFile();
    // Saved only when the step was applied. A failed write leaves this window zoomed and names the
    // file that could not be written.
    if (zoomPercent == percent && ! vellomire::saveEditorSettings (file, { zoomPercent }))
        showNote ("This window is at " + juce::String (zoomPercent) + " %, but new windows will not be: " + file.getFullPathName()
                  + " cannot be written.");
}

void VellomireAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // Only a popup-menu click opens the menu; the header and caption labels forward their clicks
    // here too.
    if (! event.mods.isPopupMenu())
        return;
    // Shown asynchronously, so the items' actions run after this method returns, possibly once the
    // editor is gone; whileOpen covers that.
    createContextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
}

bool VellomireAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (modifiers.isCommandDown())
    {
        const int code = key.getKeyCode();
        // '=' counts as larger alongside '+'.
        const bool larger = code == '+' || code == '=' || code == juce::KeyPress::numberPadAdd;
        const bool smaller = code == '-' || code == juce::KeyPress::numberPadSubtract;
        const bool designedSize = code == '0' || code == juce::KeyPress::numberPad0;
        if (! larger && ! smaller && ! designedSize)
            return false;

        // zoomPercent is always a step, so the search finds it. At 200 a larger step does nothing
        // and at 100 a smaller one does nothing, yet the key is still taken.
        const auto step = std::find (vellomire::zoomSteps.begin(), vellomire::zoomSteps.end(), zoomPercent);
        if (larger && step + 1 != vellomire::zoomSteps.end())
            chooseZoom (*(step + 1));
        else if (smaller && step != vellomire::zoomSteps.begin())
            chooseZoom (*(step - 1));
        else if (designedSize)
            chooseZoom (vellomire::zoomSteps.front());
        return true;
    }
    // Past this point only unmodified keys count: Page Up and Page Down step through the presets.
    if (modifiers.isAnyModifierKeyDown())
        return false;
    if (key.isKeyCode (juce::KeyPress::pageUpKey))
        stepPreset (-1);
    else if (key.isKeyCode (juce::KeyPress::pageDownKey))
        stepPreset (1);
    else
        return false;
    return true;
}

//==============================================================================
presets::KnobValues VellomireAudioProcessorEditor::currentKnobValues() const
{
    // Read from the parameters' atomic raw values, in each knob's own units.
    presets::KnobValues values {};
    for (const auto& knob : vellomire::knobs)
        values[knob.knob] = audioProcessor.valueTreeState.getRawParameterValue (knob.id)->load();
    return values;
}

int VellomireAudioProcessorEditor::currentPresetIndex (const presets::PresetLibrary& library) const
{
    // The choice goes in order: the last loaded preset while the knobs still match it, then a
    // preset that findMatching finds at the knobs' values, then the last loaded one even though it
    // has changed, or -1 when no preset by that name exists.
    const auto lastLoaded = library.findByName (lastLoadedPreset);
    if (lastLoaded >= 0 && knobsAreAt (library.getPresets()[(size_t) lastLoaded]))
        return lastLoaded;
    const auto matching = library.findMatching (currentKnobValues());
    return matching >= 0 ? matching : lastLoaded;
}

bool VellomireAudioProcessorEditor::knobsAreAt (const presets::Preset& preset) const
{
    return presets::sameKnobs (preset.values, currentKnobValues());
}

void VellomireAudioProcessorEditor::loadPreset (const presets::Preset& preset)
{
    for (const auto& knob : vellomire::knobs)
    {
        auto* parameter = audioProcessor.valueTreeState.getParameter (knob.id);
        // Each knob is set in its own gesture, with its value converted from knob units to the
        // parameter's 0 to 1 range.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[knob.knob]));
        parameter->endChangeGesture();
    }
    // Remembered by name, which currentPresetIndex looks up again in each fresh scan.
    lastLoadedPreset = preset.name;
}

void VellomireAudioProcessorEditor::stepPreset (int direction)
{
    // The folder is scanned again on every step, so presets added or removed outside the plug-in
    // are seen.
    const auto library = presets::PresetLibrary::scan (presets::userPresetFolder());
    const auto count = (int) library.getPresets().size();
    const auto current = currentPresetIndex (library);
    // With 5 presets, forward from 4 gives (4 + 1) % 5 = 0, and back from 0 gives (0 + 4) % 5 = 4.
    // With no current preset, forward starts at 0 and back at the last one.
    const auto next = current < 0 ? (direction > 0 ? 0 : count - 1) : (current + (direction > 0 ? 1 : count - 1)) % count;
    loadPreset (library.getPresets()[(size_t) next]);
}

juce::PopupMenu VellomireAudioProcessorEditor::createContextMenu()
{
    // The menu is built fresh on each open, from a new scan and from the knobs as they are now.
    const auto library = presets::PresetLibrary::scan (presets::userPresetFolder());
    const auto current = currentPresetIndex (library);
    const presets::Preset* currentPreset = current >= 0 ? &library.getPresets()[(size_t) current] : nullptr;
    // atCurrent is true only when a current preset exists and the knobs still hold its values.
    const bool atCurrent = currentPreset != nullptr && knobsAreAt (*currentPreset);

    // Every action finds the window still open, or does nothing.
    const auto whileOpen = [safeThis = juce::Component::SafePointer<VellomireAudioProcessorEditor> (this)] (auto action) {
        return [safeThis, action] {
            if (auto* editor = safeThis.getComponent())
                action (*editor);
        };
    };

    juce::PopupMenu factoryMenu, userMenu;
    for (size_t i = 0; i < library.getPresets().size(); ++i)
    {
        // A copy, captured by value in the action, so the item does not depend on this scan's
        // library after the method returns.
        const auto preset = library.getPresets()[i];
        juce::PopupMenu::Item item (preset.name);
        item.setTicked ((int) i == current && atCurrent);
        item.setAction (whileOpen ([preset] (auto& editor) { editor.loadPreset (preset); }));
        (preset.isFactory() ? factoryMenu : userMenu).addItem (std::move (item));
    }
    if (userMenu.getNumItems() == 0)
        userMenu.addItem (juce::PopupMenu::Item ("None saved yet").setEnabled (false));
    // Files the scan did not take are listed, disabled, with the reason for each.
    for (const auto& skipped : library.getSkipped())
        userMenu.addItem (juce::PopupMenu::Item ("Skipped " + skipped.fileName + ": " + skipped.reason).setEnabled (false));
    userMenu.addSeparator();
    userMenu.addItem (juce::PopupMenu::Item ("In " + library.getFolder().getFullPathName()).setEnabled (false));

    juce::PopupMenu menu;
    menu.addSectionHeader (currentPreset == nullptr ? juce::String ("No preset")
                                                    : currentPreset->name + (atCurrent ? "" : " (changed)"));
    // The last argument ticks the submenu that holds the current preset while the knobs are still
    // at it; atCurrent being true means currentPreset is not null.
    menu.addSubMenu ("Factory presets", factoryMenu, true, nullptr, atCurrent && currentPreset->isFactory());
    menu.addSubMenu ("Your presets", userMenu, true, nullptr, atCurrent && ! currentPreset->isFactory());
    for (const auto& [text, keys, direction] :
         { std::tuple ("Previous preset", "Page Up", -1), std::tuple ("Next preset", "Page Down", 1) })
    {
        juce::PopupMenu::Item item (text);
        item.shortcutKeyDescription = keys;
        // An init-capture copies direction, because a structured binding cannot be captured by
        // name before C++20.
        item.setAction (whileOpen ([direction = direction] (auto& editor) { editor.stepPreset (direction); }));
        menu.addItem (std::move (item));
    }
    menu.addSeparator();

    menu.addItem (
        juce::PopupMenu::Item ("Save preset as...").setAction (whileOpen ([] (auto& editor) { editor.askToSavePreset(); })));
    const bool atUserPreset = currentPreset != nullptr && ! currentPreset->isFactory();
    // Without a user preset, Rename and Delete are disabled and capture an empty Preset that no
    // action uses.
    const auto userPreset = atUserPreset ? *currentPreset : presets::Preset {};
    menu.addItem (juce::PopupMenu::Item ("Rename").setEnabled (atUserPreset).setAction (whileOpen ([userPreset] (auto& editor) {
        editor.askToRename (userPreset);
    })));
    menu.addItem (juce::PopupMenu::Item ("Delete").setEnabled (atUserPreset).setAction (whileOpen ([userPreset] (auto& editor) {
        editor.askToDelete (userPreset);
    })));
    menu.addItem (
        juce::PopupMenu::Item ("Reveal folder").setAction (whileOpen ([] (auto& editor) { editor.revealPresetFolder(); })));
    menu.addSeparator();

    juce::PopupMenu zoomMenu;
    // One item per step, ticked at the window's zoom; choosing an item also saves that zoom for
    // new windows.
    for (const int step : vellomire::zoomSteps)
        zoomMenu.addItem (juce::PopupMenu::Item (juce::String (step) + " %")
                              .setTicked (step == zoomPercent)
                              .setAction (whileOpen ([step] (auto& editor) { editor.chooseZoom (step); })));
    menu.addSubMenu ("Zoom", zoomMenu);
    return menu;
}

//==============================================================================
void VellomireAudioProcessorEditor::openDialog (std::unique_ptr<EditorDialog> newDialog)
{
    // The dialog being replaced is taken out of the window and parked in closedDialog, which
    // releases any dialog parked earlier, so at most one closed dialog is kept.
    closedDialog = std::move (dialog);
    if (closedDialog != nullptr)
        removeChildComponent (closedDialog.get());

    dialog = std::move (newDialog);
    // Capturing its own dialog's pointer lets onClose tell whether that dialog is still the open
    // one.
    dialog->onClose = [this, closing = dialog.get()] {
        // Only the open dialog closes; one replaced meanwhile is gone already.
        if (closing != dialog.get())
            return;
        removeChildComponent (closing);
        // Parked rather than destroyed, because onClose runs inside the dialog's own confirm or
        // cancel, and the dialog must stay alive until that call returns.
        closedDialog = std::move (dialog);
        // Focus comes back to the editor so that its zoom and preset keys work again.
        grabKeyboardFocus();
    };
    // Given the designed bounds; the editor's scale transform makes it cover the whole window at
    // any zoom.
    dialog->setBounds (getLocalBounds());
    addAndMakeVisible (*dialog);
}

void VellomireAudioProcessorEditor::showNote (const juce::String& note)
{
    // With no confirm text the dialog is a note, so the null Confirm is never called.
    openDialog (std::make_unique<EditorDialog> (note, false, juce::String(), juce::String(), nullptr));
}

void VellomireAudioProcessorEditor::askToSavePreset()
{
    const auto library = presets::PresetLibrary::scan (presets::userPresetFolder());
    const auto current = currentPresetIndex (library);
    // The current preset's name is offered only when it is a user preset; otherwise the field
    // starts empty.
    const auto suggestion = current >= 0 && ! library.getPresets()[(size_t) current].isFactory()
                                ? library.getPresets()[(size_t) current].name
                                : juce::String();

    // Replacing a preset of the user's takes a second Save with the same name.
    auto confirmedReplacement = std::make_shared<juce::String>();
    // confirmedReplacement is shared by every Save in this dialog. Typing an existing user name
    // "Pad" shows the message and remembers the name, and a second Save with "Pad" replaces that
    // preset; switching to another existing name asks again.
    openDialog (std::make_unique<EditorDialog> (
        "Save preset as", true, suggestion, "Save", [this, confirmedReplacement] (const juce::String& name) -> juce::String {
            // The folder is scanned again at Save, as it may have changed while the dialog was
            // open.
            const auto libraryNow = presets::PresetLibrary::scan (presets::userPresetFolder());
            const auto existing = libraryNow.findByName (name);
            // A factory preset's name does not count as a replacement; the library's save decides
            // what happens to it.
            const bool replacing = existing >= 0 && ! libraryNow.getPresets()[(size_t) existing].isFactory();
            if (replacing && *confirmedReplacement != name)
            {
                *confirmedReplacement = name;
                return "\"" + libraryNow.getPresets()[(size_t) existing].name + "\" exists: Save again to replace it.";
            }

            juce::MemoryBlock state;
            vellomire::state::save (audioProcessor.valueTreeState, state);
            const auto result = libraryNow.save (name, state);
            // A failure message keeps the dialog open and is shown in it.
            if (result.failed())
                return result.getErrorMessage();
            // When replacing, the existing preset's stored name is remembered rather than the
            // typed text.
            lastLoadedPreset = replacing ? libraryNow.getPresets()[(size_t) existing].name : name;
            return {};
        }));
}

void VellomireAudioProcessorEditor::askToRename (const presets::Preset& preset)
{
    openDialog (std::make_unique<EditorDialog> (
        "Rename \"" + preset.name + "\" to", true, preset.name, "Rename",
        [this, preset] (const juce::String& name) -> juce::String {
            // The preset was captured when the dialog opened; the rename runs against a fresh
            // scan.
            const auto result = presets::PresetLibrary::scan (presets::userPresetFolder()).rename (preset, name);
            if (result.failed())
                return result.getErrorMessage();
            // The remembered preset follows its new name, so it stays the current one.
            if (lastLoadedPreset == preset.name)
                lastLoadedPreset = name;
            return {};
        }));
}

void VellomireAudioProcessorEditor::askToDelete (const presets::Preset& preset)
{
    openDialog (std::make_unique<EditorDialog> (
        "Delete \"" + preset.name + "\"?", false, juce::String(), "Delete", [this, preset] (const juce::String&) -> juce::String {
            const auto result = presets::PresetLibrary::scan (presets::userPresetFolder()).remove (preset);
            if (result.failed())
                return result.getErrorMessage();
            // A deleted last-loaded preset is forgotten, so currentPresetIndex falls back to
            // matching the knobs.
            if (lastLoadedPreset == preset.name)
                lastLoadedPreset.clear();
            return {};
        }));
}

void VellomireAudioProcessorEditor::revealPresetFolder()
{
    const auto folder = presets::userPresetFolder();
    // The path stays on screen, whether or not the desktop has a file manager to open.
    if (! folder.createDirectory())
        return showNote ("Your presets go in " + folder.getFullPathName() + ", which cannot be created.");
    folder.startAsProcess();
    showNote ("Your presets are in " + folder.getFullPathName());
}
