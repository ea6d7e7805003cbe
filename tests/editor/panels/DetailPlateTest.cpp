#include "editor/panels/DetailPlate.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "editor/style/StationDescriptors.h"

#include "support/ComponentImage.h"
#include "support/RepaintCounter.h"
#include "support/TextImage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ox::bench;

namespace
{
const char* const prefixes[] = { "fast", "slow", "up", "sat", "lim", "clip" };

struct PlateFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    DetailPlate plate { processor };

    void SetUp() override
    {
        plate.setSize (1132, 398); // as the bench places it: preferred height + the pointer band
        plate.setVisible (true);
    }

    void set (const juce::String& id, float plainValue)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** The print's baseline: under the caption row and a 14-unit gap. */
    static int printBase() { return 29 + (int) std::ceil (monoFont (8.0f, 0.2f, true).getHeight()) + 2 + 14; }

    /** The height of a harmonic bar as painted: the run of station colour above the baseline. */
    int barHeight (const juce::Image& image, int n)
    {
        const int x = 1112 - 186 + 24 * n + 9;
        const int base = printBase() + 74;
        int h = 0;
        while (h < 80 && testsupport::pixelIs (image, x, base - 1 - h, stationColour (plate.getStation())))
            ++h;
        return h;
    }
};
} // namespace

TEST_F (PlateFixture, PreferredHeightFitsTwoRowsOfLargeKnobCellsForEveryStation)
{
    // Title 19 + fader row 28 + two rows of 127-unit cells with 18 under each + 12, and the
    // 40-unit frame: 389, whichever station is shown.
    EXPECT_EQ (DetailPlate::getPreferredHeight(), 389);
    EXPECT_EQ (KnobCell::heightFor (80), 127);
}

TEST_F (PlateFixture, ControlsSitInTheMiddleColumn)
{
    EXPECT_EQ (plate.getMixFader().getBounds(), juce::Rectangle<int> (305, 66, 170, 24));
    const auto chip = plate.getAutoStageChip().getBounds();
    EXPECT_EQ (chip.getPosition(), juce::Point<int> (491, 62));
    EXPECT_EQ (chip.getHeight(), 28);

    struct Case
    {
        int station, cells, columns, gap;
    };
    // On a content width of 1092 every gap reaches its 34-unit limit except the upward
    // compressor's five columns: (1092 - 5 x 98 - 496) / 4 = 26.
    const Case cases[] = {
        { 0, 8, 4, 34 },
        { 2, 10, 5, 26 },
        { 3, 4, 2, 34 },
        { 4, 4, 2, 34 },
        { 5, 5, 3, 34 },
    };

    for (const auto& c : cases)
    {
        plate.setStation (c.station);
        ASSERT_EQ (plate.getNumCells(), c.cells) << c.station;
        for (int i = 0; i < c.cells; ++i)
        {
            const juce::Rectangle<int> expected (305 + (98 + c.gap) * (i % c.columns), 90 + 16 + 145 * (i / c.columns), 98, 127);
            EXPECT_EQ (plate.getCell (i).getBounds(), expected) << c.station << " cell " << i;
        }
    }

    // A narrow plate never gets a gap under 12.
    plate.setStation (0);
    plate.setSize (700, 398);
    EXPECT_EQ (plate.getCell (1).getX() - plate.getCell (0).getRight(), 12);
}

