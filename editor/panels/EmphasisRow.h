#pragma once

#include "editor/controls/CellStrip.h"
#include "editor/controls/Chip.h"
#include "editor/controls/KnobCell.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace ox::bench
{

/** The focused station's emphasis controls in the emphasis view: the engage chip, where the
    emphasis acts and its scope, the mirror amount, the "Musical" stage with its note, notch,
    Q and partials, and one on/off chip per band, under a one-line hint for the emphasis
    display above. Every control is rebuilt when the station changes. */
class EmphasisRow : public juce::Component
{
public:
    /** The preferred widths of the row's chips, which the layout depends on. */
    struct ChipWidths
    {
        int engage = 0;
        int musical = 0;
        std::array<int, 4> bands {}; // B1 .. B4
    };

    /** Where everything goes, in the row's coordinates. */
    struct Layout
    {
        juce::Rectangle<int> engage;
        juce::Rectangle<int> routeStrip;
        juce::Rectangle<int> scopeStrip;
        juce::Rectangle<int> musical;
        std::array<juce::Rectangle<int>, 5> cells; // Mirror, Note, Notch, Q, Partials
        std::array<juce::Rectangle<int>, 4> bandChips; // B1 .. B4, right-aligned
    };

    explicit EmphasisRow (LumLumAudioProcessor& processor);
    ~EmphasisRow() override;

    /** Drops every control and builds them anew for the current station. */
    void rebuild();

    /** Moves the row to another station (0..5): rebuilds, lays out and repaints on a change. */
    void setStation (int newStation);
    int getStation() const noexcept { return station; }

    /** A knob row under the hint line and its margins. */
    static int getPreferredHeight();

    /** The layout on a row of that width. */
    static Layout layoutFor (int width, const ChipWidths& chipWidths);

    /** The current station's parameter id with that suffix. */
    juce::String paramId (const juce::String& suffix) const;

    /** The one-line hint drawn over the controls. */
    juce::String hintText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void addCell (const juce::String& suffix, const juce::String& label);

    LumLumAudioProcessor& processor;
    int station = 3;
    std::unique_ptr<Chip> engage;
    std::unique_ptr<Chip> musical;
    juce::OwnedArray<Chip> bandChips;
    std::unique_ptr<CellStrip> routeStrip;
    std::unique_ptr<CellStrip> scopeStrip;
    // Declared after the strips, so the links let go of them first.
    std::unique_ptr<juce::ParameterAttachment> routeLink;
    std::unique_ptr<juce::ParameterAttachment> scopeLink;
    juce::OwnedArray<KnobCell> cells;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmphasisRow)
};

} // namespace ox::bench
