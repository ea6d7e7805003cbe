#pragma once

#include "editor/BenchView.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
        with resize limits of 0.55x to 1x the design size at its aspect ratio. */
    void applySavedScale();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    ox::bench::BenchView& getBench() noexcept { return bench; }

private:
    /** Moves the window that the editor stands in, when it has one of its own, back inside the
        screen it is on. */
    void keepWindowOnScreen();

    LumLumAudioProcessor& processor;
    ox::bench::BenchView bench;
    bool applyingScale = false; // true while applySavedScale runs: its resizes are not the user's
    int lastAppliedWidth = 0; // editor size that applySavedScale last set, in pixels
    int lastAppliedHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumLumAudioProcessorEditor)
};