TEST_F (PlateFixture, StatusReadoutByStation)
{
    struct Case
    {
        int station;
        const char* id;
        float value;
        const char* readout;
    };
    const Case cases[] = {
        { 3, "sat_drive", -12.0f, "THD 0.1 %" }, // 0.4 x 10^(-12/26) = 0.138
        { 3, "sat_drive", 36.0f, "THD 9.7 %" }, // 0.4 x 10^(36/26) = 9.68
        { 3, "sat_drive", 0.0f, "THD 0.4 %" },
    };
    for (const auto& c : cases)
    {
        plate.setStation (c.station);
        set (c.id, c.value);
        plate.refresh();
        EXPECT_EQ (plate.getReadout(), c.readout) << c.id << " " << c.value;
    }

    // Below -12 dB the drive counts as -12.
    EXPECT_EQ (DetailPlate::thdReadout (-20.0f), "THD 0.1 %");
    EXPECT_EQ (DetailPlate::thdReadout (200.0f), "THD 99.0 %");

    plate.setStation (4);
    processor.outputMaxOvershootDb.store (-1.5f);
    plate.refresh();
    EXPECT_EQ (plate.getReadout(), "OVERSHOOT 0.00 dB");
    processor.outputMaxOvershootDb.store (1.5f);
    plate.refresh();
    EXPECT_EQ (plate.getReadout(), "OVERSHOOT 1.50 dB");

    plate.setStation (5);
    processor.outputMaxOverRun.store (7);
    plate.refresh();
    EXPECT_EQ (plate.getReadout(), "MAX RUN 7 smp");

    plate.setStation (1);
    processor.stationGainReductionDb[1].store (3.26f);
    plate.refresh();
    EXPECT_EQ (plate.getReadout(), "GR 3.3 dB");
}

TEST_F (PlateFixture, ABypassedStationGivesNoCrestBackAndUnlitControls)
{
    processor.stationCrestBackDb[3].store (4.04f);
    plate.refresh();
    EXPECT_FLOAT_EQ (plate.getCrestBack(), 4.04f);
    EXPECT_TRUE (plate.getCell (0).getKnob().isLit());

    set ("sat_bypass", 1.0f);
    plate.refresh();
    EXPECT_EQ (plate.getCrestBack(), 0.0f);
    EXPECT_FALSE (plate.getCell (0).getKnob().isLit());
    EXPECT_EQ (plate.getCell (0).getKnob().getAccent(), stationColour (3));
}

TEST_F (PlateFixture, RefreshRepaintsOnlyOnADrawnChange)
{
    plate.refresh();
    testsupport::RepaintCounter repaints (plate);

    plate.refresh();
    EXPECT_EQ (repaints.count(), 0);

    processor.stationCrestBackDb[3].store (0.04f); // 0 tenths as before
    plate.refresh();
    EXPECT_EQ (repaints.count(), 0);

    processor.stationCrestBackDb[3].store (0.06f); // 1 tenth
    plate.refresh();
    EXPECT_GT (repaints.count(), 0);

    // The clipper's read-out never shows its drive, but its harmonic print does.
    plate.setStation (5);
    plate.refresh();
    repaints.reset();
    set ("clip_drive", 24.0f);
    const auto cellRepaints = repaints.count(); // the drive knob repaints itself
    plate.refresh();
    EXPECT_GT (repaints.count(), cellRepaints);
}

TEST_F (PlateFixture, HarmonicBarsStandAtTheDrive)
{
    plate.setStation (5);
    set ("clip_model", 1.0f); // Hard: H3 at 1.00, H2 at 0.08

    struct Case
    {
        float drive;
        int h3, h2;
    };
    // k = (drive + 12) / 48; a bar is round(k x level x 74) high, at least 2.
    const Case cases[] = {
        { 0.0f, 19, 2 }, // 18.5 rounds up; 1.48 gives the minimum
        { 24.0f, 56, 4 }, // 55.5; 4.44
        { 36.0f, 74, 6 }, // 5.92
        { -12.0f, 2, 2 },
    };

    for (const auto& c : cases)
    {
        set ("clip_drive", c.drive);
        plate.refresh();
        const auto image = testsupport::renderComponent (plate, palette().surface);
        EXPECT_EQ (barHeight (image, 1), c.h3) << c.drive;
        EXPECT_EQ (barHeight (image, 0), c.h2) << c.drive;
    }
}

