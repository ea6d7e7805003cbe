/*
 * Draws the analyser well: the input spectrum and one tap station's spectrum as lines over an
 * equaliser display, with the tap's name and the crest give-back summed up to that tap. A 30 Hz
 * timer copies the newest frames from the input ring and the tap station's ring and feeds each
 * into its own SpectrumAnalyser. It then maps the levels to heights and repaints only the box that
 * the moved lines sweep. Two chips for the station's EQ flags lie on the display. resized places
 * them and tells the display which area they cover, and paintOverChildren draws the covered nodes
 * above them. A band panel shows under the plot while the display has a band selected, and its
 * callbacks edit or delete that band.
 */
#include "editor/panels/AnalyserWell.h"
#include "editor/panels/InkedImageCache.h"

#include "editor/BenchShared.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "editor/style/StationDescriptors.h"

#include <algorithm>
#include <cmath>

namespace ox::bench
{

namespace
{
    // Axis labels; the frequency and text arrays are paired by index.
    constexpr int numLabels = 10;
    constexpr double labelFrequencies[numLabels] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    constexpr const char* labelTexts[numLabels] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };

    // Rounded up so that label boxes never clip a glyph.
    int fontHeight (const juce::Font& font) { return (int) std::ceil (font.getHeight()); }

    const juce::String crestUnit (" dB");

    /** A chip over the equaliser display: where it covers one of the display's nodes, a press
        takes the node (the well draws the nodes above its chips). */
    class ChipOverDisplay final : public Chip
    {
    public:
        // Only a reference to the display is kept, so the display must outlive the chip.
        ChipOverDisplay (juce::AudioProcessorValueTreeState& tree, const juce::String& id, juce::String label, const EqDisplay& d)
            : Chip (tree, id, std::move (label)), display (d)
        {
        }

        // The point is moved from chip coordinates into the display's. Returning false over a node
        // lets the press fall through to the display behind the chip.
        bool hitTest (int x, int y) override { return ! display.hasNodeAt (display.getLocalPoint (this, juce::Point<int> (x, y)).toFloat()); }

    private:
        const EqDisplay& display;
    };
} // namespace

// The unit's width is measured once here because its text and font never change.
AnalyserWell::AnalyserWell (LumLumAudioProcessor& p)
    : processor (p), eqDisplay (p), bandPanel (p), titleFont (monoFont (8.0f, 0.2f, true)), labelFont (monoFont (8.0f, 0.14f, false)), tapFont (sansFontStretched (23.0f, 74.0f)), crestValueFont (sansFontStretched (58.0f, 66.0f)), crestUnitFont (monoFont (13.0f, 0.0f, true)), crestUnitWidth ((int) std::ceil (textWidth (crestUnit, crestUnitFont)))
{
    // Sets the crest text before the first paint, from the initial crestBack.
    setCrestText();
    addAndMakeVisible (eqDisplay, -1);
    eqDisplay.setStation (station);
    eqDisplay.setStationColour (stationColour (station));
    // Starts hidden; layoutBandPanel shows it only while a band is selected.
    addChildComponent (bandPanel, -1);

    eqDisplay.onBandSelected = [this] (int band)
    {
        // The full-width strip is repainted because paint draws the hint there only while no band
        // is selected.
        bandPanel.showBand (station, band, bandPanelColour());
        layoutBandPanel();
        repaint (bandPanel.getBounds().withX (0).withWidth (getWidth()));
    };
    bandPanel.getPartialCount = [this]
    {
        const int band = eqDisplay.getSelectedBand();
        // Only bands 0..3 have a partial count; any other selection, including -1, gives 0.
        return band >= 0 && band < 4 ? eqDisplay.getDesign().bandPartials[band] : 0;
    };
    bandPanel.onClose = [this]
    { eqDisplay.setSelectedBand (-1); };
    bandPanel.onDeleteBand = [this]
    { deleteSelectedBand(); };
    bandPanel.onBandEdited = [this]
    {
        eqDisplay.refreshBands();
        repaint();
    };

    // Built after the callbacks are set; the chips take the current station's parameter ids.
    rebuildChips();
    // The display is drawn again only when it changes, not under every tick's spectra, and
    // copied only where it has ink.
    eqDisplay.setCachedComponentImage (new InkedImageCache (eqDisplay));
    // Drives tick through timerCallback.
    startTimerHz (30);
}

