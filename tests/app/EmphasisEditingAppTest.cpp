// The analyser well of the running app, used with a real mouse while pink noise plays into the
// app through the tests' JACK server: the emphasis engaged, a bell added on the
// equaliser display in the EMPHASIS view and dragged up 6 dB (the tapped station's spectrum
// rises around it), its band panel switched to MUSICAL, its node dragged down to 315.6 Hz (the
// panel's title follows) and the band deleted. What the app shows is read from captures of its
// window; what it stored, from the state it saved on closing. The last capture is left as
// screenshots/emphasis-editing.png.
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/JackNoise.h"
#include "support/JackRig.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

#include <cmath>

using testsupport::AppDriver;

namespace
{
// Design units of the bench in the EMPHASIS view: the well at (24, 177), 1132 x 520; the
// display inside it at (10, 10), 1112 x 378; the spectrum plot 398 high, +6 dB at its top and
// -78 dB at its floor; the band panel at (333, 402) in the well.
constexpr float wellX = 24.0f, wellY = 177.0f;
constexpr float displayX = wellX + 10.0f, displayY = wellY + 10.0f, displayW = 1112.0f, displayH = 378.0f;
constexpr float plotH = 398.0f;
constexpr float panelX = wellX + 333.0f, panelY = wellY + 402.0f;

float xAt (double hz) { return displayX + displayW * (float) (std::log (hz / 20.0) / std::log (1000.0)); }
float yAt (double db) { return displayY + displayH * (float) (0.5 - db / 60.0); }

/** A point near the top left of a type cell (top row 0..2, bottom row 3..5), clear of its text. */
juce::Point<float> typeCell (int index) { return { panelX + 56.0f + 60.0f * (float) (index % 3) + 4.0f, panelY + (index < 3 ? 8.0f : 34.0f) + 3.0f }; }

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Whether the window shows the EMPHASIS view in time: the well 520 high (its colour 5 units
    above its bottom, the bench's surface 8 below it). The window changes its size after a view
    change, so the bench is found again in every capture. */
bool showsEmphasisView (AppDriver& app)
{
    const auto& pal = ox::bench::palette();
    return app.waitUntil ([&]
                          {
                              const auto image = app.capture();
                              const auto bench = testsupport::locateBench (image);
                              if (! bench.found())
                                  return false;
                              const auto inside = bench.toWindow ({ wellX + 500.0f, wellY + 515.0f });
                              const auto below = bench.toWindow ({ wellX + 500.0f, wellY + 528.0f });
                              return near (image.getPixelAt (inside.x, inside.y), pal.well, 4) && near (image.getPixelAt (below.x, below.y), pal.surface, 4); })
           && app.locate().found();
}

/** The band panel's title as the window shows it now: the note and partials of a Musical band. */
juce::Image bandTitle (AppDriver& app)
{
    const auto& bench = app.bench();
    const juce::Rectangle<int> area (bench.toWindow ({ panelX + 8.0f, panelY + 57.0f }), bench.toWindow ({ panelX + 236.0f, panelY + 86.0f }));
    return app.capture().getClippedImage (area).createCopy();
}

/** The number of pixels in which two captures of the same area differ clearly. */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return -1;

    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += near (a.getPixelAt (x, y), b.getPixelAt (x, y), 40) ? 0 : 1;
    return count;
}

/** The mean heights of the tapped station's spectrum line (the topmost paper-coloured pixel of
    each column) across two frequency ranges, in design units from the top of the bench, over a
    few captures a third of a second apart: the spectrum of noise moves from frame to frame. */
std::pair<double, double> spectrumLines (AppDriver& app, juce::Range<double> first, juce::Range<double> second)
{
    const auto& bench = app.bench();
    const auto paper = ox::bench::palette().paper;
    const int top = bench.toWindow ({ 0.0f, wellY + 63.0f }).y; // below the tap's name
    const int floor = bench.toWindow ({ 0.0f, wellY + plotH }).y;

    double sum[2] {};
    int found[2] {};
    for (int capture = 0; capture < 5; ++capture)
    {
        AppDriver::pause (330);
        const auto image = app.capture();
        for (int r = 0; r < 2; ++r)
        {
            const auto range = r == 0 ? first : second;
            for (int x = bench.toWindow ({ xAt (range.getStart()), 0.0f }).x; x <= bench.toWindow ({ xAt (range.getEnd()), 0.0f }).x; ++x)
                for (int y = top; y <= floor; ++y)
                    if (near (image.getPixelAt (x, y), paper, 12))
                    {
                        sum[r] += ((double) y + 0.5 - bench.origin.y) / bench.scale;
                        ++found[r];
                        break;
                    }
        }
    }
    return { found[0] > 0 ? sum[0] / found[0] : -1.0, found[1] > 0 ? sum[1] / found[1] : -1.0 };
}

} // namespace

