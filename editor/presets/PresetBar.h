#pragma once

#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ox::bench
{

/** The strip under the header that shows and drives the current preset: previous and next,
    the name field that opens the browser, SAVE, the design peak (click to step it), the live
    source peak, the input trim and MATCH, which sets the trim so that the source meets the
    design peak. It polls the processor in refresh and repaints only on a shown change. */
class PresetBar : public juce::Component
{
public:
    /** Called by a click on the name field, when set. */
    std::function<void()> onOpenBrowser;
    /** Called by a click on SAVE, when set. */
    std::function<void()> onSave;

    explicit PresetBar (LumLumAudioProcessor& processor);
    ~PresetBar() override;

    /** Reads the source peak, design peak, trim, modified flag, name, category and note;
        stores them and repaints when any shown value changed (the source in tenths of a dB). */
    void refresh();

    /** The bar's hit zones: 0 previous, 1 name field, 2 next, 3 SAVE, 4 design peak, 5 MATCH;
        any other index gives an empty rectangle. */
    juce::Rectangle<int> zoneBounds (int zone) const;
    /** The first zone (0..5) that holds the point, or -1. */
    int zoneAt (juce::Point<int> position) const;

    /** The current preset's name (as much as the bar takes of it), or "No preset". */
    juce::String currentNameText() const;
    /** The trim (dB) that brings the source as last refreshed to the design peak. */
    float matchGain() const;

    /** The source readout's value: the source with one decimal while it is audible (above
        -80 dBFS), else two minus signs. */
    juce::String sourceText() const;

    /** What the MATCH button shows for the values as last refreshed. */
    struct MatchLook
    {
        juce::String text;
        bool enabled = false;
        bool primary = false;
    };
    MatchLook matchLook() const;

    int getNameWidth() const noexcept { return nameWidth; }
    /** The note as last refreshed. */
    const juce::String& getShownNote() const noexcept { return shownNote; }
    int getHoverZone() const noexcept { return hoverZone; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    LumLumAudioProcessor& processor;
    juce::String shownName;
    int shownCategory = -1; // the category tag's index as last refreshed, -1 for no preset
    juce::String shownNote;
    float sourceDb = -100.0f; // dBFS, as last refreshed
    float designDb = -10.0f; // dBFS, as last refreshed
    float inTrimDb = 0.0f; // dB, as last refreshed
    bool modified = false;
    int hoverZone = -1;
    int nameWidth = 400;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace ox::bench