AnalyserWell::~AnalyserWell()
{
    stopTimer();
    // The lambda captures this, so it is cleared before the well's members go.
    eqDisplay.onBandSelected = nullptr;
}

//==============================================================================
juce::String AnalyserWell::stationPrefix() const
{
    return stationSpecs[station].idPrefix;
}

juce::Colour AnalyserWell::bandPanelColour() const
{
    return stationColour (station).brighter (0.85f).withSaturation (0.35f);
}

void AnalyserWell::setStation (int newStation)
{
    // Clamped to 0..numStations-1. The same station returns early, so the chips are not rebuilt.
    newStation = juce::jlimit (0, numStations - 1, newStation);
    if (newStation == station)
        return;

    station = newStation;
    eqDisplay.setStation (station);
    eqDisplay.setStationColour (stationColour (station));
    rebuildChips();
    layoutBandPanel();
    repaint();
}

void AnalyserWell::setTap (int newTap)
{
    // The tap is 1-based (1..numStations), unlike the 0-based station.
    newTap = juce::jlimit (1, numStations, newTap);
    if (newTap == tap)
        return;

    tap = newTap;
    // Resetting the feed keeps the next analyse from skipping a "settled" frame. Levels at -140 dB
    // clamp to the plot floor, so the tap line restarts from the bottom.
    tapFeed = {};
    std::fill (std::begin (tapAnalyser.levelDb), std::end (tapAnalyser.levelDb), -140.0f);
    placeLevels (tapAnalyser, tapY);
    buildLine (tapY, tapPath, false);
    buildLine (tapY, tapFill, true);
    repaint();
}

void AnalyserWell::setChipsVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == chipsVisible)
        return;

    chipsVisible = shouldBeVisible;
    // Only chips that exist are toggled. resized then lays them out and updates the display's
    // covered area.
    for (auto* chip : { engageChip.get(), musicalChip.get() })
        if (chip != nullptr)
            chip->setVisible (chipsVisible);

    resized();
    repaint();
}

void AnalyserWell::rebuildChips()
{
    // Each chip binds the station's prefix plus a suffix, takes the station accent, starts hidden
    // unless chips are shown, and is raised above the display. Assigning a new chip destroys the
    // old one.
    const auto make = [this] (const juce::String& suffix, const juce::String& label)
    {
        auto chip = std::make_unique<ChipOverDisplay> (processor.apvts, stationPrefix() + suffix, label, eqDisplay);
        chip->setAccent (stationColour (station));
        chip->setOnDark (true);
        addChildComponent (*chip, -1);
        chip->setVisible (chipsVisible);
        chip->toFront (false);
        return chip;
    };

    engageChip = make ("_emph_on", "Engage EQ");
    musicalChip = make ("_mus_on", "Musical");
    // Places the new chips and resets the covered area to their bounds.
    resized();
}

void AnalyserWell::layoutBandPanel()
{
    // The panel is at most its preferred width and 20 less than the well, never negative. It is
    // centred and sits 24 above the bottom.
    const int pw = juce::jmax (0, juce::jmin (getWidth() - 20, BandPanel::getPreferredWidth()));
    const int ph = bandPanelHeight;
    bandPanel.setBounds ((getWidth() - pw) / 2, getHeight() - ph - 24, pw, ph);

    const bool visible = eqDisplay.getSelectedBand() >= 0;
    bandPanel.setVisible (visible);
    if (visible)
        bandPanel.toFront (false);
}

