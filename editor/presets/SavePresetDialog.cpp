#include "editor/presets/SavePresetDialog.h"

#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "presets/PresetCategories.h"

namespace ox::bench
{

namespace
{
    juce::Font lineFont() { return monoFont (8.5f, 0.04f, false); }

    /** The question before replacing, with the name shortened until it fits the line: the
        answer it asks for must stay in view. */
    juce::String replaceQuestion (const juce::String& name, int lineWidth)
    {
        const auto question = [] (const juce::String& shown)
        { return "\"" + shown + "\" is saved already: REPLACE to overwrite it."; };

        auto text = question (name);
        for (auto kept = name; kept.isNotEmpty() && textWidth (text, lineFont()) > (float) lineWidth;)
        {
            kept = kept.dropLastCharacters (1).trimEnd();
            text = question (kept + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")));
        }
        return text;
    }
} // namespace

SavePresetDialog::SavePresetDialog (LumLumAudioProcessor& p)
    : processor (p)
{
    setWantsKeyboardFocus (true);
    // While it is open the keys stay here: nothing behind it may take them. A click on the
    // panel or on a design-peak cell leaves them with the name field (see keepKeysInName).
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setMouseClickGrabsKeyboardFocus (false);

    nameField.setMultiLine (false, true);
    nameField.setReturnKeyStartsNewLine (false);
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.setBorder ({ 0, 10, 0, 10 });
    nameField.onReturnKey = [this]
    { save(); };
    nameField.onEscapeKey = [this]
    { close(); };
    // An answer to the question before replacing holds for the name it was asked about only.
    nameField.onTextChange = [this]
    { forgetReplaceQuestion(); };
    addAndMakeVisible (nameField);

    std::vector<CellStrip::Item> items;
    for (const auto peak : designPeakChoices)
        items.push_back ({ formatValue (peak, 0) });
    peakStrip.setItems (std::move (items));
    peakStrip.font = monoFont (9.0f, 0.1f, true);
    peakStrip.setMouseClickGrabsKeyboardFocus (false);
    peakStrip.repaint();
    peakStrip.onSelect = [this] (int i)
    {
        keepKeysInName();
        if (i >= 0 && i < (int) designPeakChoices.size())
            processor.presetManager.setDesignPeak (designPeakChoices[(size_t) i]);
        peakStrip.setSelected (i);
    };
    addAndMakeVisible (peakStrip);
}

SavePresetDialog::~SavePresetDialog()
{
    stopTimer();
}

int SavePresetDialog::replaceDelayMs()
{
    return std::max (600, juce::MouseEvent::getDoubleClickTimeout() + 200);
}

//==============================================================================
juce::String SavePresetDialog::proposedName() const
{
    const auto& manager = processor.presetManager;
    auto name = shownPresetName (manager);
    if (name.isEmpty())
        name = "My Rack";
    else if (manager.getCurrentCategory() != userCategory)
        name += " Edit";

    if (! manager.savingReplacesAnotherFile (name))
        return name;

    for (int n = 2; n < 1000; ++n)
    {
        const auto numbered = name + " " + juce::String (n);
        if (! manager.savingReplacesAnotherFile (numbered))
            return numbered;
    }

    return name; // saving it still asks first
}

void SavePresetDialog::open()
{
    const auto& pal = palette();
    const auto name = proposedName();
    errorText.clear();

    nameField.setText (name, false);
    replaceTarget = juce::File();
    replaceArmed = false;
    stopTimer();
    const auto font = sansFont (14.0f, true);
    nameField.setFont (font);
    nameField.applyFontToAllText (font);

    nameField.setColour (juce::TextEditor::backgroundColourId, pal.surfaceHigh);
    nameField.setColour (juce::TextEditor::textColourId, pal.ink);
    nameField.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    nameField.setColour (juce::TextEditor::highlightColourId, signalColour.withAlpha (0.35f));
    nameField.setColour (juce::TextEditor::highlightedTextColourId, pal.ink);
    nameField.setColour (juce::CaretComponent::caretColourId, signalColour);
    nameField.applyColourToAllText (pal.ink, true);

    const auto index = designPeakIndex (processor.presetManager.getDesignPeak());
    peakStrip.setSelected (index >= 0 ? index : 4);

    setVisible (true);
    toFront (true);
    resized();
    if (isShowing())
        nameField.grabKeyboardFocus();
    nameField.selectAll();
    repaint();
}

void SavePresetDialog::save (std::optional<juce::Time> clickedAt)
{
    // A second Return may arrive after the first one has saved and closed the dialog.
    if (! isVisible())
        return;

    auto& manager = processor.presetManager;
    const auto name = nameField.getText();

    if (manager.savingReplacesAnotherFile (name))
    {
        const auto target = PresetManager::getUserPresetFile (name);
        if (target != replaceTarget)
        {
            askToReplace (target, clickedAt);
            return;
        }

        // The rest of the double-click or double Return that raised the question falls within
        // the delay, as does a press before the question could be read. JUCE's click count is
        // no guide here: steady clicks, however slow, all count as one multi-click. A click is
        // timed by when it happened, not by when its turn came: an app held up for longer than
        // the delay would otherwise take the second click of a double-click as an answer.
        if (! canReplace())
            return;
        if (clickedAt.has_value() && *clickedAt < questionAskedAt + juce::RelativeTime::milliseconds (replaceDelayMs()))
            return;
    }

    juce::String error;
    if (manager.saveUserPreset (name, error))
    {
        close();
        return;
    }

    replaceTarget = juce::File();
    replaceArmed = false;
    stopTimer();
    errorText = error;
    repaint();
}

void SavePresetDialog::keepKeysInName()
{
    // The name is the only thing here that is typed into: a click elsewhere in the dialog
    // leaves the keys (and the caret) with it, and brings them to it from wherever else they
    // are.
    if (isShowing() && ! hasKeyboardFocus (true))
        nameField.grabKeyboardFocus();
}

void SavePresetDialog::close()
{
    stopTimer();
    setVisible (false);
    if (onClosed)
        onClosed();
}

void SavePresetDialog::askToReplace (const juce::File& target, std::optional<juce::Time> clickedAt)
{
    replaceTarget = target;
    replaceArmed = false;
    questionAskedAt = clickedAt.value_or (juce::Time::getCurrentTime());
    // Named as the preset that would be lost: the one its file holds, not the name typed.
    errorText = replaceQuestion (PresetManager::getNameHeldBy (target), folderLineBounds().getWidth());
    startTimer (replaceDelayMs());
    repaint();
}

void SavePresetDialog::forgetReplaceQuestion()
{
    if (replaceTarget == juce::File())
        return;

    replaceTarget = juce::File();
    replaceArmed = false;
    stopTimer();
    errorText.clear();
    repaint();
}

void SavePresetDialog::timerCallback()
{
    if (! isAskingToReplace())
    {
        stopTimer();
        return;
    }

    // A Return held down repeats: its repeats are not presses of their own.
    if (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey))
    {
        startTimer (50);
        return;
    }

