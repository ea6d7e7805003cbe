#include "editor/emphasis/EqDisplay.h"
#include "editor/style/BenchPalette.h"

#include "support/ComponentImage.h"
#include "support/EqDisplayRig.h"
#include "support/MouseDriver.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using testsupport::EqDisplayRig;

namespace
{
/** Steady gain of a filter at a frequency: a sine runs through a copy from rest, and after
    the sections have settled a least-squares fit of sine and cosine at that frequency gives
    the output amplitude (exact for a steady sinusoid over any number of periods). */
double measuredGainDb (const ox::EmphasisFilter& filter, double hz)
{
    auto f = filter;
    f.reset();
    const double fs = f.sampleRate;
    const int settle = (int) (0.15 * fs);
    const int window = std::max ((int) (0.02 * fs), (int) (3.0 * fs / hz));
    std::vector<double> x ((size_t) (settle + window));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = std::sin (2.0 * M_PI * hz * (double) n / fs);
    f.processPreBlock (x.data(), (int) x.size());

    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (int n = settle; n < settle + window; ++n)
    {
        const double s = std::sin (2.0 * M_PI * hz * n / fs), c = std::cos (2.0 * M_PI * hz * n / fs);
        const double y = x[(size_t) n];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y * s;
        yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return 20.0 * std::log10 (std::hypot (a, b));
}

void runOneBlock (EqDisplayRig& rig)
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    rig.host.process (buffer);
}
} // namespace

TEST (EqDisplay, CurveReadsTheFiguresOfItsBands)
{
    struct Case
    {
        int type;
        float freq, gain;
        double at, expectedDb;
    };
    const Case cases[] = {
        { 1, 1000.0f, 12.0f, 1000.0, 12.00 }, // a bell's gain at its centre
        { 3, 8000.0f, 6.0f, 8000.0, 3.00 }, // a shelf is half way at its frequency
        // A low pass is Q at its corner: 0.707 (-3.01 dB) lies off the Q's 0.01 grid, so its
        // default reads 0.71, -2.97 dB.
        { 5, 12000.0f, 0.0f, 12000.0, -2.97 },
    };
    for (double rate : { 48000.0, 192000.0 })
        for (const auto& c : cases)
        {
            EqDisplayRig rig (rate);
            rig.allBandsOff();
            rig.setBand (0, c.type, c.freq, c.gain);
            rig.display.readBands();
            EXPECT_NEAR (rig.curveDbAt (c.at), c.expectedDb, 0.01) << c.type << " at " << rate;
        }
}

TEST (EqDisplay, CurveIsDesignedAtTheRateTheEngineRunsTheEmphasisAt)
{
    // A +12 dB bell at 10 kHz, Q 1, at 48 kHz: at 4x (the default) the engine's bell reads
    // 6.0 dB at 16 kHz; designed at the host rate (as "Live" runs it) the bilinear warp brings
    // it down to 3.1 dB.
    EqDisplayRig rig (48000.0);
    rig.allBandsOff();
    rig.setBand (0, 1, 10000.0f, 12.0f, 1.0f);
    rig.display.readBands();
    EXPECT_EQ (rig.display.designRate(), 192000.0);
    EXPECT_NEAR (rig.curveDbAt (16000.0), 6.0, 0.05);

    rig.host.set ("latency_class", 0.0f); // "Live": no oversampling
    rig.host.processor.timerCallback();
    rig.display.timerCallback();
    EXPECT_EQ (rig.display.designRate(), 48000.0);
    EXPECT_NEAR (rig.curveDbAt (16000.0), 3.1, 0.05);
    EXPECT_NEAR (rig.curveDbAt (10000.0), 12.0, 0.01);
}