TEST_F (PlateFixture, StationsWithoutHarmonicsShowADashedBox)
{
    const auto& pal = palette();
    const int x0 = 1112 - 186, yb = printBase();

    for (int station : { 0, 2 })
    {
        plate.setStation (station);
        const auto image = testsupport::renderComponent (plate, pal.surface);
        const auto dash = testsupport::over (pal.surfaceHigh, pal.inkSoft.withAlpha (0.7f));
        // The top edge's first dash runs from x0 + 0.5 to x0 + 4.5, then 4 units of gap.
        EXPECT_TRUE (testsupport::pixelIs (image, x0 + 2, yb, dash, 12)) << station;
        EXPECT_TRUE (testsupport::pixelIs (image, x0 + 6, yb, pal.surfaceHigh, 4)) << station;
        EXPECT_EQ (barHeight (image, 1), 0) << station;
    }
}

TEST_F (PlateFixture, EveryModelWithoutAddedHarmonicsShowsTheDashedBoxAndNoOther)
{
    const auto& pal = palette();
    const int x0 = 1112 - 186, yb = printBase();
    const auto dash = testsupport::over (pal.surfaceHigh, pal.inkSoft.withAlpha (0.7f));

    struct Case
    {
        int station, model;
        bool dashed;
    };
    // Every compressor and upward model prints nothing, and of the limiter's the clean and the
    // automatic release; the limiter's punch and wall, and saturation and clipper models, print
    // bars.
    const Case cases[] = {
        { 0, 0, true },
        { 0, 1, true },
        { 0, 2, true },
        { 0, 3, true },
        { 0, 4, true },
        { 1, 4, true },
        { 2, 0, true },
        { 2, 1, true },
        { 2, 2, true },
        { 4, 0, true },
        { 4, 1, false },
        { 4, 2, true },
        { 4, 3, false },
        { 3, 1, false },
        { 5, 0, false },
    };

    for (const auto& c : cases)
    {
        plate.setStation (c.station);
        set (juce::String (prefixes[c.station]) + "_model", (float) c.model);
        const auto image = testsupport::renderComponent (plate, pal.surface);
        EXPECT_EQ ((bool) testsupport::pixelIs (image, x0 + 2, yb, dash, 12), c.dashed) << prefixes[c.station] << " model " << c.model;
        // Bars stand at least 2 units on the print's baseline; the dashed box leaves it empty
        // one unit above its lower edge.
        EXPECT_EQ ((bool) testsupport::pixelIs (image, x0 + 9, yb + 72, stationColour (c.station)), ! c.dashed) << prefixes[c.station] << " model " << c.model;
    }
}

TEST_F (PlateFixture, PointerTriangleAndModelPictogramInTheStationColour)
{
    const auto& pal = palette();
    testsupport::RepaintCounter repaints (plate);
    plate.setPointerX (661);
    EXPECT_GT (repaints.count(), 0);
    repaints.reset();
    plate.setPointerX (661);
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_EQ (plate.getPointerX(), 661);

    struct Case
    {
        int model; // of the saturation station
        bool barAt104; // glyph 1 (Iron) has a tall bar from x 100.5 to 108; the curve of glyph 6 (Silk) passes far below
    };
    for (const auto& c : { Case { 2, true }, Case { 0, false } })
    {
        set ("sat_model", (float) c.model);
        const auto top = plate.modelWindowTop();
        const auto captionHeight = (int) std::ceil (monoFont (8.0f, 0.2f, true).getHeight());
        EXPECT_EQ (top, 42 + captionHeight + 94 + 18) << "under three rows of chips";

        const auto image = testsupport::renderComponent (plate, pal.surface);
        EXPECT_TRUE (testsupport::pixelIs (image, 661, 6, stationColour (3)));
        EXPECT_TRUE (testsupport::pixelIs (image, 661 - 9, 2, pal.surface));
        EXPECT_TRUE (testsupport::pixelIs (image, 104, top + 50, c.barAt104 ? stationColour (3) : pal.well)) << c.model;
        EXPECT_TRUE (testsupport::pixelIs (image, 30, top + 3, pal.well));
    }
}

TEST_F (PlateFixture, SameStationRebuildsNothing)
{
    auto* first = &plate.getCell (0);
    plate.setStation (3);
    EXPECT_EQ (&plate.getCell (0), first);
}

