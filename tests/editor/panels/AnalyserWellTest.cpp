#include "editor/panels/AnalyserWell.h"

#include "editor/style/BenchPalette.h"

#include "support/ComponentImage.h"
#include "support/Environment.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"
#include "support/OnScreen.h"
#include "support/ProcessorHost.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using ox::bench::AnalyserWell;
using testsupport::GestureCounter;
using testsupport::MouseDriver;
using R = juce::Rectangle<int>;

namespace
{
const char* const prefixes[] = { "fast", "slow", "up", "sat", "lim", "clip" };

/** The well as the bench places it in the FOCUS view, on a processor a host prepared at
    48 kHz; its timer stays still and the tests tick it by hand. */
struct WellFixture : ::testing::Test
{
    ox::test::ProcessorHost host;
    AnalyserWell well { host.processor };

    void SetUp() override
    {
        host.prepare (48000.0, 512);
        well.stopTimer();
        well.getEqDisplay().stopTimer();
        well.setSize (1132, 330);
    }

    /** A sine into a ring, the write index after its last sample. */
    static void writeSine (float* ring, double hz, float amplitude)
    {
        for (int k = 0; k < 16384; ++k)
            ring[k] = amplitude * (float) std::sin (2.0 * M_PI * hz * k / 48000.0);
    }

    static void writeNoise (float* ring, unsigned seed, float amplitude = 0.5f)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> noise (-amplitude, amplitude);
        for (int k = 0; k < 16384; ++k)
            ring[k] = noise (rng);
    }

    void ticks (int count, double start = 100.0)
    {
        for (int i = 0; i < count; ++i)
            well.tick (start + i / 30.0);
    }

    /** The x of the highest point (the loudest band) of a spectrum line. */
    static float peakX (const juce::Path& path)
    {
        float bestX = 0.0f, bestY = 1.0e9f;
        juce::Path::Iterator it (path);
        while (it.next())
            if (it.elementType != juce::Path::Iterator::closePath && it.y1 < bestY)
            {
                bestY = it.y1;
                bestX = it.x1;
            }
        return bestX;
    }

    void setStationOn (int station, bool on) { host.set (juce::String (prefixes[station]) + "_bypass", on ? 0.0f : 1.0f); }
};

double logPosition (double hz)
{
    return std::log10 (hz / 20.0) / 3.0;
}
} // namespace

TEST_F (WellFixture, LaysOutTheDisplayBandPanelChipsAndLabelsAt1132By330)
{
    EXPECT_EQ (well.getEqDisplay().getBounds(), R (10, 10, 1112, 188));
    EXPECT_EQ (well.plotHeight(), 208);
    EXPECT_EQ (well.getBandPanel().getBounds(), R (333, 212, 466, 94));
    EXPECT_FALSE (well.getBandPanel().isVisible());

    const auto chip = well.getEngageChip()->getBounds();
    EXPECT_EQ (chip.getPosition(), juce::Point<int> (14, 58));
    EXPECT_EQ (chip.getWidth(), well.getEngageChip()->getPreferredWidth());
    EXPECT_EQ (well.getMusicalChip()->getBounds(), R (chip.getRight() + 6, 58, well.getMusicalChip()->getPreferredWidth(), chip.getHeight()));
    EXPECT_EQ (well.getEngageChip()->getComponentID(), "sat_emph_on");
    EXPECT_EQ (well.getMusicalChip()->getComponentID(), "sat_mus_on");

    // Labels 40 x 20 along the bottom, the outer two held inside the well.
    EXPECT_EQ (well.frequencyLabelBounds (0), R (8, 310, 40, 20));
    EXPECT_EQ (well.frequencyLabelBounds (9), R (1084, 310, 40, 20));
    EXPECT_EQ (well.frequencyLabelBounds (5), R (620, 310, 40, 20)); // 1k at x 639.75

    // In the EMPHASIS view the well is 520 high and the plot grows with it.
    well.setSize (1132, 520);
    EXPECT_EQ (well.getEqDisplay().getBounds(), R (10, 10, 1112, 378));
    EXPECT_EQ (well.getBandPanel().getBounds(), R (333, 402, 466, 94));
    EXPECT_EQ (well.frequencyLabelBounds (9), R (1084, 500, 40, 20));
}