TEST (EqDisplay, CurveEqualsTheStationsOwnFilterAsTheEngineRunsIt)
{
    // Every kind of section at once, the musical stage included; the reference is the engine's
    // own emphasis of the station, measured with sines at its oversampled rate.
    EqDisplayRig rig (48000.0);
    rig.setBand (0, 1, 10000.0f, 12.0f, 0.8f);
    rig.setBand (1, 2, 120.0f, 6.0f);
    rig.setBand (2, 4, 30.0f, 0.0f);
    rig.setBand (3, 6, 220.0f, 5.0f, 2.0f);
    rig.host.set ("sat_mus_on", 1.0f);
    rig.host.set ("sat_mus_note", 45.0f);
    rig.host.set ("sat_mus_g", -6.0f);
    rig.host.set ("sat_emph_on", 1.0f);
    runOneBlock (rig);
    rig.display.readBands();

    const auto& engineFilter = rig.host.processor.engine.playingRackEmphasis (3);
    ASSERT_EQ (engineFilter.sampleRate, 192000.0);
    ASSERT_GT (engineFilter.numPartials, 10);

    const auto points = rig.curvePoints();
    const int w = rig.display.getWidth();
    ASSERT_EQ ((int) points.size(), w);
    for (int x = 0; x < w; x += 13)
    {
        const double hz = 20.0 * std::pow (1000.0, x / (double) w);
        const double drawn = (0.5 - points[(size_t) x].y / rig.display.getHeight()) * 60.0;
        ASSERT_NEAR (drawn, measuredGainDb (engineFilter, hz), 0.1) << hz << " Hz";
    }
}

TEST (EqDisplay, EveryBandOffGivesAFlatLineAndNoFill)
{
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.display.readBands();

    const auto points = rig.curvePoints();
    ASSERT_EQ ((int) points.size(), 1112);
    for (const auto& p : points)
        ASSERT_EQ (p.y, 94.0f);
    EXPECT_EQ (rig.display.getFillPath().getBounds().getHeight(), 0.0f);
}

TEST (EqDisplay, GainsBeyondThirtyDecibelsStayInsideTheDisplay)
{
    EqDisplayRig rig;
    rig.setBand (0, 1, 1000.0f, 30.0f);
    rig.setBand (1, 1, 1000.0f, 30.0f);
    rig.setBand (2, 1, 100.0f, -30.0f);
    rig.setBand (3, 1, 100.0f, -30.0f);
    rig.display.readBands();

    const auto bounds = rig.display.getCurvePath().getBounds();
    EXPECT_EQ (bounds.getY(), 0.0f);
    EXPECT_EQ (bounds.getBottom(), 188.0f);
}

TEST (EqDisplay, TheCurveIsRedrawnForANewHeight)
{
    // FOCUS to EMPHASIS: the display grows from 188 to 378 units high at the same width.
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.setBand (0, 1, 1000.0f, 12.0f);
    rig.display.readBands();
    EXPECT_NEAR (rig.display.getCurvePath().getBounds().getY(), 188.0f * 0.3f, 0.01f);

    rig.display.setSize (1112, 378);
    EXPECT_NEAR (rig.display.getCurvePath().getBounds().getY(), 378.0f * 0.3f, 0.01f);
    EXPECT_NEAR (rig.display.getCurvePath().getBounds().getBottom(), 189.0f, 0.5f);
}

TEST (EqDisplay, ABypassedBandKeepsItsNodeButLeavesTheCurveFlat)
{
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.setBand (0, 1, 1000.0f, 12.0f, -1.0f, false);
    rig.display.readBands();
    EXPECT_EQ (rig.display.getCurvePath().getBounds().getHeight(), 0.0f);
    EXPECT_EQ (rig.display.getDesign().bandSections[0].type, 0);
}