TEST_F (PlateFixture, CyclingTheFocusWithExtremeModelsNeverBreaks)
{
    // Every station on its last model, then on its first, visited in both directions: the
    // cells must always be the new station's before anything lays them out or paints.
    const int cellCounts[] = { 8, 8, 10, 4, 4, 5 };
    for (bool last : { true, false })
    {
        for (int s = 0; s < 6; ++s)
        {
            auto* p = processor.apvts.getParameter (juce::String (prefixes[s]) + "_model");
            p->setValueNotifyingHost (last ? 1.0f : 0.0f);
        }

        for (int s : { 0, 3, 2, 4, 1, 5, 3, 0, 5, 2 })
        {
            plate.setStation (s);
            ASSERT_EQ (plate.getNumCells(), cellCounts[s]) << s;
            EXPECT_EQ (plate.getCell (cellCounts[s] - 1).getComponentID(), juce::String (prefixes[s]) + knobCellsFor (s).back().idSuffix);
            testsupport::renderComponent (plate, palette().surface);
        }
    }
}

TEST_F (PlateFixture, TextsAndSeparatorsStandInTheirColumns)
{
    const auto& pal = palette();
    set ("sat_bypass", 0.0f);
    set ("sat_model", 0.0f); // Silk
    set ("sat_drive", 0.0f);
    processor.stationCrestBackDb[3].store (4.04f);
    plate.refresh();
    auto image = testsupport::renderComponent (plate, pal.surface);

    const auto left = juce::Justification::centredLeft;
    const auto captionFont = monoFont (8.0f, 0.2f, true);
    const auto hA = (int) std::ceil (captionFont.getHeight()) + 2;
    const auto titleFont = sansFontStretched (19.0f, 80.0f);
    const auto hT = (int) std::ceil (titleFont.getHeight()) + 2;
    const int xr = 1112, yb = 29 + hA + 14;
    const auto yG = yb + (int) std::ceil (monoFont (8.0f, 0.0f, true).getHeight()) + 96;
    const auto yC = yG + hA + 6;
    const auto back = pal.surfaceHigh;

    EXPECT_TRUE (testsupport::textIs (image, "CIRCUIT MODEL", { 20, 29, 236, hA }, pal.inkSoft, captionFont, left, back));
    EXPECT_TRUE (testsupport::textIs (image, "HARMONIC PRINT", { xr - 186, 29, 186, hA }, pal.inkSoft, captionFont, left, back));
    EXPECT_TRUE (testsupport::textIs (image, "THIS STATION GIVES BACK", { xr - 186, yG, 186, hA }, pal.inkSoft, captionFont, left, back));

    // The station's name heads the middle column; the read-out ends 235 left of the content's
    // right edge.
    EXPECT_TRUE (testsupport::textIs (image, "VURAVAZOVI", { 305, 29, 400, hT }, pal.ink, titleFont, left, back, { 305, 29, 272, hT }));
    EXPECT_TRUE (testsupport::textIs (image, "THD 0.4 %", { xr - 535, 29, 300, hT }, pal.inkSoft, monoFont (9.0f, 0.13f, true), juce::Justification::centredRight, back));

    // The crest given back in large figures, its unit on their baseline just after them.
    const auto bigFont = sansFontStretched (34.0f, 70.0f);
    const auto hB = (int) std::ceil (bigFont.getHeight()) + 2;
    const auto w = (int) std::ceil (textWidth ("4.0", bigFont));
    EXPECT_TRUE (testsupport::textIs (image, "4.0", { xr - 186, yC, w + 2, hB }, pal.ink, bigFont, left, back));
    EXPECT_TRUE (testsupport::textIs (image, " dB CREST", { xr - 186 + 5 + w, yC, 181 - w, hB }, pal.inkSoft, monoFont (10.0f, 0.0f, true), juce::Justification::bottomLeft, back));

    // Under the bars, the harmonic numbers 2 to 9.
    const auto numberFont = monoFont (8.0f, 0.0f, false);
    for (int m = 2; m <= 9; ++m)
        EXPECT_TRUE (testsupport::textIs (image, juce::String (m), { xr - 186 + 24 * (m - 2), yb + 80, 18, (int) std::ceil (numberFont.getHeight()) + 2 }, pal.inkSoft, numberFont, juce::Justification::centred, back)) << m;

    // The model's name and caption at the foot of the dark window, in paper.
    const auto top = plate.modelWindowTop();
    const auto nameFont = sansFontStretched (19.0f, 82.0f);
    const auto modelCaptionFont = monoFont (8.0f, 0.11f, false);
    const auto hN = (int) std::ceil (nameFont.getHeight()) + 2;
    const auto hC = (int) std::ceil (1.35f * modelCaptionFont.getHeight()) + 2;
    const auto base = top + 108;
    EXPECT_TRUE (testsupport::textIs (image, "Silk", { 32, base - hC - 5 - hN, 212, hN }, pal.paper, nameFont, left, pal.well, { 32, base - hC - 5 - hN, 50, hN }));
    EXPECT_TRUE (testsupport::textIs (image, juce::CharPointer_UTF8 ("TANH \xc2\xb7 TRANSPARENT"), { 32, base - hC, 212, hC }, pal.paper.withAlpha (0.5f), modelCaptionFont, left, pal.well));

    // Two 1-unit rules run the content's height, 349 from y 29: left of the middle column and
    // left of the right one.
    const auto rule = testsupport::over (back, pal.rule);
    for (int x : { 280, xr - 210 })
    {
        EXPECT_TRUE (testsupport::pixelIs (image, x, 29, rule)) << x;
        EXPECT_TRUE (testsupport::pixelIs (image, x, 29 + 348, rule)) << x;
        EXPECT_TRUE (testsupport::pixelIs (image, x, 29 + 349, back)) << x;
        EXPECT_TRUE (testsupport::pixelIs (image, x, 28, back)) << x;
        EXPECT_TRUE (testsupport::pixelIs (image, x - 1, 200, back)) << x;
        EXPECT_TRUE (testsupport::pixelIs (image, x + 1, 200, back)) << x;
    }

    // A station without harmonics says so inside its dashed box.
    plate.setStation (0);
    image = testsupport::renderComponent (plate, pal.surface);
    EXPECT_TRUE (testsupport::textIs (image, "NO ADDED HARMONICS", { xr - 186, yb, 186, 74 }, pal.inkSoft, monoFont (8.0f, 0.14f, true), juce::Justification::centred, back, { xr - 184, yb + 2, 182, 70 }));
}

