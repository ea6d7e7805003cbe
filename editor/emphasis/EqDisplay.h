#pragma once

#include "editor/emphasis/EmphasisResponse.h"
#include "engine/EmphasisFilter.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The focused station's emphasis equaliser as an interactive curve: the summed response of
    its four bands and its musical stage, one node per band in use and the musical node. The
    user adds bands by clicking empty space, drags nodes, bypasses a band with the right
    button (or Alt) and changes Q with the wheel.

    The parameter tree is the only store: the display re-reads the station's band parameters
    on a 30 Hz timer and whenever it is edited, resized or asked to, and writes every change as
    a complete gesture of its own. The curve is designed with the engine's own emphasis filter
    at the rate the engine runs it (the host rate times the oversampling factor in use), so
    what is drawn is what the station does. Not opaque: the spectrum beneath shows through.

    Message thread only; parameter values are read through their atomic raw values. */
class EqDisplay : public juce::Component, public juce::Timer
{
public:
    explicit EqDisplay (LumLumAudioProcessor& processor);
    ~EqDisplay() override;

    /** Called with the newly selected band 0..3, or -1 when the selection is cleared; called
        again with the same band when the curve changed under it, so a band editor re-reads. */
    std::function<void (int)> onBandSelected;

    /** Shows another station (clamped to 0..5); clears the selection first. */
    void setStation (int newStation);

    /** The station's colour; the display draws it brightened by 0.85 at saturation 0.35. */
    void setStationColour (juce::Colour stationColour);

    /** Selects a band in use (0..3); anything else, or a band that is Off, clears the selection. */
    void setSelectedBand (int band);

    /** readBands, then a repaint: for the owner after another panel edited a band. */
    void refreshBands();

    /** Reads the station's parameters and, when any value the curve depends on, the size or
        the design rate changed, designs the filter again and rebuilds the curve. Returns
        whether anything the display draws from the parameters changed since the last read:
        the curve, a node (also a bypassed band's, which leaves the curve alone), the musical
        stage or the engaged state that dims the curve. */
    bool readBands();

    int getStation() const noexcept { return station; }
    int getSelectedBand() const noexcept { return selectedBand; }
    int getHoverBand() const noexcept { return hoverBand; }
    int getDragBand() const noexcept { return dragBand; }
    bool isMusicalNodeHovered() const noexcept { return musicalHover; }
    bool isMusicalNodeDragged() const noexcept { return musicalDrag; }
    juce::Colour getColour() const noexcept { return colour; }

    /** The filter set that the curve shows; bandPartials of a Musical band gives its partials. */
    const ox::EmphasisFilter& getDesign() const noexcept { return design; }
    const juce::Path& getCurvePath() const noexcept { return curvePath; }
    const juce::Path& getFillPath() const noexcept { return fillPath; }

    /** The rate the engine runs the emphasis at: the processor's rate (48 kHz before it is
        prepared) times the oversampling factor in use. */
    double designRate() const;

    // The mapping shared by drawing and editing; the whole height is the plot.
    double frequencyToX (double hz) const; // 20 Hz at 0, 20 kHz at the width, not clamped
    double xToFrequency (float x) const; // held to 20 Hz .. 20 kHz
    double gainToY (double db) const; // +30 dB at the top, -30 dB at the bottom, clamped
    double yToGain (float y) const; // held to -30 .. +30 dB

    /** The musical node: its note's frequency and its gain, held inside the display's width
        (notes below 20 Hz stand at the left edge, where they can still be grabbed). */
    juce::Point<double> musicalNodePosition() const;

    /** The partial frequencies of a Musical band up to 20 kHz (empty for any other band). */
    std::vector<double> partialFrequencies (int band) const;

    /** Whether a press at this point (in the display's coordinates) would take a band node or
        the musical node. */
    bool hasNodeAt (juce::Point<float> p) const;

    /** The part of the display that its owner covers with components of its own (the well's
        chips), in the display's coordinates. The nodes there are left out of paint: the owner
        draws them above those components with paintCoveredNodes, so no node hides under them. */
    void setCoveredArea (const juce::RectangleList<int>& area);

    /** The nodes inside the covered area, as paint draws them elsewhere; the graphics context
        is in the display's coordinates. */
    void paintCoveredNodes (juce::Graphics& g);

    /** Ratio per unit of wheel delta: Q is multiplied by 2^(wheelQRate * deltaY), so turns
        add up and a turn back returns to the same Q. 2 / ln 2 makes one small step change Q
        by 1 + 2 deltaY. */
    static constexpr double wheelQRate = 2.885390081777927;

    static constexpr float bandHitRadius = 15.0f; // a press closer than this grabs a band node
    static constexpr float musicalHitRadius = 12.0f; // a press this close or closer grabs the musical node

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    /** The single-band curve drawn under the mouse, kept until the band, size or rate changes. */
    struct FocusCurve
    {
        int band = -1;
        ox::EmphasisBandConfig config;
        double rate = 0.0;
        int width = -1, height = -1;
        juce::Path path;
        int partials = 0; // partial stages of a Musical band's own design
    };

    juce::String stationPrefix() const;
    juce::String bandParameterId (int band, const char* suffix) const;
    float rawValue (const juce::String& id) const;
    void setParameter (const juce::String& id, float plainValue);
    int bandType (int band) const; // integer part of "_type"; 0 when missing

    void rebuildPaths (const EmphasisResponse& response, juce::Path* curve, juce::Path* fill) const;
    void rebuildPaintedPaths();
    const FocusCurve& focusCurve (int band);
    void clearSelection();

    int bandAt (juce::Point<float> p) const;
    bool isOverMusicalNode (juce::Point<float> p) const;
    int newBandTypeFor (float x) const;

    void paintMusicalStage (juce::Graphics& g);
    void paintMusicalNode (juce::Graphics& g);
    void paintFocusBand (juce::Graphics& g, int band);
    void paintBandNodes (juce::Graphics& g);
    void paintBandNode (juce::Graphics& g, int band, const juce::Font& numberFont);
    void excludeCoveredArea (juce::Graphics& g) const;
    void paintBandPartials (juce::Graphics& g, int band);
    void drawValueLabel (juce::Graphics& g, const juce::String& text, juce::Point<double> node, bool musical, juce::Colour textColour, juce::Colour outline);

    LumLumAudioProcessor& processor;
    int station = 3;
    juce::Colour colour { 0xffdfeae0 };
    juce::Path curvePath;
    juce::Path fillPath;
    juce::Path curveOutline; // curvePath stroked, kept until the curve changes
    juce::Path paintedFill; // fillPath without the points its neighbours' line already passes through
    ox::EmphasisFilter design;
    EmphasisResponse response;
    ox::EmphasisConfig cachedConfig;
    ox::EmphasisConfig drawnConfig; // cachedConfig less what is not drawn (bands that are Off, a musical stage that is off)
    bool drawnEngaged = false;
    int cachedWidth = -1;
    int cachedHeight = -1;
    double cachedSampleRate = 0.0;
    int dragBand = -1;
    int hoverBand = -1;
    int selectedBand = -1;
    bool musicalDrag = false;
    bool musicalHover = false;
    FocusCurve focus;
    ox::EmphasisFilter focusDesign; // a hovered Musical band on its own
    juce::RectangleList<int> coveredArea; // where the owner draws the nodes, above its own components

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDisplay)
};