TEST (EqDisplay, MusicalBandsShowThePartialsTheirDesignHolds)
{
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.setBand (0, 6, 220.0f, 5.0f, 2.0f); // Q 2 asks for 10 partials: 220 .. 2200 Hz
    rig.setBand (1, 6, 5000.0f, 5.0f, 20.0f); // 5, 10 and 15 kHz: 20 kHz lies at the design's limit
    rig.display.readBands();

    const auto low = rig.display.partialFrequencies (0);
    ASSERT_EQ (low.size(), 10u);
    EXPECT_DOUBLE_EQ (low.front(), 220.0);
    EXPECT_DOUBLE_EQ (low.back(), 2200.0);
    EXPECT_EQ (rig.display.getDesign().bandPartials[0], 10);

    const auto high = rig.display.partialFrequencies (1);
    EXPECT_EQ (high, (std::vector<double> { 5000.0, 10000.0, 15000.0 }));
    EXPECT_TRUE (rig.display.partialFrequencies (2).empty());
}

TEST (EqDisplay, TimerFollowsChangesMadeElsewhere)
{
    EqDisplayRig rig;
    rig.display.setSelectedBand (0); // the default bell of band 0
    ASSERT_EQ (rig.selections, std::vector<int> { 0 });

    // Nothing changed: no report.
    rig.display.timerCallback();
    EXPECT_EQ (rig.selections.size(), 1u);

    // Engaging the emphasis only dims the drawing: no redesign, no report.
    rig.host.set ("sat_emph_on", 1.0f);
    rig.display.timerCallback();
    EXPECT_EQ (rig.selections.size(), 1u);

    // Automation moves the selected band: the curve changes and the band editor hears of it.
    const auto before = rig.display.getCurvePath();
    rig.band (0, "_g", 9.0f);
    rig.display.timerCallback();
    EXPECT_NE (rig.display.getCurvePath(), before);
    EXPECT_EQ (rig.selections, (std::vector<int> { 0, 0 }));

    // A preset turns the band off: the selection is cleared within one tick.
    rig.band (0, "_type", 0.0f);
    rig.display.timerCallback();
    EXPECT_EQ (rig.display.getSelectedBand(), -1);
    EXPECT_EQ (rig.selections, (std::vector<int> { 0, 0, -1 }));
}

TEST (EqDisplay, AStationChangeClearsTheSelectionBeforeReadingTheNewBands)
{
    EqDisplayRig rig;
    rig.host.set ("lim_eq0_g", 12.0f);
    rig.display.setSelectedBand (0);
    rig.display.onBandSelected = [&rig] (int band)
    {
        rig.selections.push_back (band);
        // Reported before the new station's curve is read: still the old station's -6 dB bell.
        EXPECT_NEAR (rig.curveDbAt (1000.0), -6.0, 0.01);
    };
    rig.display.setStation (4);
    EXPECT_EQ (rig.selections, (std::vector<int> { 0, -1 }));
    EXPECT_NEAR (rig.curveDbAt (1000.0), 12.0, 0.01);

    rig.display.setStation (99);
    EXPECT_EQ (rig.display.getStation(), 5);
}

TEST (EqDisplay, SelectingABandThatIsOffSelectsNothing)
{
    EqDisplayRig rig;
    rig.display.setSelectedBand (2); // Off by default
    rig.display.setSelectedBand (7);
    EXPECT_EQ (rig.display.getSelectedBand(), -1);
    EXPECT_TRUE (rig.selections.empty());

    rig.display.setSelectedBand (0);
    rig.display.setSelectedBand (0);
    rig.display.setSelectedBand (-5);
    EXPECT_EQ (rig.selections, (std::vector<int> { 0, -1 }));
}

TEST (EqDisplay, ANarrowDisplayHasNoCurveAndItsTimerRests)
{
    EqDisplayRig rig (48000.0, 3, 100);
    EXPECT_TRUE (rig.display.getCurvePath().isEmpty());
    EXPECT_TRUE (rig.display.getFillPath().isEmpty());

    rig.display.setSize (6, 100);
    rig.display.setSelectedBand (0);
    rig.band (0, "_type", 0.0f);
    rig.display.timerCallback(); // below 8 wide the timer does nothing, not even clear the selection
    EXPECT_EQ (rig.display.getSelectedBand(), 0);
}