void AnalyserWell::deleteSelectedBand()
{
    const int band = eqDisplay.getSelectedBand();
    if (band < 0)
        return;

    // The band is removed by setting its "_type" parameter to the value 0. The gesture makes the
    // host record one edit.
    if (auto* parameter = processor.apvts.getParameter (stationPrefix() + "_eq" + juce::String (band) + "_type"))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (0.0f));
        parameter->endChangeGesture();
    }

    // Deselecting hides the panel on the next layout and lets the hint show.
    eqDisplay.setSelectedBand (-1);
    eqDisplay.refreshBands();
}

//==============================================================================
void AnalyserWell::timerCallback()
{
    // The millisecond counter is turned into seconds.
    tick (juce::Time::getMillisecondCounterHiRes() * 0.001);
}

void AnalyserWell::tick (double nowSeconds)
{
    // dt is clamped to 4..250 ms so a stall cannot jump the decay. The first tick assumes 33 ms,
    // one 30 Hz period.
    const double dt = lastTickSeconds > 0.0 ? juce::jlimit (0.004, 0.25, nowSeconds - lastTickSeconds) : 0.033;
    lastTickSeconds = nowSeconds;

    // Falls back to 48 kHz when no rate is set yet.
    const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;

    // Both frames are copied out first and analysed after: the audio thread overwrites a
    // ring's samples a lap on. Each ring's index is loaded with acquire, which makes the
    // samples behind it whole, and each copy is counted when it is done: from its next block
    // on, the audio thread writes after the copies it has seen finished.
    constexpr int n = SpectrumAnalyser::longSize;
    const int inputWrite = processor.inputScopeWrite.load (std::memory_order_acquire);
    for (int k = 0; k < n; ++k)
        inputFrame[k] = processor.inputScope[(inputWrite - n + k) & LumLumAudioProcessor::scopeMask];
    processor.inputScopeCopies.fetch_add (1, std::memory_order_release);
    const auto& ring = processor.engine.scopes[juce::jlimit (0, numStations - 1, tap - 1)];
    // tap - 1 picks the station's ring. The index returned marks whether new samples arrived since
    // the last tick.
    const int tapWrite = ring.copyNewest (tapFrame, n);

    analyse (inputAnalyser, inputFeed, inputFrame, inputWrite, rate, dt);
    analyse (tapAnalyser, tapFeed, tapFrame, tapWrite, rate, dt);

    float nextInputY[SpectrumAnalyser::numBands], nextTapY[SpectrumAnalyser::numBands];
    placeLevels (inputAnalyser, nextInputY);
    placeLevels (tapAnalyser, nextTapY);
    repaintMovedLines (nextInputY, nextTapY);

    crestBack = crestBackAtTap();
    // Compared in tenths, which matches the one-decimal text. For example, 3.24 and 3.16 both give
    // 32, so nothing is repainted.
    const int tenths = juce::roundToInt (crestBack * 10.0f);
    if (tenths != shownCrestTenths)
    {
        shownCrestTenths = tenths;
        setCrestText();
        repaint (crestValueArea());
    }
}

void AnalyserWell::analyse (SpectrumAnalyser& analyser, Feed& feed, const float* frame, int writeIndex, double rate, double dt)
{
    // Frames are the same when neither the write index nor the rate has changed.
    const bool sameFrames = writeIndex == feed.writeIndex && rate == feed.sampleRate;
    if (sameFrames && feed.settled)
        return;

    std::copy (std::begin (analyser.levelDb), std::end (analyser.levelDb), feed.levelsBefore);
    analyser.process (frame, SpectrumAnalyser::longSize, 0, rate, dt); // the frame as a full ring, its newest sample last

    // Settled only when the input was unchanged and this pass left every level as it was.
    feed.settled = sameFrames && std::equal (std::begin (analyser.levelDb), std::end (analyser.levelDb), feed.levelsBefore);
    feed.writeIndex = writeIndex;
    feed.sampleRate = rate;
}