TEST (EmphasisEditingApp, ABellAddedAndDraggedOnTheDisplayBoostsTheSpectrumAndItsPanelDeletesIt)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");
    testsupport::JackRig jack;
    SKIP_IF_MISSING (! jack.installed(), "needs JACK (Debian's jackd2)");
    ASSERT_TRUE (jack.running()) << jack.failure();

    AppDriver app (jack.environment(), testsupport::JackRig::appSettings());
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();

    const auto appIn = testsupport::appName + ":in_";
    ASSERT_TRUE (jack.waitForPort (appIn + "2", 30000)) << "the app did not open its JACK ports:\n"
                                                        << app.log();

    testsupport::JackPinkNoise noise (jack.environment().at ("JACK_DEFAULT_SERVER"), "lumlumpink");
    ASSERT_TRUE (noise.running()) << "the pink noise client did not join the server";
    ASSERT_TRUE (noise.connectTo (appIn + "1"));
    ASSERT_TRUE (noise.connectTo (appIn + "2"));

    ASSERT_TRUE (app.locate().found()) << app.log();
    const auto& pal = ox::bench::palette();

    // Engage the saturation station's emphasis at the well's chip, then the EMPHASIS tab.
    ASSERT_TRUE (app.click ({ wellX + 14.0f + 20.0f, wellY + 58.0f + 8.0f }));
    ASSERT_TRUE (app.click ({ 24.0f + 779.0f + 183.0f, 22.0f + 31.0f + 15.0f }));
    ASSERT_TRUE (showsEmphasisView (app)) << "the well did not grow to 520 units";

    // The spectrum around 2.5 kHz, and an octave around 200 Hz that the bell leaves alone.
    const double bellHz = 20.0 * std::pow (1000.0, 0.7);
    const juce::Range<double> aroundTheBell { bellHz / 1.41, bellHz * 1.41 }, farBelow { 150.0, 300.0 };
    const auto before = spectrumLines (app, aroundTheBell, farBelow);
    ASSERT_GT (before.first, 0.0) << "no spectrum line found";
    ASSERT_GT (before.second, 0.0);

    // A click at 70 % of the display's width on its 0 dB line adds a bell (band 1: band 0 is
    // the default cut at 1 kHz); its band panel opens on BELL. A drag from its node 6 dB up.
    const juce::Point<float> node { xAt (bellHz), yAt (0.0) };
    ASSERT_TRUE (app.click (node));
    EXPECT_TRUE (app.shows (typeCell (0), pal.paper, "the band panel's BELL cell", "emphasis-bell-cell"));
    ASSERT_TRUE (app.drag (node, { node.x, yAt (6.0) }));
    ASSERT_TRUE (app.move ({ 600.0f, 40.0f })); // away from the node and its value label

    // The boost shows once the app has taken the drag and the analyser's averages have moved
    // on, which a loaded machine (the audio cycles with it) can delay by many seconds.
    const double unitsPerDb = plotH / 84.0;
    double boostDb = 0.0;
    app.waitUntil ([&]
                   {
                       const auto after = spectrumLines (app, aroundTheBell, farBelow);
                       boostDb = ((before.first - after.first) - (before.second - after.second)) / unitsPerDb;
                       return boostDb > 2.5; });
    EXPECT_GT (boostDb, 2.5) << "the tapped spectrum rises around the bell (about +5 dB across that octave)";
    EXPECT_LT (boostDb, 9.0);

    // MUSICAL in the band panel, then the bin.
    ASSERT_TRUE (app.click (typeCell (1) + juce::Point<float> (26.0f, 8.0f)));
    EXPECT_TRUE (app.shows (typeCell (1), pal.paper, "the MUSICAL cell, chosen", "emphasis-musical-cell"));
    EXPECT_TRUE (app.shows (typeCell (0), ox::bench::eqInk, "the BELL cell, no longer chosen", "emphasis-bell-unchosen"));

    // The node dragged across the display from its note (D#7) down to 315.6 Hz (D#4): the
    // panel's title shows the new note and partials, however long the display's timer runs.
    const auto titleBefore = bandTitle (app);
    const double lowHz = 315.6;
    ASSERT_TRUE (app.drag ({ node.x, yAt (6.0) }, { xAt (lowHz), yAt (6.0) }));
    int changed = 0;
    app.waitUntil ([&]
                   { return (changed = differingPixels (titleBefore, bandTitle (app))) >= 20; });
    EXPECT_GE (changed, 20) << "the band panel's title did not follow the drag";

    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("emphasis-editing.png")));

    ASSERT_TRUE (app.click ({ panelX + 432.0f + 13.0f, panelY + 8.0f + 11.0f }));
    EXPECT_TRUE (app.shows (typeCell (1), pal.well, "the well where the band panel was", "emphasis-panel-closed"));

    app.closeAndExpectCleanExit();

    // What the app stored: band 1 deleted (Off) with the frequency and the 6 dB it was dragged
    // to; band 0 as it was; the emphasis engaged.
    const testsupport::ReloadedState value (app.savedState());
    ASSERT_TRUE (value.saved);

    EXPECT_EQ (value ("sat_eq1_type"), 0.0f);
    EXPECT_NEAR (value ("sat_eq1_g"), 6.0f, 0.4f);
    EXPECT_NEAR (std::log2 (value ("sat_eq1_f") / lowHz), 0.0, 0.02);
    EXPECT_EQ (value ("sat_eq0_type"), 1.0f);
    EXPECT_EQ (value ("sat_emph_on"), 1.0f);
}