TEST (EqDisplay, RepaintsOnlyWhenSomethingItDrawsChanged)
{
    EqDisplayRig rig;
    rig.display.setVisible (true);
    testsupport::MouseDriver mouse (rig.display);
    const juce::Point<float> node ((float) rig.display.frequencyToX (1000.0), (float) rig.display.gainToY (-6.0));

    struct Step
    {
        const char* what;
        std::function<void()> action;
        bool repaints;
    };
    const Step steps[] = {
        { "a tick with nothing changed", [&]
          { rig.display.timerCallback(); },
          false },
        { "the mouse moving over empty space", [&]
          { mouse.move ({ 100.0f, 20.0f }); },
          false },
        { "the mouse reaching the band's node", [&]
          { mouse.move (node); },
          true },
        { "the mouse moving on the same node", [&]
          { mouse.move (node.translated (3.0f, 2.0f)); },
          false },
        { "a new station colour", [&]
          { rig.display.setStationColour (juce::Colour (0xffdfeae0).darker (0.5f)); },
          true },
        { "a band moved by automation, seen by the tick", [&]
          { rig.band (0, "_f", 2000.0f); rig.display.timerCallback(); },
          true },
        { "a band that is not in use changing", [&]
          { rig.band (2, "_g", 9.0f); rig.display.timerCallback(); },
          false },
        // Neither changes the curve, yet both change what is drawn.
        { "the emphasis engaged elsewhere: the curve lights up", [&]
          { rig.host.set ("sat_emph_on", 1.0f); rig.display.timerCallback(); },
          true },
        { "the band bypassed by automation: its node stays", [&]
          { rig.band (0, "_on", 0.0f); rig.display.timerCallback(); },
          true },
        { "the bypassed band moved by automation: its node moves, the curve stays flat", [&]
          { rig.band (0, "_f", 500.0f); rig.display.timerCallback(); },
          true },
        { "a tick after that", [&]
          { rig.display.timerCallback(); },
          false },
    };
    for (const auto& step : steps)
    {
        testsupport::RepaintCounter repaints (rig.display);
        step.action();
        EXPECT_EQ (repaints.count() > 0, step.repaints) << step.what;
    }

    // The colour the display was given a moment ago yields the stored colour: no repaint.
    testsupport::RepaintCounter repaints (rig.display);
    rig.display.setStationColour (juce::Colour (0xffdfeae0).darker (0.5f));
    EXPECT_EQ (repaints.count(), 0);
}

//==============================================================================
TEST (EqDisplay, PaintsCurveAndFillInTheStationColourDimmedWhileNotEngaged)
{
    // A +12 dB high shelf at 1 kHz: flat at +12 dB (y = 56.4) far above its corner.
    const auto bg = ox::bench::palette().well;
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.setBand (0, 3, 1000.0f, 12.0f);
    rig.display.setStationColour (ox::bench::stationColour (3));
    rig.display.readBands();
    const auto c = rig.display.getColour();
    const int x = (int) rig.display.frequencyToX (12000.0);

    for (bool engaged : { true, false })
    {
        rig.host.set ("sat_emph_on", engaged ? 1.0f : 0.0f);
        const float e = engaged ? 1.0f : 0.4f;
        const auto image = testsupport::renderComponent (rig.display, bg);

        EXPECT_TRUE (testsupport::pixelIs (image, x, 20, bg)); // not opaque: the well shows through
        EXPECT_TRUE (testsupport::pixelIs (image, x, 75, testsupport::over (bg, c.withAlpha (0.13f * e)))); // the fill
        if (engaged)
            EXPECT_TRUE (testsupport::pixelIs (image, x, 56, c)); // the curve, 2 units wide over y 55.4 .. 57.4
        else
            EXPECT_TRUE (testsupport::pixelIs (image, x, 56, testsupport::over (testsupport::over (bg, c.withAlpha (0.6f * 0.052f)), c.withAlpha (0.4f)), 3));
    }
}

