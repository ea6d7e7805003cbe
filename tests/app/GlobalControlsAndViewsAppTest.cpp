// The running app, used with a real mouse beyond the focus view: the footer opened and the
// oversampling and latency choices made there, while the clicks that JACK feeds through the
// app show by how much the processor delays them; the all-six view chosen at its header tab
// and a station bypassed there; the emphasis view chosen. What the app shows is read from
// captures of its window, what it stored from the state it saved on closing. The views are
// left as screenshots/all-six-view.png and screenshots/emphasis-view.png.
#include "editor/panels/AllSixView.h"
#include "editor/panels/EmphasisRow.h"
#include "editor/panels/FooterBar.h"
#include "editor/panels/HeaderBar.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/JackRig.h"
#include "support/MouseDriver.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

using testsupport::AppDriver;

namespace
{
// Design units of the bench: every panel stands at x 24; the header's top at 22; in the focus
// view the footer's at 1101; the all-six view's at 525; the emphasis row's at 892.
constexpr float left = 24.0f, headerY = 22.0f, footerY = 1101.0f, allSixY = 525.0f, rowY = 892.0f;

// The bench's design heights with the footer open (141 units taller than closed) in each view.
constexpr int openFocusHeight = 1296, openAllSixHeight = 1067 + 141, openEmphasisHeight = 1093 + 141;

/** Whether the window shows the colour at a design point, soon enough. */
::testing::AssertionResult shows (AppDriver& app, juce::Point<float> design, juce::Colour expected, const char* what)
{
    return app.shows (design, expected, what, "global-controls-failure");
}

/** Where the panels put their controls, asked of panels of the same width in this process. */
struct Places
{
    LumLumAudioProcessor processor;

    /** The middle of a cell of one of the open footer's strips, and a point inside its edge. */
    std::pair<juce::Point<float>, juce::Point<float>> footerCell (const char* stripId, int cell)
    {
        ox::bench::FooterBar footer (processor);
        footer.setSize (1132, 30);
        testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });
        auto& strip = dynamic_cast<ox::bench::CellStrip&> (*footer.findChildWithID (stripId));
        const auto box = strip.cellBounds (cell) + strip.getPosition() + juce::Point<int> ((int) left, (int) footerY);
        return { box.toFloat().getCentre(), box.getTopLeft().toFloat() + juce::Point<float> (3.0f, 3.0f) };
    }

    /** The middle of the header's tab for a view, on a bench that wide. */
    juce::Point<float> tab (ox::bench::View view, int benchWidth)
    {
        ox::bench::HeaderBar header (processor);
        header.setSize (benchWidth - 48, 62);
        const auto& tabs = header.getTabs();
        return (tabs.cellBounds ((int) view) + tabs.getPosition()).toFloat().getCentre() + juce::Point<float> (left, headerY);
    }

    /** The bounds of an all-six control, in the bench. */
    juce::Rectangle<float> allSixControl (const char* id)
    {
        ox::bench::AllSixView view (processor);
        view.setSize (ox::bench::AllSixView::getPreferredWidth() - 48, ox::bench::AllSixView::getPreferredHeight());
        return view.findChildWithID (id)->getBounds().toFloat() + juce::Point<float> (left, allSixY);
    }

    /** The bounds of an emphasis-row control, in the bench. */
    juce::Rectangle<float> rowControl (const char* id)
    {
        ox::bench::EmphasisRow row (processor);
        row.setSize (1132, ox::bench::EmphasisRow::getPreferredHeight());
        return row.findChildWithID (id)->getBounds().toFloat() + juce::Point<float> (left, rowY);
    }
};
} // namespace

