#pragma once

#include "editor/controls/Chip.h"
#include "editor/emphasis/BandPanel.h"
#include "editor/emphasis/EqDisplay.h"
#include "editor/panels/LineStroke.h"
#include "editor/panels/SpectrumAnalyser.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ox::bench
{

/** The dark panel at the top of the bench: the spectra of the rack's input and of the focused
    station's output, the station's emphasis equaliser drawn over them with the panel that
    edits its selected band, two chips that switch the emphasis and its musical stage, the
    name of the tap and the crest factor the chain has given back up to it.

    Spectrum, frequency labels and equaliser share one frequency axis: the display's, which
    runs from 20 Hz at its left edge to 20 kHz at its right edge, 10 units inside the well.

    A 30 Hz timer analyses the input ring and the tapped station's ring and repaints only what
    moved: the box around the lines where they were and where they are (down to the floor under
    the tap's fill), and the crest figure when its shown tenth changed. The display keeps
    its curve cached, so it only strokes it. */
class AnalyserWell : public juce::Component, public juce::Timer
{
public:
    explicit AnalyserWell (LumLumAudioProcessor& processor);
    ~AnalyserWell() override;

    /** Focuses a station (0..5): the display, its colour, the chips and the band panel follow. */
    void setStation (int newStation);

    /** Taps a station's output, 1..6 for stations 0..5 (held to that range); a new tap's
        spectrum starts again from the floor. */
    void setTap (int newTap);

    /** Shows or hides the two chips (hidden in the EMPHASIS view, whose row has its own). */
    void setChipsVisible (bool shouldBeVisible);

    /** One timer tick at a time in seconds (Time::getMillisecondCounterHiRes / 1000): both
        analyses moved by the time since the last tick (0.033 s the first time, held to
        0.004..0.25 s), the paths rebuilt and what moved repainted. An analysis whose ring has
        not moved since it last settled is not run again: the app at rest analyses nothing. */
    void tick (double nowSeconds);

    /** "04    VURAVAZOVI": the tap in two digits, four spaces, the station's name. */
    juce::String tapLabel() const;

    /** The crest factor in dB given back by the stations that are on, in chain order (the
        order the strip shows, from the "_pos" values), up to and including the tapped one. */
    float crestBackAtTap() const;

    // Plot geometry, in the well's coordinates.
    int plotHeight() const; // the well's height less the band panel and 28
    float xForFrequency (double hz) const; // the display's axis: 20 Hz at x 10, 20 kHz at width - 10
    float yForDb (float db) const; // +6 dB at 0, -78 dB at plotHeight, clamped
    juce::Rectangle<int> frequencyLabelBounds (int index) const; // 0..9: 20 Hz .. 20 kHz
    juce::Rectangle<int> spectrumArea() const; // all the spectra can touch
    juce::Rectangle<int> crestValueArea() const; // wide enough for any crest figure

    /** The analyser's 512 levels as a line across the plot, closed down to the floor when asked. */
    void buildSpectrumPath (const SpectrumAnalyser& analyser, juce::Path& path, bool closed) const;

    int getStation() const noexcept { return station; }
    int getTap() const noexcept { return tap; }
    bool areChipsVisible() const noexcept { return chipsVisible; }
    float getCrestBack() const noexcept { return crestBack; }
    EqDisplay& getEqDisplay() noexcept { return eqDisplay; }
    BandPanel& getBandPanel() noexcept { return bandPanel; }
    Chip* getEngageChip() const noexcept { return engageChip.get(); }
    Chip* getMusicalChip() const noexcept { return musicalChip.get(); }
    SpectrumAnalyser& getInputAnalyser() noexcept { return inputAnalyser; }
    SpectrumAnalyser& getTapAnalyser() noexcept { return tapAnalyser; }
    const juce::Path& getInputPath() const noexcept { return inputPath; }
    const juce::Path& getTapPath() const noexcept { return tapPath; }

    void paint (juce::Graphics& g) override;
    /** The display's nodes that lie under the chips, drawn above them. */
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    /** What one analyser was last fed: a ring whose writer has not moved on, analysed once
        more without changing a level, gives the same levels at every later tick too. */
    struct Feed
    {
        int writeIndex = -1;
        double sampleRate = 0.0;
        bool settled = false;
        float levelsBefore[SpectrumAnalyser::numBands] {};
    };

    /** frame: the ring's SpectrumAnalyser::longSize newest samples, oldest first, taken at
        the ring's writeIndex. */
    static void analyse (SpectrumAnalyser& analyser, Feed& feed, const float* frame, int writeIndex, double rate, double dt);
    void placeLevels (const SpectrumAnalyser& analyser, float* ys) const;
    void buildLine (const float* ys, juce::Path& path, bool closed) const;
    void repaintMovedLines (const float* nextInputY, const float* nextTapY);
    void setCrestText();
    void rebuildChips();
    void layoutBandPanel();
    void deleteSelectedBand();
    juce::Colour bandPanelColour() const;
    juce::String stationPrefix() const;

    LumLumAudioProcessor& processor;
    EqDisplay eqDisplay;
    BandPanel bandPanel;
    std::unique_ptr<Chip> engageChip;
    std::unique_ptr<Chip> musicalChip;
    bool chipsVisible = true;
    SpectrumAnalyser inputAnalyser;
    SpectrumAnalyser tapAnalyser;
    Feed inputFeed;
    Feed tapFeed;
    // The rings' newest samples, copied out before they are analysed: the audio thread
    // overwrites a ring's samples a lap on and must find no reader still at them.
    float inputFrame[SpectrumAnalyser::longSize] {};
    float tapFrame[SpectrumAnalyser::longSize] {};
    juce::Path inputPath;
    juce::Path tapPath;
    juce::Path tapFill;
    juce::Path strokeOutline; // a line's stroke, kept to reuse its room at every paint
    LineStroke lineStroke;
    float bandX[SpectrumAnalyser::numBands] {}; // the analysers' bands on the axis
    float inputY[SpectrumAnalyser::numBands] {}; // the points of the lines on screen
    float tapY[SpectrumAnalyser::numBands] {};
    int bandXWidth = -1; // the well's width bandX was placed for
    const int bandPanelHeight = BandPanel::getPreferredHeight(); // measured from its fonts once
    double lastTickSeconds = 0.0;
    int tap = 4; // station 3 (sat) until the bench view says otherwise
    int station = 3;
    float crestBack = 0.0f;
    int shownCrestTenths = 0;
    juce::Font titleFont, labelFont, tapFont, crestValueFont, crestUnitFont;
    int crestUnitWidth = 0;
    juce::String crestText; // crestBack with one decimal, as drawn
    int crestTextWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyserWell)
};

} // namespace ox::bench