TEST (EqDisplay, ThePaintedCurveFollowsEverySampledPointOfASteepBand)
{
    // A narrow +24 dB bell (Q 8 at 2 kHz): the curve climbs 79 units within a few dozen
    // columns. Painting strokes a cached outline of the sampled curve, with its straight runs
    // left out; wherever it rises or falls, the curve's own pixel is painted at every column.
    const auto bg = ox::bench::palette().well;
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.setBand (0, 1, 2000.0f, 24.0f, 8.0f);
    rig.host.set ("sat_emph_on", 1.0f);
    rig.display.setStationColour (ox::bench::stationColour (3));
    rig.display.readBands();
    const auto image = testsupport::renderComponent (rig.display, bg);
    const auto c = rig.display.getColour();

    // Skip the node (radius 10 around the peak) and its label above it.
    const int peakX = (int) rig.display.frequencyToX (2000.0);
    int checked = 0;
    for (const auto& p : rig.curvePoints())
    {
        const int x = (int) p.x;
        if (std::abs (x - peakX) < 14 || std::abs (x - peakX) > 90)
            continue;
        EXPECT_TRUE (testsupport::pixelIs (image, x, (int) std::floor (p.y), c, 40)) << "column " << x << " at y " << p.y;
        ++checked;
    }
    EXPECT_GT (checked, 140);
}

TEST (EqDisplay, ABypassedBoostNodeKeepsItsDiscAndAPassNodeDims)
{
    // Nodes drawn over paper, where the dark disc under them shows.
    const auto bg = ox::bench::palette().paper;
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.display.setStationColour (ox::bench::stationColour (3));
    rig.setBand (0, 1, 200.0f, 20.0f, -1.0f, false); // bypassed bell
    rig.setBand (1, 5, 5000.0f, -20.0f, -1.0f, false); // bypassed low pass
    rig.display.readBands();
    const auto c = rig.display.getColour();
    const auto image = testsupport::renderComponent (rig.display, bg);

    // The bell: colour disc at 0.9 over the dark disc at 0.85, 5 units left of the number.
    const int bx = (int) std::round (rig.display.frequencyToX (200.0)) - 5;
    const int by = (int) std::round (rig.display.gainToY (20.0));
    EXPECT_TRUE (testsupport::pixelIs (image, bx, by, testsupport::over (testsupport::over (bg, ox::bench::eqInk.withAlpha (0.85f)), c.withAlpha (0.9f)), 3));

    // The low pass: a dark disc only (its ring dimmed to 0.32 of its alpha).
    const int px = (int) std::round (rig.display.frequencyToX (5000.0)) - 5;
    const int py = (int) std::round (rig.display.gainToY (-20.0));
    EXPECT_TRUE (testsupport::pixelIs (image, px, py, testsupport::over (bg, ox::bench::eqInk.withAlpha (0.85f)), 3));
}

TEST (EqDisplay, MusicalNodeBelowTwentyHertzStandsAtTheLeftEdge)
{
    const auto bg = ox::bench::palette().paper;
    EqDisplayRig rig;
    rig.host.set ("sat_mus_on", 1.0f);
    rig.host.set ("sat_mus_note", 12.0f); // 16.4 Hz, 9 units left of the display
    rig.host.set ("sat_mus_g", -6.0f);
    rig.display.readBands();

    const auto node = rig.display.musicalNodePosition();
    EXPECT_EQ (node.x, 0.0);
    EXPECT_NEAR (node.y, 188.0 * 0.6, 1e-9);

    const auto image = testsupport::renderComponent (rig.display, bg);
    EXPECT_TRUE (testsupport::pixelIs (image, 2, 113, testsupport::over (bg, ox::bench::eqInk.withAlpha (0.85f)), 3));
}