void AnalyserWell::repaintMovedLines (const float* nextInputY, const float* nextTapY)
{
    // A settled spectrum (silence, a paused transport) costs no repaint. What moved is the box
    // around a line where it was and where it is now; the tap's fill reaches the floor.
    constexpr int numBands = SpectrumAnalyser::numBands;
    const bool inputMoved = ! std::equal (nextInputY, nextInputY + numBands, inputY);
    const bool tapMoved = ! std::equal (nextTapY, nextTapY + numBands, tapY);
    if (! (inputMoved || tapMoved))
        return;

    const auto floor = (float) plotHeight();
    // top starts at the floor and bottom at 0, so each span only widens the box.
    float top = floor, bottom = 0.0f;
    const auto span = [&] (const float* ys)
    {
        const auto [low, high] = std::minmax_element (ys, ys + numBands);
        top = std::min (top, *low);
        bottom = std::max (bottom, *high);
    };

    if (inputMoved)
    {
        span (inputY);
        span (nextInputY);
        std::copy (nextInputY, nextInputY + numBands, inputY);
        buildLine (inputY, inputPath, false);
    }
    if (tapMoved)
    {
        span (tapY);
        span (nextTapY);
        // The fill reaches the floor, so any move of the tap line dirties down to it.
        bottom = floor;
        std::copy (nextTapY, nextTapY + numBands, tapY);
        buildLine (tapY, tapPath, false);
        buildLine (tapY, tapFill, true);
    }

    // The strokes reach 1.1 units past their points, anti-aliasing one more pixel.
    const auto box = juce::Rectangle<float>::leftTopRightBottom (bandX[0], top, bandX[numBands - 1], bottom);
    // The 2.5-unit margin covers the 1.1 stroke overhang plus anti-aliasing, clipped to the
    // spectrum area.
    const auto dirty = box.expanded (2.5f).getSmallestIntegerContainer().getIntersection (spectrumArea());
    if (! dirty.isEmpty())
        repaint (dirty);
}

float AnalyserWell::crestBackAtTap() const
{
    // The order the strip shows: the processor publishes its own only from an audio block,
    // and with the audio stopped a preset's new order would not show here.
    int order[numStations];
    // Fills order with station indices in strip order.
    orderFromPositions (processor, order);

    const int target = tap - 1;
    float sum = 0.0f;

    // Sums the give-back of each station that is on, up to and including the tap's station. A
    // station not in the order would sum every station that is on.
    for (const int s : order)
    {
        if (isStationOn (processor, s))
            sum += processor.stationCrestBackDb[s].load (std::memory_order_relaxed);

        if (s == target)
            break;
    }

    return sum;
}

juce::String AnalyserWell::tapLabel() const
{
    // Tap number and full name, four spaces apart.
    return stationNumberText (tap - 1) + "    " + stationLabels (tap - 1).fullName;
}

//==============================================================================
int AnalyserWell::plotHeight() const
{
    // Leaves room under the plot for the band panel and 28 units for the frequency labels.
    return getHeight() - bandPanelHeight - 28;
}

float AnalyserWell::xForFrequency (double hz) const
{
    // Offset by the display's x so the result is in the well's coordinates; frequency is clamped
    // to 20 Hz..20 kHz.
    return (float) (eqDisplay.getX() + eqDisplay.frequencyToX (juce::jlimit (20.0, 20000.0, hz)));
}

float AnalyserWell::yForDb (float db) const
{
    // Maps +6 dB to 0 and -78 dB to the floor, an 84 dB span. For example, -36 dB gives (6 + 36) ×
    // H / 84 = H / 2.
    return (6.0f - juce::jlimit (-78.0f, 6.0f, db)) * (float) plotHeight() / 84.0f;
}