    stopTimer();
    replaceArmed = true;
    repaint (buttonBounds (1));
}

//==============================================================================
juce::Rectangle<int> SavePresetDialog::panelBounds() const
{
    const auto c = getLocalBounds().getCentre();
    return { c.x - 280, c.y - 158, 560, 316 };
}

juce::Rectangle<int> SavePresetDialog::nameLabelBounds() const
{
    const auto c = getLocalBounds().getCentre();
    return { c.x - 256, c.y - 104, 240, 14 };
}

juce::Rectangle<int> SavePresetDialog::nameFieldBounds() const
{
    const auto c = getLocalBounds().getCentre();
    return { c.x - 256, c.y - 86, 512, 38 };
}

juce::Rectangle<int> SavePresetDialog::peakCaptionBounds() const
{
    const auto c = getLocalBounds().getCentre();
    return { c.x - 256, c.y - 32, 400, 14 };
}

juce::Rectangle<int> SavePresetDialog::peakStripBounds() const
{
    const auto c = getLocalBounds().getCentre();
    return { c.x - 256, c.y - 14, 512, 28 };
}

juce::Rectangle<int> SavePresetDialog::folderLineBounds() const
{
    const auto c = getLocalBounds().getCentre();
    return { c.x - 256, c.y + 26, 512, 16 };
}

juce::Rectangle<int> SavePresetDialog::buttonBounds (int button) const
{
    const auto c = getLocalBounds().getCentre();
    return { c.x + 38 + 114 * button, c.y + 106, 104, 30 };
}

//==============================================================================
void SavePresetDialog::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const int button = buttonBounds (0).contains (p) ? 0 : (buttonBounds (1).contains (p) ? 1 : -1);
    if (button == hoverButton)
        return;

    hoverButton = button;
    repaint();
}

void SavePresetDialog::mouseDown (const juce::MouseEvent& e)
{
    keepKeysInName();
    const auto p = e.getPosition();
    if (! panelBounds().contains (p) || buttonBounds (0).contains (p))
        close();
    else if (buttonBounds (1).contains (p))
        save (e.eventTime);
}

bool SavePresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        close();
        return true;
    }

    if (key == juce::KeyPress (juce::KeyPress::returnKey))
    {
        save();
        return true;
    }

    // The name field is the dialog's only control that takes keys. Passed on, Tab from the
    // dialog itself would hand them to a control behind it.
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        if (isShowing())
            nameField.grabKeyboardFocus();
        return true;
    }

    return false;
}

void SavePresetDialog::resized()
{
    nameField.setBounds (nameFieldBounds());
    peakStrip.setBounds (peakStripBounds());
}

void SavePresetDialog::paint (juce::Graphics& g)
{
    const auto& pal = palette();

    drawScrim (g, getLocalBounds());
    drawPanel (g, panelBounds(), "SAVE PRESET");

    const auto captionFont = monoFont (8.0f, 0.2f, true);
    drawLabel (g, "NAME", nameLabelBounds(), pal.inkSoft, captionFont, juce::Justification::centredLeft);
    frameBox (g, nameFieldBounds(), pal.rule);
    drawLabel (g, "DIALLED AGAINST A SOURCE PEAKING AT", peakCaptionBounds(), pal.inkSoft, captionFont, juce::Justification::centredLeft);

    // An error or the question before replacing takes the folder's place on its line.
    if (errorText.isNotEmpty())
        drawLabel (g, fitWithEllipsis (errorText, lineFont(), folderLineBounds().getWidth()), folderLineBounds(), signalColour, lineFont(), juce::Justification::centredLeft);
    else
        drawLabel (g,
                   PresetManager::getPresetFolder().getFullPathName(),
                   folderLineBounds(),
                   pal.inkSoft,
                   monoFont (8.0f, 0.04f, false),
                   juce::Justification::centredLeft);

    drawButton (g, buttonBounds (0), "CANCEL", true, hoverButton == 0, false);
    // REPLACE is dimmed for as long as a press of it is not taken.
    if (isAskingToReplace())
        drawButton (g, buttonBounds (1), "REPLACE", canReplace(), false, canReplace());
    else
        drawButton (g, buttonBounds (1), "SAVE", true, false, true);
}

} // namespace ox::bench
