#pragma once

#include "editor/controls/CellStrip.h"
#include "editor/presets/PresetDrawing.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace ox::bench
{

/** The overlay in which the user names the current sound and saves it as a user preset, and
    picks the design peak it was dialled against (stored at once). A dimmed backdrop over the
    whole bench and a 560 x 316 panel in its centre. Saving never replaces another preset's
    file without asking: the first SAVE of such a name asks, and REPLACE stays dimmed and deaf
    until the question has been on screen for longer than a double-click; any press of REPLACE
    or Return after that replaces. */
class SavePresetDialog : public juce::Component,
                         public juce::Timer
{
public:
    /** Called after every close of the dialog, when set. */
    std::function<void()> onClosed;

    /** The design peaks of the eight cells, in dBFS. */
    static constexpr const std::array<float, 8>& designPeakChoices = designPeakSteps;

    explicit SavePresetDialog (LumLumAudioProcessor& processor);
    ~SavePresetDialog() override;

    /** Proposes a name, selects the design peak's cell, shows the dialog in front and puts the
        keyboard focus into the name field with its text selected. */
    void open();

    /** The name proposed on opening: the current preset's own for a user preset, the name
        plus " Edit" for a factory preset, "My Rack" with none; numbered on (" 2", " 3" ...)
        while it would replace another preset's file. */
    juce::String proposedName() const;

    juce::Rectangle<int> panelBounds() const;
    juce::Rectangle<int> nameLabelBounds() const;
    juce::Rectangle<int> nameFieldBounds() const;
    juce::Rectangle<int> peakCaptionBounds() const;
    juce::Rectangle<int> peakStripBounds() const;
    /** The folder path, or in its place the error or the question before replacing. */
    juce::Rectangle<int> folderLineBounds() const;
    /** 0 CANCEL, 1 SAVE. */
    juce::Rectangle<int> buttonBounds (int button) const;

    juce::TextEditor& getNameField() noexcept { return nameField; }
    CellStrip& getPeakStrip() noexcept { return peakStrip; }
    const juce::String& getErrorText() const noexcept { return errorText; }
    /** True while the dialog asks before replacing another preset's file. */
    bool isAskingToReplace() const noexcept { return replaceTarget != juce::File(); }
    /** True once the question has been on screen long enough for a press to answer it. */
    bool canReplace() const noexcept { return isAskingToReplace() && replaceArmed; }

    /** How long the question stands before REPLACE or Return acts, in ms: longer than a
        double-click, so that no part of the gesture that raised it can answer it. */
    static int replaceDelayMs();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    /** Lets REPLACE act and draws it as active, once the question has stood for
        replaceDelayMs and Return, if it raised the question, has been let go. */
    void timerCallback() override;

private:
    /** A press of SAVE (or REPLACE), at the time the click happened, or of Return. */
    void save (std::optional<juce::Time> clickedAt = {});
    void close();
    /** Gives the name field the keys, unless something in the dialog holds them. */
    void keepKeysInName();
    void askToReplace (const juce::File& target, std::optional<juce::Time> clickedAt);
    void forgetReplaceQuestion();

    LumLumAudioProcessor& processor;
    juce::TextEditor nameField;
    CellStrip peakStrip;
    juce::String errorText; // the last save failure, or the question before replacing
    int hoverButton = -1; // 0 CANCEL, 1 SAVE, -1 none
    juce::File replaceTarget; // the other preset's file that the user was asked about
    bool replaceArmed = false; // the question has stood long enough to be answered
    juce::Time questionAskedAt; // when the press that raised the question happened

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};

} // namespace ox::bench