juce::Rectangle<int> AnalyserWell::frequencyLabelBounds (int index) const
{
    const int x = juce::roundToInt (xForFrequency (labelFrequencies[juce::jlimit (0, numLabels - 1, index)]));
    // A 40-wide box centred on the frequency, kept at least 8 from the left and 48 from the right.
    // For example, x = 10 gives left = 8.
    const int left = x - 20 < 8 ? 8 : juce::jmin (x - 20, getWidth() - 48);
    return { left, getHeight() - 20, 40, 20 };
}

juce::Rectangle<int> AnalyserWell::spectrumArea() const
{
    // The tap line's 2.2-unit stroke reaches 1.1 below the plot floor.
    return { 0, 0, getWidth(), juce::jmax (0, plotHeight() + 2) };
}

juce::Rectangle<int> AnalyserWell::crestValueArea() const
{
    // The crest value's box, right-aligned 16 from the edge, for the repaint when the number
    // changes.
    return { getWidth() - 436, 24, 420, fontHeight (crestValueFont) + 2 };
}

void AnalyserWell::placeLevels (const SpectrumAnalyser& analyser, float* ys) const
{
    for (int k = 0; k < SpectrumAnalyser::numBands; ++k)
        ys[k] = yForDb (analyser.levelDb[k]);
}

void AnalyserWell::buildSpectrumPath (const SpectrumAnalyser& analyser, juce::Path& path, bool closed) const
{
    float ys[SpectrumAnalyser::numBands];
    placeLevels (analyser, ys);
    buildLine (ys, path, closed);
}

void AnalyserWell::buildLine (const float* ys, juce::Path& path, bool closed) const
{
    path.clear();
    // Reserves room for the band points and the closing segments, so rebuilding each tick does not
    // reallocate.
    path.preallocateSpace (1544);

    // bandX is used only when it was built for the current width; otherwise each x is computed.
    const bool cached = bandXWidth == getWidth();
    for (int k = 0; k < SpectrumAnalyser::numBands; ++k)
    {
        const float x = cached ? bandX[k] : xForFrequency (inputAnalyser.bandFrequency[k]);
        if (k == 0)
            path.startNewSubPath (x, ys[k]);
        else
            path.lineTo (x, ys[k]);
    }

    if (closed)
    {
        // Down to the floor at the axis' ends, which are the line's own ends.
        const auto floor = (float) plotHeight();
        path.lineTo (xForFrequency (20000.0), floor);
        path.lineTo (xForFrequency (20.0), floor);
        path.closeSubPath();
    }
}

//==============================================================================
void AnalyserWell::resized()
{
    const int w = getWidth(), h = getHeight();
    // Chip height is the 9-point mono font plus 12.
    const int chipH = fontHeight (monoFont (9.0f, 0.08f, true)) + 12;

    if (chipsVisible && engageChip != nullptr)
    {
        engageChip->setBounds (14, 58, engageChip->getPreferredWidth(), chipH);
        if (musicalChip != nullptr)
            musicalChip->setBounds (engageChip->getRight() + 6, 58, musicalChip->getPreferredWidth(), chipH);
    }

    // The display is inset 10, and its height leaves room for the band panel and the label row.
    eqDisplay.setBounds (10, 10, juce::jmax (w - 20, 0), juce::jmax (juce::jmax (h - 20, 0) - bandPanelHeight - 28, 0));
    layoutBandPanel();

    // The chips lie on the display; its nodes there are drawn above them (paintOverChildren).
    juce::RectangleList<int> covered;
    if (chipsVisible)
        for (auto* chip : { engageChip.get(), musicalChip.get() })
            if (chip != nullptr)
                covered.add (chip->getBounds() - eqDisplay.getPosition());
    eqDisplay.setCoveredArea (covered);

    // Every analyser has the same bands: their places on the axis change only with the width.
    for (int k = 0; k < SpectrumAnalyser::numBands; ++k)
        bandX[k] = xForFrequency (inputAnalyser.bandFrequency[k]);
    // Marks bandX valid for this width in buildLine.
    bandXWidth = w;

    // The lines depend on the size; the levels stay.
    placeLevels (inputAnalyser, inputY);
    placeLevels (tapAnalyser, tapY);
    buildLine (inputY, inputPath, false);
    buildLine (tapY, tapPath, false);
    buildLine (tapY, tapFill, true);
}

