#pragma once

#include "editor/BenchView.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The plug-in's editor: one bench view laid out in design units and drawn through a single
    uniform scale. It opens at the user's last scale (or one that fits the screen), keeps that
    scale in the processor's state as "editorScale" and drives the bench's 20 Hz refresh. */
class LumLumAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer
{
public:
    explicit LumLumAudioProcessorEditor (LumLumAudioProcessor& processor);
    ~LumLumAudioProcessorEditor() override;

    /** Sizes the editor for the bench's current design size at the stored (or fitted) scale,
        each side to the nearest pixel, with resize limits of 0.55x to 1x the design size at
        its aspect ratio. In a window of its own, a resize also stops where the window would
        leave its screen's work area. */
    void applySavedScale();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    ox::bench::BenchView& getBench() noexcept { return bench; }

private:
    /** The resize limits and the design's aspect ratio, and for an editor in a window of its
        own the screen: the window grows no further than the edges of its screen's work area
        (unless the minimum size is larger), and the edges opposite those the user pulls stay
        where they are. */
    class ScreenConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit ScreenConstrainer (LumLumAudioProcessorEditor& owner) : editor (owner) {}

        void checkBounds (juce::Rectangle<int>& bounds,
                          const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits,
                          bool isStretchingTop,
                          bool isStretchingLeft,
                          bool isStretchingBottom,
                          bool isStretchingRight) override;

        /** Forgets the size last granted to a stretch: the editor has taken a size of its own. */
        void forgetGrantedSize() noexcept { grantedSize.reset(); }

    private:
        LumLumAudioProcessorEditor& editor;
        std::optional<juce::Point<int>> grantedSize; // the size the last stretch was given, until the next request
    };

    /** The window that the editor stands in, when it has one of its own on the desktop, with
        its outer bounds on the screen (its frame included) and its screen's work area. */
    struct WindowOnScreen
    {
        juce::Component* window = nullptr;
        juce::Rectangle<int> outer;
        juce::Rectangle<int> workArea;
    };
    std::optional<WindowOnScreen> windowOnScreen() const;

    /** Moves the window that the editor stands in, when it has one of its own, back inside the
        screen it is on. */
    void keepWindowOnScreen();

    LumLumAudioProcessor& processor;
    ScreenConstrainer screenConstrainer { *this };
    ox::bench::BenchView bench;
    bool applyingScale = false; // true while applySavedScale runs: its resizes are not the user's
    int lastAppliedWidth = 0; // editor size that applySavedScale last set, in pixels
    int lastAppliedHeight = 0;
    double lastAppliedScale = 0.0; // the scale that gave that size
    bool resizedAwayByUser = false; // a resize has left that size since applySavedScale set it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumLumAudioProcessorEditor)
};