TEST (GlobalControlsAndViewsApp, FooterChoicesAllSixBypassAndEmphasisViewAnswerARealMouse)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");
    testsupport::JackRig jack;
    SKIP_IF_MISSING (! jack.installed(), "needs JACK (Debian's jackd2)");
    ASSERT_TRUE (jack.running()) << jack.failure();

    using ox::bench::stationColour;
    using ox::bench::View;
    const auto& pal = ox::bench::palette();
    Places places;
    const auto appIn = testsupport::appName + ":in_1", appOut = testsupport::appName + ":out_1";

    AppDriver app (jack.environment(), testsupport::JackRig::appSettings());
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate (1180).found()) << app.log();
    ASSERT_TRUE (jack.waitForPort (appIn, 30000)) << app.log();
    ASSERT_TRUE (jack.clickInto (appIn));

    // The "Normal" latency class holds the output 3 ms (144 samples at 48 kHz) behind.
    EXPECT_EQ (jack.measureDelay (appOut), 144);

    // The footer's top row opens the advanced row; the window grows to show it (its rule lies
    // 136 into the footer, below the bottom of the closed bench at 1155).
    const auto footerFill = pal.surface.overlaidWith (pal.ruleFaint);
    ASSERT_TRUE (app.click ({ left + 300.0f, footerY + 15.0f }));
    ASSERT_TRUE (app.locate (1180, openFocusHeight).found());
    EXPECT_TRUE (shows (app, { left + 300.0f, footerY + 136.0f }, footerFill.overlaidWith (pal.rule), "the open footer's rule"));

    // 8x: the cell inverts. "Normal" runs at most 4x, so the delay stays.
    const auto [eight, eightEdge] = places.footerCell ("os_factor", 3);
    EXPECT_TRUE (shows (app, eightEdge, footerFill, "the 8x cell, not chosen"));
    ASSERT_TRUE (app.click (eight));
    EXPECT_TRUE (shows (app, eightEdge, pal.ink, "the 8x cell, chosen"));
    AppDriver::pause (600); // the processor's 4 Hz timer would hand a wrong delay to the engine
    EXPECT_EQ (jack.measureDelay (appOut), 144);

    // "Mastering" lets 8x run and holds the output 10 ms (480 samples) behind, once the
    // processor's timer has prepared the engine again.
    const auto [mastering, masteringEdge] = places.footerCell ("latency_class", 2);
    ASSERT_TRUE (app.click (mastering));
    EXPECT_TRUE (shows (app, masteringEdge, pal.ink, "the MASTERING cell, chosen"));
    int delay = -1;
    EXPECT_TRUE (app.waitUntil ([&]
                                { return (delay = jack.measureDelay (appOut)) == 480; }))
        << "the output is held " << delay << " samples behind";

    // The ALL SIX tab: the bench widens; the limiter runs, its column's band in its colour.
    ASSERT_TRUE (app.click (places.tab (View::allSix, 1180)));
    ASSERT_TRUE (app.locate (ox::bench::AllSixView::getPreferredWidth(), openAllSixHeight).found());
    const juce::Point<float> limiterBand { left + 4 * 352 + 100.0f, allSixY + 3.0f };
    EXPECT_TRUE (shows (app, limiterBand, stationColour (4), "the limiter's column band, running"));

    // Its rocker bypasses it: the band turns to the rule colour at the next poll.
    ASSERT_TRUE (app.click (places.allSixControl ("lim_bypass").getCentre()));
    EXPECT_TRUE (shows (app, limiterBand, pal.surfaceHigh.overlaidWith (pal.rule), "the limiter's column band, bypassed"));
    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("all-six-view.png")));

    // The EMPHASIS tab: the emphasis row shows the saturation station's band chips (band 1 on).
    ASSERT_TRUE (app.click (places.tab (View::emphasis, ox::bench::AllSixView::getPreferredWidth())));
    ASSERT_TRUE (app.locate (1180, openEmphasisHeight).found());
    const auto chip = places.rowControl ("sat_eq0_on");
    EXPECT_TRUE (shows (app, chip.getTopLeft() + juce::Point<float> (3.0f, 3.0f), stationColour (3), "the emphasis row's B1 chip"));
    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("emphasis-view.png")));

    app.closeAndExpectCleanExit();

    // What the app stored: the choices and the bypass. The window followed the footer and the
    // views at the scale it opened with, and stored none of its own.
    const testsupport::ReloadedState value (app.savedState());
    ASSERT_TRUE (value.saved);
    EXPECT_EQ (value ("os_factor"), 3.0f);
    EXPECT_EQ (value ("latency_class"), 2.0f);
    EXPECT_EQ (value ("lim_bypass"), 1.0f);
    EXPECT_FALSE (value.processor.apvts.state.hasProperty ("editorScale"));
}