void AnalyserWell::paintOverChildren (juce::Graphics& g)
{
    // Shifts to display coordinates so the nodes land where the display draws them.
    g.setOrigin (eqDisplay.getPosition());
    eqDisplay.paintCoveredNodes (g);
}

void AnalyserWell::setCrestText()
{
    // One decimal, matching the tenths test in tick.
    crestText = juce::String (crestBack, 1);
    crestTextWidth = (int) std::ceil (textWidth (crestText, crestValueFont));
}

void AnalyserWell::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const int w = getWidth(), h = getHeight();

    g.fillAll (pal.well);

    g.setColour (stationColour (station).withAlpha (0.36f));
    // The fill goes first so both strokes lie over it.
    g.fillPath (tapFill);

    // Stroked with curved joints and rounded ends, into an outline that keeps its room between
    // paints.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    constexpr int numBands = SpectrumAnalyser::numBands;
    // strokeOutline is rebuilt for each line. The input is 1.4 wide and faint; the tap is 2.2 wide
    // at full paper colour.
    lineStroke.build (bandX, inputY, numBands, 1.4f, pixelScale, strokeOutline);
    g.setColour (pal.paper.withAlpha (0.26f));
    g.fillPath (strokeOutline);
    lineStroke.build (bandX, tapY, numBands, 2.2f, pixelScale, strokeOutline);
    g.setColour (pal.paper);
    g.fillPath (strokeOutline);

    // The hint takes the panel's height across the width less 20 while the panel is hidden.
    if (eqDisplay.getSelectedBand() < 0)
        BandPanel::drawHint (g, { 10, bandPanel.getY(), w - 20, bandPanel.getHeight() }, pal.paper);

    for (int i = 0; i < numLabels; ++i)
        drawLabel (g, labelTexts[i], frequencyLabelBounds (i), pal.paper.withAlpha (0.34f), labelFont, juce::Justification::centred);

    drawLabel (g,
               juce::String (juce::CharPointer_UTF8 ("SPECTRUM \xc2\xb7 LISTENING AT")),
               { 14, 10, 400, fontHeight (titleFont) + 2 },
               pal.paper.withAlpha (0.5f),
               titleFont,
               juce::Justification::centredLeft);

    drawLabel (g, tapLabel(), { 14, 26, 520, fontHeight (tapFont) + 2 }, pal.paper, tapFont, juce::Justification::centredLeft);

    drawLabel (g, "CREST BACK AT THIS TAP", { w - 436, 9, 420, 14 }, pal.paper.withAlpha (0.5f), titleFont, juce::Justification::centredRight);

    // The value ends where the unit begins, and the unit ends 16 from the right edge. The unit is
    // lowered by the difference of the font heights.
    const int vw = crestTextWidth, uw = crestUnitWidth;
    const int hV = fontHeight (crestValueFont), hU = fontHeight (crestUnitFont);
    drawLabel (g, crestText, { w - 16 - vw - uw, 24, vw + 2, hV + 2 }, pal.paper, crestValueFont, juce::Justification::centredLeft);
    drawLabel (g, crestUnit, { w - 16 - uw, hV - hU + 18, uw + 2, hU + 2 }, pal.paper.withAlpha (0.55f), crestUnitFont, juce::Justification::centredLeft);

    // A 1-pixel dark frame around the whole well.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRect (getLocalBounds(), 1);
}

} // namespace ox::bench