TEST_F (WellFixture, SpectrumLabelsAndEqualiserShareOneFrequencyAxis)
{
    // The display runs from 20 Hz at its left edge to 20 kHz at its right edge, 10 units in
    // from either side of the well; the spectrum and the labels follow it.
    EXPECT_NEAR (well.xForFrequency (20.0), 10.0, 1e-4);
    EXPECT_NEAR (well.xForFrequency (1000.0), 10.0 + 1112.0 * logPosition (1000.0), 1e-3); // 639.75
    EXPECT_NEAR (well.xForFrequency (1000.0), 639.75, 0.01);
    EXPECT_NEAR (well.xForFrequency (20000.0), 1122.0, 1e-3);
    EXPECT_NEAR (well.xForFrequency (5.0), 10.0, 1e-4) << "held to 20 Hz";

    const double labelHz[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ (well.frequencyLabelBounds (i).getCentreX(), juce::roundToInt (10.0 + 1112.0 * logPosition (labelHz[i]))) << labelHz[i];

    // A 15 kHz tone in the input peaks under a node the display draws at 15 kHz. The well's
    // full width would put it 9 units to the right.
    auto& display = well.getEqDisplay();
    writeSine (host.processor.inputScope, 15000.0, 0.5f);
    host.processor.inputScopeWrite.store (0);
    ticks (3);
    const double nodeX = display.getX() + display.frequencyToX (15000.0);
    EXPECT_NEAR (peakX (well.getInputPath()), nodeX, 2.3); // one display band is 2.2 units
}

TEST_F (WellFixture, LevelsMapFromPlus6DownToMinus78AcrossThePlot)
{
    EXPECT_FLOAT_EQ (well.yForDb (6.0f), 0.0f);
    EXPECT_FLOAT_EQ (well.yForDb (20.0f), 0.0f);
    EXPECT_FLOAT_EQ (well.yForDb (-36.0f), 104.0f);
    EXPECT_FLOAT_EQ (well.yForDb (-78.0f), 208.0f);
    EXPECT_FLOAT_EQ (well.yForDb (-140.0f), 208.0f);
}

TEST_F (WellFixture, CrestGivenBackSumsTheStationsThatAreOnUpToTheTap)
{
    // The chain order is the one the "_pos" values give, as the station strip shows it. No
    // audio block runs here, so the processor's published order stays 0..5 throughout: a
    // preset that reorders the rack while the audio is stopped must not leave the sum
    // walking the old order.
    struct Case
    {
        const char* what;
        float positions[6]; // "_pos" of fast, slow, up, sat, lim, clip
        bool on[6];
        int tap;
        float expected;
    };

    const Case cases[] = {
        { "every station off", { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f }, { false, false, false, false, false, false }, 4, 0.0f },
        { "the chain up to sat", { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f }, { true, true, true, true, true, true }, 4, 1.0f + 2.0f + 4.0f + 8.0f },
        { "a station off on the way", { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f }, { true, false, true, true, true, true }, 4, 1.0f + 4.0f + 8.0f },
        { "the tapped station first", { 0.2f, 0.4f, 0.6f, 0.0f, 0.8f, 1.0f }, { true, true, true, true, true, true }, 4, 8.0f },
        { "the tapped station first and off", { 0.2f, 0.4f, 0.6f, 0.0f, 0.8f, 1.0f }, { true, true, true, false, true, true }, 4, 0.0f },
        { "the tapped station last", { 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f }, { true, true, true, true, true, true }, 1, 63.0f },
        { "equal positions keep the station order", { 0.4f, 0.4f, 0.0f, 0.4f, 0.8f, 1.0f }, { true, true, true, true, true, true }, 2, 4.0f + 1.0f + 2.0f },
    };

    const float giveBack[6] = { 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f };
    for (int s = 0; s < 6; ++s)
        host.processor.stationCrestBackDb[s].store (giveBack[s]);

    for (const auto& c : cases)
    {
        for (int k = 0; k < 6; ++k)
        {
            host.set (juce::String (prefixes[k]) + "_pos", c.positions[k]);
            setStationOn (k, c.on[k]);
        }
        well.setTap (c.tap);
        EXPECT_FLOAT_EQ (well.crestBackAtTap(), c.expected) << c.what;
    }

    for (int k = 0; k < 6; ++k)
        ASSERT_EQ (host.processor.stageOrder[k].load(), k) << "the published order never moved";
}

TEST_F (WellFixture, TheTapIsAlwaysAStation)
{
    EXPECT_EQ (well.getTap(), 4) << "station 3 before the bench says anything";
    EXPECT_EQ (well.tapLabel(), "04    VURAVAZOVI");

    const struct
    {
        int asked, tap;
        const char* label;
    } cases[] = { { 1, 1, "01    FAST COMP" }, { 6, 6, "06    CLIPPER" }, { 0, 1, "01    FAST COMP" }, { 7, 6, "06    CLIPPER" }, { -3, 1, "01    FAST COMP" }, { 99, 6, "06    CLIPPER" } };

    for (const auto& c : cases)
    {
        well.setTap (c.asked);
        EXPECT_EQ (well.getTap(), c.tap) << c.asked;
        EXPECT_EQ (well.tapLabel(), c.label) << c.asked;
        well.tick (200.0 + c.asked); // reads that station's ring
    }
}

TEST_F (WellFixture, ANewTapStartsFromTheFloorWhileTheInputRunsOn)
{
    writeNoise (host.processor.inputScope, 1);
    writeNoise (host.processor.engine.scopes[3].data, 2);
    writeNoise (host.processor.engine.scopes[0].data, 3);
    ticks (10);

    const float inputBefore = well.getInputAnalyser().levelDb[300];
    ASSERT_GT (well.getTapAnalyser().levelDb[300], -60.0f);

    well.setTap (1);
    for (float level : well.getTapAnalyser().levelDb)
        ASSERT_EQ (level, -140.0f);
    EXPECT_EQ (well.getInputAnalyser().levelDb[300], inputBefore);

    // The first tick after the change rises 69 % of the way (33 ms against 28 ms).
    well.tick (100.0 + 10.0 / 30.0);
    EXPECT_LT (well.getTapAnalyser().levelDb[300], -60.0f);
    EXPECT_GT (well.getTapAnalyser().levelDb[300], -140.0f);
}

TEST_F (WellFixture, TicksMoveTheSpectraByTheTimeBetweenThemWithinLimits)
{
    // A silent ring: the 20 Hz band falls from -140 towards -165.4 at 26 dB per second.
    auto& level = well.getInputAnalyser().levelDb[0];

    well.tick (50.0); // the first tick counts as 33 ms
    EXPECT_NEAR (level, -140.0f - 26.0f * 0.033f, 1e-4);
    well.tick (50.001); // 1 ms later counts as 4 ms
    EXPECT_NEAR (level, -140.0f - 26.0f * 0.037f, 1e-4);
    well.tick (60.0); // a long pause counts as 250 ms
    EXPECT_NEAR (level, -140.0f - 26.0f * 0.287f, 1e-4);
}

TEST_F (WellFixture, EachTickRepaintsOnlyWhatMoved)
{
    well.setVisible (true);
    well.setTap (4);
    ticks (40); // silence settles on the plot floor

    testsupport::RepaintCounter repaints (well);
    ticks (3, 200.0);
    EXPECT_EQ (repaints.count(), 0) << "a settled spectrum repaints nothing";

    // The crest figure alone: only its own box.
    host.processor.stationCrestBackDb[3].store (2.5f);
    ticks (1, 300.0);
    EXPECT_EQ (repaints.area(), well.crestValueArea());
    repaints.reset();
    host.processor.stationCrestBackDb[3].store (2.54f); // still 2.5 on screen
    ticks (1, 301.0);
    EXPECT_EQ (repaints.count(), 0);

    // Quiet sound, written as the audio thread writes it (the index moves on), 40 dB under the
    // noise above: the input line rises from the floor into the lower half of the plot. The
    // box from the floor up to the line and its stroke repaints; the texts and chips over the
    // top of the plot, the band panel's strip and the labels do not.
    const R texts[] = { R (14, 10, 400, 16), R (14, 26, 520, 30), well.crestValueArea(), well.getEngageChip()->getBounds(), well.getMusicalChip()->getBounds(), well.getBandPanel().getBounds(), well.frequencyLabelBounds (5) };
    const auto strokeBox = [] (const juce::Path& line)
    { return line.getBounds().expanded (1.1f).getSmallestIntegerContainer(); };

    repaints.reset();
    writeNoise (host.processor.inputScope, 4, 0.005f);
    host.processor.inputScopeWrite.store (1600);
    ticks (1, 400.0);
    const auto quietLine = strokeBox (well.getInputPath());
    ASSERT_GT (quietLine.getY(), 100) << "the quiet line lies in the lower half";
    EXPECT_TRUE (repaints.area().contains (quietLine));
    EXPECT_EQ (repaints.area().getBottom(), 210) << "down to the floor, where the line was";
    for (const auto& text : texts)
        EXPECT_FALSE (repaints.area().intersects (text)) << text.toString();

    // Loud noise, then the quiet noise again: each tick repaints where the line was as well as
    // where it is, so no trace of the higher line stays behind.
    repaints.reset();
    writeNoise (host.processor.inputScope, 5);
    host.processor.inputScopeWrite.store (3200);
    ticks (1, 401.0);
    const auto loudLine = strokeBox (well.getInputPath());
    EXPECT_LT (loudLine.getY(), quietLine.getY() - 20);
    EXPECT_TRUE (repaints.area().contains (loudLine.getUnion (quietLine)));

    repaints.reset();
    writeNoise (host.processor.inputScope, 6, 0.005f);
    host.processor.inputScopeWrite.store (4800);
    ticks (1, 402.0);
    EXPECT_TRUE (repaints.area().contains (loudLine));
    EXPECT_FALSE (repaints.area().intersects (well.getBandPanel().getBounds()));
}

TEST_F (WellFixture, TheTapIsFilledInTheStationColourUnderItsLine)
{
    writeNoise (host.processor.engine.scopes[3].data, 5);
    ticks (20);

    // Noise 0.5 peak reads about -40 dB with the tilt at 2 kHz: the line near the middle of
    // the plot, the fill below it down to the floor.
    const float x = well.xForFrequency (2000.0);
    const auto image = testsupport::renderComponent (well, juce::Colours::black);
    const auto wellColour = ox::bench::palette().well;
    EXPECT_TRUE (testsupport::pixelIs (image, (int) x, 200, wellColour.overlaidWith (ox::bench::stationColour (3).withAlpha (0.36f))));
    EXPECT_TRUE (testsupport::pixelIs (image, (int) x, 230, wellColour)) << "nothing below the plot floor";
}

TEST_F (WellFixture, SelectingABandShowsTheBandPanelInTheStationsColour)
{
    host.set ("sat_eq1_f", 1000.0f);
    host.set ("sat_eq1_type", 1.0f);
    auto& display = well.getEqDisplay();
    auto& panel = well.getBandPanel();

    display.setSelectedBand (1);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getBounds(), R (333, 212, 466, 94));
    EXPECT_EQ (panel.getBand(), 1);
    EXPECT_EQ (panel.getStation(), 3);
    EXPECT_EQ (panel.getColour(), ox::bench::stationColour (3).brighter (0.85f).withSaturation (0.35f));

    // Close: the selection goes, the band stays.
    MouseDriver (panel.getCloseButton()).down ({ 13.0f, 11.0f });
    EXPECT_EQ (display.getSelectedBand(), -1);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (host.get ("sat_eq1_type"), 1.0f);

    // Delete: the band's type goes to Off as one gesture, and the panel closes.
    display.setSelectedBand (1);
    GestureCounter gestures (host.parameter ("sat_eq1_type"));
    MouseDriver (panel.getDeleteButton()).down ({ 13.0f, 11.0f });
    EXPECT_EQ (host.get ("sat_eq1_type"), 0.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (gestures.changesOutsideGesture, 0);
    EXPECT_EQ (display.getSelectedBand(), -1);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (panel.getNumKnobCells(), 0);
}

TEST_F (WellFixture, TheHintStandsWhereTheBandPanelGoesWhileNoBandIsSelected)
{
    // The well's own drawing, without its children: pixels of the hint's text in the band
    // panel's strip (paper at alpha 0.4 over the well's colour) count as the hint.
    const auto hintPixels = [this]
    {
        juce::Image image (juce::Image::ARGB, well.getWidth(), well.getHeight(), true);
        {
            juce::Graphics g (image);
            well.paint (g);
        }
        const auto wellColour = ox::bench::palette().well;
        int count = 0;
        for (int y = 212; y < 306; ++y)
            for (int x = 10; x < 1122; ++x)
                count += testsupport::pixelIs (image, x, y, wellColour, 6) ? 0 : 1;
        return count;
    };

    host.set ("sat_eq1_type", 1.0f);
    EXPECT_GT (hintPixels(), 200) << "no band selected: the hint";

    well.getEqDisplay().setSelectedBand (1);
    EXPECT_EQ (hintPixels(), 0) << "a band selected: its panel, no hint beneath";

    MouseDriver (well.getBandPanel().getCloseButton()).down ({ 13.0f, 11.0f });
    EXPECT_GT (hintPixels(), 200) << "the panel closed: the hint again";
}

TEST_F (WellFixture, AMusicalBandChosenInThePanelShowsItsPartialsFromTheDisplaysDesign)
{
    host.set ("sat_eq0_f", 440.0f);
    host.set ("sat_eq0_type", 1.0f);
    well.getEqDisplay().setSelectedBand (0);
    auto& panel = well.getBandPanel();
    auto* top = panel.getTypeRowTop();

    MouseDriver (*top).click (top->cellBounds (1).getCentre().toFloat());
    EXPECT_EQ (host.get ("sat_eq0_type"), 6.0f);

    // The display designs the new band at once (its curve reads the panel's edit).
    const int partials = well.getEqDisplay().getDesign().bandPartials[0];
    EXPECT_GT (partials, 1);
    EXPECT_TRUE (panel.titleText().endsWith (juce::String (partials) + " PARTIALS")) << panel.titleText();
    EXPECT_TRUE (panel.titleText().contains ("A4"));
}

TEST_F (WellFixture, TheBandTitleFollowsAMouseEditOnTheDisplay)
{
    // A bell added at 2510.7 Hz, made MUSICAL in its panel, its node dragged to 315.6 Hz and
    // the wheel turned three notches down: the display re-reads its bands at each of those
    // events itself, so its timer sees nothing new afterwards, and the title must still be
    // drawn again with the new note and partials.
    well.setVisible (true);
    auto& display = well.getEqDisplay();
    auto& panel = well.getBandPanel();
    MouseDriver mouse (display);

    const juce::Point<float> node ((float) display.frequencyToX (2510.7), (float) display.gainToY (6.0));
    mouse.click (node);
    const int band = display.getSelectedBand();
    ASSERT_EQ (band, 1) << "band 0 holds the default bell";
    ASSERT_TRUE (panel.isVisible());
    auto* top = panel.getTypeRowTop();
    MouseDriver (*top).click (top->cellBounds (1).getCentre().toFloat());
    ASSERT_EQ (host.get ("sat_eq1_type"), 6.0f);
    display.timerCallback();
    const auto before = panel.titleText();

    const juce::Rectangle<int> title (8, 57, 228, ox::bench::KnobCell::heightFor (38) - 49);
    testsupport::RepaintCounter repaints (panel);
    const juce::Point<float> target ((float) display.frequencyToX (315.6), node.y);
    mouse.down (node);
    mouse.drag (target);
    mouse.up (target, true);
    for (int notch = 0; notch < 3; ++notch)
        mouse.wheel (target, -0.2f);
    for (int tick = 0; tick < 30; ++tick) // a second of the display's timer
        display.timerCallback();

    EXPECT_NEAR (host.get ("sat_eq1_f"), 315.6f, 0.5f);
    const auto dot = juce::String (juce::CharPointer_UTF8 ("   \xc2\xb7   "));
    // 315.6 Hz is MIDI note 63.25: D#4 and 25 cents.
    EXPECT_EQ (panel.titleText(), "BAND 2" + dot + "D#4 +25c" + dot + juce::String (display.getDesign().bandPartials[1]) + " PARTIALS");
    EXPECT_NE (panel.titleText(), before);
    EXPECT_TRUE (repaints.area().contains (title)) << "only " << repaints.area().toString() << " of the panel was drawn again";
}

TEST_F (WellFixture, AnotherStationRetargetsTheDisplayAndChipsAndClosesThePanel)
{
    host.set ("sat_eq0_type", 1.0f);
    well.getEqDisplay().setSelectedBand (0);
    well.setChipsVisible (false); // the EMPHASIS view

    well.setStation (0);
    EXPECT_EQ (well.getEqDisplay().getStation(), 0);
    EXPECT_EQ (well.getEqDisplay().getColour(), ox::bench::stationColour (0).brighter (0.85f).withSaturation (0.35f));
    EXPECT_EQ (well.getEngageChip()->getComponentID(), "fast_emph_on");
    EXPECT_EQ (well.getMusicalChip()->getComponentID(), "fast_mus_on");
    EXPECT_FALSE (well.getEngageChip()->isVisible()) << "rebuilt while hidden, the chips stay hidden";
    EXPECT_FALSE (well.getMusicalChip()->isVisible());
    EXPECT_FALSE (well.getBandPanel().isVisible());

    well.setChipsVisible (true);
    EXPECT_TRUE (well.getEngageChip()->isVisible());
    EXPECT_EQ (well.getEngageChip()->getPosition(), juce::Point<int> (14, 58));
}

TEST_F (WellFixture, SpectraAreDrawnAsTheRenderersFillAndCurvedStrokesOfTheirLines)
{
    // Two noisy spectra, jagged enough for the strokes' joints to fold, with the display and the
    // chips out of the way: between the texts at the top and the floor, the plot must match
    // the same lines drawn by the renderer's own path fill and curved strokes, up to the
    // rounding of the joints' arcs, which the well draws in fewer pieces. Bevelled joints
    // differ by far more.
    well.setTap (4);
    writeNoise (host.processor.inputScope, 5);
    writeNoise (host.processor.engine.scopes[3].data, 6, 0.05f);
    ticks (20);
    well.getEqDisplay().setVisible (false);
    well.setChipsVisible (false);
    const auto drawn = testsupport::renderComponent (well, juce::Colours::black);

    const auto& pal = ox::bench::palette();
    const auto floor = (float) well.plotHeight();
    juce::Path fill (well.getTapPath());
    fill.lineTo (well.xForFrequency (20000.0), floor);
    fill.lineTo (well.xForFrequency (20.0), floor);
    fill.closeSubPath();

    const auto strokedBy = [&] (juce::PathStrokeType::JointStyle joints)
    {
        juce::Image expected (juce::Image::ARGB, 1132, 330, true, juce::SoftwareImageType());
        juce::Graphics g (expected);
        g.fillAll (pal.well);
        g.setColour (ox::bench::stationColour (3).withAlpha (0.36f));
        g.fillPath (fill);
        g.setColour (pal.paper.withAlpha (0.26f));
        g.strokePath (well.getInputPath(), juce::PathStrokeType (1.4f, joints, juce::PathStrokeType::rounded));
        g.setColour (pal.paper);
        g.strokePath (well.getTapPath(), juce::PathStrokeType (2.2f, joints, juce::PathStrokeType::rounded));
        return expected;
    };

    struct Difference
    {
        int largest = 0, pixelsOverOneLevel = 0, linePixels = 0;
    };
    const auto compare = [&] (const juce::Image& expected)
    {
        Difference d;
        for (int y = 90; y < (int) floor + 2; ++y)
            for (int x = 1; x < 1131; ++x)
            {
                const auto e = expected.getPixelAt (x, y), a = drawn.getPixelAt (x, y);
                d.linePixels += e != pal.well ? 1 : 0;
                const int most = std::max ({ std::abs (e.getRed() - a.getRed()), std::abs (e.getGreen() - a.getGreen()), std::abs (e.getBlue() - a.getBlue()) });
                d.largest = std::max (d.largest, most);
                d.pixelsOverOneLevel += most > 1 ? 1 : 0;
            }
        return d;
    };

    const auto curved = compare (strokedBy (juce::PathStrokeType::curved));
    EXPECT_GT (curved.linePixels, 20000) << "the lines and the fill run through the compared rows";
    EXPECT_LE (curved.largest, 4);
    EXPECT_LT (curved.pixelsOverOneLevel, 300);

    const auto bevelled = compare (strokedBy (juce::PathStrokeType::beveled));
    EXPECT_GT (bevelled.largest, 40);
    EXPECT_GT (bevelled.pixelsOverOneLevel, 600);
}

TEST_F (WellFixture, NodesUnderTheChipsAreDrawnAboveThemAndTakeThePress)
{
    // Band 1 at 42.6 Hz, +10.5 dB stands under the MUSICAL chip; the musical node, moved to the
    // note and gain at the middle of the ENGAGE EQ chip, under that one. MUSICAL is on, so its
    // chip is filled.
    auto& display = well.getEqDisplay();
    auto& engage = *well.getEngageChip();
    auto& musical = *well.getMusicalChip();
    host.set ("sat_mus_on", 1.0f);
    host.set ("sat_emph_on", 1.0f);
    host.set ("sat_eq0_f", 42.6f);
    host.set ("sat_eq0_g", 10.5f);
    host.set ("sat_eq0_q", 0.707f);
    host.set ("sat_eq0_on", 1.0f);
    host.set ("sat_eq0_type", 1.0f);
    const auto engageMiddle = engage.getBounds().toFloat().getCentre() - display.getPosition().toFloat();
    const double hz = display.xToFrequency (engageMiddle.x);
    host.set ("sat_mus_note", (float) std::round (12.0 * std::log2 (hz / 440.0) + 69.0));
    host.set ("sat_mus_g", (float) display.yToGain (engageMiddle.y));
    display.refreshBands();
    ASSERT_TRUE (musical.isOn());
    ASSERT_TRUE (engage.isOn());

    const auto origin = display.getPosition().toFloat();
    const auto bandNode = origin + juce::Point<float> ((float) display.frequencyToX (42.6), (float) display.gainToY (10.5));
    const auto musicalNode = origin + display.musicalNodePosition().toFloat();
    ASSERT_TRUE (musical.getBounds().toFloat().contains (bandNode)) << bandNode.toString();
    ASSERT_TRUE (engage.getBounds().toFloat().contains (musicalNode)) << musicalNode.toString();

    // A press there goes to the display, which takes the node; beside the nodes the chips
    // keep their presses.
    well.setVisible (true);
    EXPECT_EQ (well.getComponentAt (bandNode.roundToInt()), &display) << "band 1 under MUSICAL";
    EXPECT_EQ (well.getComponentAt (musicalNode.roundToInt()), &display) << "the musical node under ENGAGE EQ";
    EXPECT_EQ (well.getComponentAt (juce::Point<int> (musical.getRight() - 3, musical.getY() + 3)), &musical);
    EXPECT_EQ (well.getComponentAt (juce::Point<int> (engage.getX() + 3, engage.getY() + 3)), &engage);

    // Each node is drawn over its chip: 5 units left of its centre, inside the disc and clear
    // of its number, lies the node's fill over the chip's.
    const auto image = testsupport::renderComponent (well, juce::Colours::black);
    const auto accent = ox::bench::stationColour (3);
    const auto bandFill = accent.overlaidWith (ox::bench::eqInk.withAlpha (0.85f)).overlaidWith (display.getColour().withAlpha (0.9f));
    EXPECT_TRUE (testsupport::pixelIs (image, juce::roundToInt (bandNode.x) - 5, juce::roundToInt (bandNode.y), bandFill, 4)) << "band 1";
    EXPECT_TRUE (testsupport::pixelIs (image, juce::roundToInt (musicalNode.x) - 4, juce::roundToInt (musicalNode.y), accent.overlaidWith (ox::bench::eqInk.withAlpha (0.85f)), 4))
        << "the musical node";
}

TEST_F (WellFixture, ANodeUnderAChipIsDraggedByARealPress)
{
    host.set ("sat_mus_on", 0.0f);
    host.set ("sat_eq0_f", 42.6f);
    host.set ("sat_eq0_g", 10.5f);
    host.set ("sat_eq0_on", 1.0f);
    host.set ("sat_eq0_type", 1.0f);
    auto& display = well.getEqDisplay();
    display.refreshBands();
    const auto node = display.getPosition().toFloat() + juce::Point<float> ((float) display.frequencyToX (42.6), (float) display.gainToY (10.5));
    ASSERT_TRUE (well.getMusicalChip()->getBounds().toFloat().contains (node));

    testsupport::OnScreen screen (well);
    SKIP_IF_MISSING (! screen.shown(), "needs a screen");

    // The press takes the node, not the chip; the drag moves the band to 1 kHz, 0 dB.
    const auto target = display.getPosition().toFloat() + juce::Point<float> ((float) display.frequencyToX (1000.0), (float) display.gainToY (0.0));
    screen.press (node, 2000);
    screen.dragTo ((node + target) / 2.0f, 30);
    screen.dragTo (target, 30);
    screen.release (target, 50);

    EXPECT_EQ (host.get ("sat_mus_on"), 0.0f) << "MUSICAL stays off";
    EXPECT_NEAR (host.get ("sat_eq0_f"), 1000.0f, 10.0f);
    EXPECT_NEAR (host.get ("sat_eq0_g"), 0.0f, 0.4f);
    EXPECT_EQ (display.getSelectedBand(), 0);
}