TEST_F (PlateFixture, EightBars18WideOnA24UnitPitch)
{
    // The clipper's Hard model at a drive of 36 dB (k = 1): levels 0.08, 1, 0.06, 0.62, 0.05,
    // 0.42, 0.04, 0.30 of 74 units, rounded.
    plate.setStation (5);
    set ("clip_model", 1.0f);
    set ("clip_drive", 36.0f);
    plate.refresh();
    const auto image = testsupport::renderComponent (plate, palette().surface);

    const int heights[] = { 6, 74, 4, 46, 4, 31, 3, 22 };
    const int x0 = 1112 - 186, y = printBase() + 74 - 1;
    const auto C = stationColour (5), back = palette().surfaceHigh;
    for (int n = 0; n < 8; ++n)
    {
        EXPECT_EQ (barHeight (image, n), heights[n]) << "bar " << n;
        EXPECT_TRUE (testsupport::pixelIs (image, x0 + 24 * n, y, C)) << "bar " << n;
        EXPECT_TRUE (testsupport::pixelIs (image, x0 + 24 * n + 17, y, C)) << "bar " << n;
        EXPECT_TRUE (testsupport::pixelIs (image, x0 + 24 * n + 18, y, back)) << "bar " << n;
        EXPECT_TRUE (testsupport::pixelIs (image, x0 + 24 * n - 1, y, back)) << "bar " << n;
    }
}
