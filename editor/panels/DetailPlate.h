#pragma once

#include "editor/controls/Chip.h"
#include "editor/controls/Fader.h"
#include "editor/controls/KnobCell.h"
#include "editor/panels/ModelChips.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ox::bench
{

/** The raised plate under the station strip in the focus view: everything about the focused
    station. A triangle on its top edge points at the station's tile. Left, the circuit model
    (chips and a dark window with its pictogram, name and caption); middle, the station's
    name, a status read-out, the Mix fader, the Auto Stage chip and the knob cells; right, the
    model's harmonic print and the crest the station gives back. */
class DetailPlate : public juce::Component
{
public:
    explicit DetailPlate (LumLumAudioProcessor& processor);
    ~DetailPlate() override;

    /** Shows another station (0..5): new chips, knob cells, fader and chip. Nothing when it
        is already shown. */
    void setStation (int station);

    /** Where the pointer's tip stands, in the plate's x; repaints on a change. */
    void setPointerX (int x);

    /** Re-creates the station's knob cells, Mix fader and Auto Stage chip. */
    void rebuildCells();

    /** The 20 Hz poll: control accents, the read-out, the crest given back and the drive that
        the harmonic print is drawn at. Repaints only when something drawn changed. */
    void refresh();

    /** The plate's height in design units without its 9-unit pointer band; the same for every
        station, so the bench's size never follows the focus. */
    static int getPreferredHeight();

    /** The status read-out of the saturation station at a drive in dB: the estimated total
        harmonic distortion, "THD 0.1 %" ... */
    static juce::String thdReadout (float driveDb);

    int getStation() const noexcept { return station; }
    int getPointerX() const noexcept { return pointerX; }
    const juce::String& getReadout() const noexcept { return readout; }
    float getCrestBack() const noexcept { return crestBack; }
    const ModelChips& getChips() const noexcept { return chips; }
    int getNumCells() const noexcept { return cells.size(); }
    KnobCell& getCell (int index) { return *cells[index]; }
    Fader& getMixFader() { return *mixFader; }
    Chip& getAutoStageChip() { return *autoStageChip; }

    /** The top of the dark model window, under the chips. */
    int modelWindowTop() const;

    /** The right end of the content area, 20 in from the plate's right edge. */
    int contentRight() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void paintHarmonicPrint (juce::Graphics& g, int xr, int yb);

    LumLumAudioProcessor& processor;
    int station = 3;
    int pointerX = 0;
    ModelChips chips;
    juce::OwnedArray<KnobCell> cells;
    std::unique_ptr<Fader> mixFader;
    std::unique_ptr<Chip> autoStageChip;
    juce::String readout; // the status read-out as drawn
    float crestBack = 0.0f; // dB, the crest give-back as drawn
    float driveDb = 0.0f; // the station's drive as the harmonic print is drawn

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPlate)
};

} // namespace ox::bench
