#pragma once

#include "editor/controls/CellStrip.h"
#include "editor/controls/Chip.h"
#include "editor/controls/KnobCell.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The small dark panel that edits the emphasis band selected on the equaliser display: its
    on switch, its type, its frequency, gain and Q, and a delete and a close button. Every
    control is bound straight to the band's parameters, so the panel keeps no band values of
    its own; it builds its controls anew for each station, band and colour it is shown for.

    The analyser well owns it, places it near its bottom and wires its callbacks to the
    display. The delete and close buttons live as long as the panel: whatever their callbacks
    rebuild, they never destroy the button that is calling them. */
class BandPanel : public juce::Component
{
public:
    /** A 26 x 23 button that draws a cross ("X") or a bin (any other glyph) and acts on the
        press of any mouse button. */
    class TinyButton : public juce::Component
    {
    public:
        juce::String glyph;
        juce::Colour colour { juce::Colours::transparentBlack }; // outline and glyph
        std::function<void()> onClick;

        bool isHovered() const noexcept { return hover; }

        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

    private:
        bool hover = false;
    };

    /** Called when the delete button is pressed. */
    std::function<void()> onDeleteBand;

    /** Called when the close button is pressed. */
    std::function<void()> onClose;

    /** Called after the band's type changed, here or anywhere else. */
    std::function<void()> onBandEdited;

    /** The number of partials the display's design holds for the shown band (0 when none). */
    std::function<int()> getPartialCount;

    explicit BandPanel (LumLumAudioProcessor& processor);
    ~BandPanel() override;

    /** Shows a band (0..3) of a station (0..5) in a colour, building the controls anew; the
        same three values again do nothing. A band of -1 releases the controls and hides the
        panel. */
    void showBand (int station, int band, juce::Colour colour);

    static int getPreferredWidth() { return 466; }
    static int getPreferredHeight();

    /** The line the analyser well shows where the panel sits while no band is selected. */
    static void drawHint (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

    /** "BAND n", and for a Musical band its note and its partial count. */
    juce::String titleText() const;

    /** Where the title is drawn. */
    juce::Rectangle<int> titleBounds() const;

    int getStation() const noexcept { return station; }
    int getBand() const noexcept { return band; }
    juce::Colour getColour() const noexcept { return colour; }

    ox::bench::Chip* getOnChip() const noexcept { return onChip.get(); }
    ox::bench::CellStrip* getTypeRowTop() const noexcept { return typeRowTop.get(); }
    ox::bench::CellStrip* getTypeRowBottom() const noexcept { return typeRowBottom.get(); }
    int getNumKnobCells() const noexcept { return knobCells.size(); }
    ox::bench::KnobCell* getKnobCell (int index) const noexcept { return knobCells[index]; }
    TinyButton& getDeleteButton() noexcept { return deleteButton; }
    TinyButton& getCloseButton() noexcept { return closeButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String paramId (const char* suffix) const;
    void rebuild (juce::Colour newColour);
    std::unique_ptr<ox::bench::CellStrip> makeTypeRow (int firstRow);
    void selectType (int row);
    void typeChanged (float plainValue);

    LumLumAudioProcessor& processor;
    int station = 3;
    int band = -1;
    std::unique_ptr<ox::bench::Chip> onChip;
    std::unique_ptr<ox::bench::CellStrip> typeRowTop;
    std::unique_ptr<ox::bench::CellStrip> typeRowBottom;
    std::unique_ptr<juce::ParameterAttachment> typeAttachment;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> titleSources; // what the title is drawn from
    juce::OwnedArray<ox::bench::KnobCell> knobCells;
    TinyButton deleteButton;
    TinyButton closeButton;
    juce::Colour colour { 0xff683e9c };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPanel)
};
