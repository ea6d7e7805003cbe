#pragma once

#include "editor/controls/Chip.h"
#include "editor/controls/Fader.h"
#include "editor/controls/KnobCell.h"
#include "editor/controls/Rocker.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace ox::bench
{

/** All six stations side by side, one column per station in station order (not chain order):
    number, name and crest give-back, a circuit-model selector with step arrows, the station's
    knob cells in a grid, its bypass rocker, mix fader and emphasis chip. A click on a column
    focuses its station. The view also sets the bench's width while it is shown. */
class AllSixView : public juce::Component
{
public:
    /** One station's column. */
    struct Column
    {
        int station = 0; // 0..5
        juce::OwnedArray<KnobCell> cells; // in the order of knobCellsFor
        std::unique_ptr<Rocker> bypass; // "_bypass", inverted: on while the station runs
        std::unique_ptr<Fader> mix; // "_mix"
        std::unique_ptr<Chip> eq; // "_emph_on"
        int model = 0; // circuit model shown in the selector
        bool shownOn = false; // station on, as last drawn
        int shownCrestTenths = 0; // crest give-back as last drawn, tenths of a dB
    };

    /** Where a column's controls go, in the view's coordinates. */
    struct ColumnLayout
    {
        juce::Rectangle<int> bypass;
        std::vector<juce::Rectangle<int>> cells;
        juce::Rectangle<int> mix;
        juce::Rectangle<int> eq;
    };

    /** What a press at a point hits: a column (-1 for none) and, on a selector arrow, the
        model step it makes (-1 for "‹", +1 for "›", 0 elsewhere in the column). */
    struct Target
    {
        int column = -1;
        int step = 0;
    };

    /** Called when a click focuses a station; the bench sets it. */
    std::function<void (int)> onFocusStation;

    explicit AllSixView (LumLumAudioProcessor& processor);
    ~AllSixView() override;

    /** The 20 Hz poll while the view is shown: accents, on flags, crest give-backs and model
        indices; repaints a column whose drawn state changed. */
    void refresh();

    /** Frames the station's column (0..5); repaints when it changed. */
    void setFocusStation (int station);
    int getFocusStation() const noexcept { return focusStation; }

    /** Knob-grid columns of a station: its cell count / 3 rounded up, kept within 2..4. */
    static int columnsFor (int station);

    /** The most knob rows that any station needs, at least 1. */
    static int maxRows();

    /** The whole bench's design width in the all-six view: six columns of 79 units per grid
        column + 23, five 13-unit gaps and two 24-unit bench margins. */
    static int getPreferredWidth();

    /** The view's height, from the number font, the fader row and maxRows knob rows. */
    static int getPreferredHeight();

    /** A column's box: six columns of (viewWidth - 65) / 6 in one row, 13 apart. */
    static juce::Rectangle<int> columnBoundsFor (int index, int viewWidth);
    juce::Rectangle<int> columnBounds (int index) const { return columnBoundsFor (index, getWidth()); }

    /** The controls of a station's column in a column box; chipWidth is the EQ chip's width. */
    static ColumnLayout layoutColumn (int station, juce::Rectangle<int> column, int chipWidth);

    /** What a press at a point of a view of that width lands on. */
    static Target targetAt (juce::Point<int> position, int viewWidth);

    /** Moves the station's "_model" one step (+1 or -1) with wrap-around, as one complete
        gesture, then refreshes. */
    void stepModel (int station, int step);

    const Column& getColumn (int index) const { return columns[(size_t) index]; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    LumLumAudioProcessor& processor;
    std::array<Column, 6> columns;
    int focusStation = 3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AllSixView)
};

} // namespace ox::bench
