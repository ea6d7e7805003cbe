/*
 * Exercises BenchView, which holds the header, preset bar, analyser well, strip, plate, all-six
 * view, emphasis row, footer and the preset overlays, and switches between the focus, all-six and
 * emphasis views. The fixture builds a processor and a bench at its design size and counts every
 * onPreferredSizeChanged report. Off-screen tests check design sizes, bounds, child order, how the
 * focus station spreads and what refresh polls and repaints. On-screen tests put the bench in a
 * window through BenchOnScreen, which resizes the window on each report, and drive real clicks and
 * keys to see where the keyboard focus goes; they skip without a DISPLAY.
 */
#include "editor/BenchView.h"
#include "editor/controls/Fader.h"
#include "editor/controls/KnobCell.h"
#include "editor/style/BenchPalette.h"

#include "support/Environment.h"
#include "support/MouseDriver.h"
#include "support/OnScreen.h"
#include "support/RepaintCounter.h"
#include "support/ScopedHome.h"

#include <gtest/gtest.h>

namespace
{
using ox::bench::BenchView;
using ox::bench::View;

// Each test gets a fresh processor and bench; the listener goes in before the first setSize, and
// the tests expect sizeChanges to read 0 once SetUp is done.
struct BenchViewFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    BenchView bench { processor };
    int sizeChanges = 0;

    void SetUp() override
    {
        bench.onPreferredSizeChanged = [this]
        { ++sizeChanges; };
        // The bench takes its own design size, as the editor would, so its layout matches the
        // focus-view numbers of the layout tests.
        bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
        bench.setVisible (true);
        settleStrip();
        bench.refresh();
    }

    /** Lets the strip's tiles glide into their slots, as its timer would. */
    void settleStrip()
    {
        // Bounded at 200 ticks so a timer that never stops cannot hang the test.
        for (int tick = 0; tick < 200 && bench.getStrip().isTimerRunning(); ++tick)
            bench.getStrip().timerCallback();
    }

    // The six values are normalised "_pos" settings in the order fast, slow, up, sat, lim, clip;
    // the stations line up by these values, lowest first, as the order test below shows.
    void setPositions (const float (&positions)[6])
    {
        const char* const prefixes[] = { "fast", "slow", "up", "sat", "lim", "clip" };
        for (int s = 0; s < 6; ++s)
            processor.apvts.getParameter (juce::String (prefixes[s]) + "_pos")->setValueNotifyingHost (positions[s]);
    }
};

TEST_F (BenchViewFixture, StartsInFocusOnTheSaturationStation)
{
    EXPECT_EQ (bench.getView(), View::focus);
    EXPECT_EQ (bench.getFocusStation(), 3);
    EXPECT_EQ (bench.getPreferredWidth(), 1180);
}

TEST_F (BenchViewFixture, DesignSizeOfEachViewComesFromTheFontsAndStationTables)
{
    struct Case
    {
        View view;
        int width, height;
    };

    // Plate 389 high (two rows of 127-unit knob cells), all-six view 2147 x 474 (four columns,
    // three rows of 94-unit cells), emphasis row 133, closed footer 30.
    const Case cases[] = {
        { View::focus, 1180, 1155 },
        { View::allSix, 2147, 1067 },
        { View::emphasis, 1180, 1093 },
        { View::focus, 1180, 1155 },
    };

    // The last case returns to focus to show that its size comes back unchanged after the other
    // two views.
    for (const auto& c : cases)
    {
        // The preferred size changes on setView alone; no setSize is needed to read it.
        bench.setView (c.view);
        EXPECT_EQ (bench.getPreferredWidth(), c.width) << (int) c.view;
        EXPECT_EQ (bench.getPreferredHeight(), c.height) << (int) c.view;
    }
}

TEST_F (BenchViewFixture, ChoosingTheCurrentViewChangesNothing)
{
    // The bench already shows focus, so this call must not report; the second emphasis call
    // repeats the current view and adds nothing to the single report.
    bench.setView (View::focus);
    EXPECT_EQ (sizeChanges, 0);
    EXPECT_EQ (bench.getView(), View::focus);

    bench.setView (View::emphasis);
    bench.setView (View::emphasis);
    EXPECT_EQ (sizeChanges, 1);
}

TEST_F (BenchViewFixture, EveryViewChangeReportsTheNewSize)
{
    std::vector<std::pair<int, int>> reported;
    // Reading the preferred size inside the listener shows that each report comes after the new
    // view's size is in place.
    bench.onPreferredSizeChanged = [&]
    { reported.emplace_back (bench.getPreferredWidth(), bench.getPreferredHeight()); };

    bench.setView (View::allSix);
    bench.setView (View::emphasis);
    bench.setView (View::focus);

    const std::vector<std::pair<int, int>> expected { { 2147, 1067 }, { 1180, 1093 }, { 1180, 1155 } };
    EXPECT_EQ (reported, expected);
}

TEST_F (BenchViewFixture, ViewChangeWithoutAListenerIsHarmless)
{
    // With no listener the switch must still complete and take effect.
    bench.onPreferredSizeChanged = nullptr;
    bench.setView (View::allSix);
    EXPECT_EQ (bench.getView(), View::allSix);
}

TEST_F (BenchViewFixture, LayoutFollowsTheViewAndTheBenchSize)
{
    auto l = bench.currentLayout();
    ASSERT_TRUE (l.plate.has_value());
    EXPECT_EQ (*l.plate, juce::Rectangle<int> (24, 689, 1132, 398));
    EXPECT_EQ (l.footer, juce::Rectangle<int> (24, 1101, 1132, 30));

    // currentLayout follows the bench's actual size, so the bench is resized to the new design
    // size before the all-six rectangle is read.
    bench.setView (View::allSix);
    bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
    l = bench.currentLayout();
    ASSERT_TRUE (l.allSix.has_value());
    EXPECT_EQ (*l.allSix, juce::Rectangle<int> (24, 525, 2099, 474));
    EXPECT_EQ (l.overlay, juce::Rectangle<int> (0, 0, 2147, 1067));
}

TEST_F (BenchViewFixture, FocusMovesAndStaysInsideTheRack)
{
    // Pairs of asked and resulting station: -1 clamps to 0, 6 to 5, and asking for the current
    // station 3 twice is accepted.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 5, 5 }, { 3, 3 }, { 3, 3 }, { -1, 0 }, { 6, 5 } };
    for (const auto& [asked, focused] : cases)
    {
        bench.setFocusStation (asked);
        EXPECT_EQ (bench.getFocusStation(), focused) << asked;
    }
    // None of these focus moves changes the design size, so no report is made.
    EXPECT_EQ (sizeChanges, 0);
}

TEST_F (BenchViewFixture, PaintsItsSurfaceWithADarkenedOutline)
{
    // A snapshot at scale 1 keeps pixel and bench coordinates equal; (600, 515) falls in the gap
    // between the well's bottom at 507 and the strip's top at 525, and x 12 lies in the 24-unit
    // margin.
    const auto image = bench.createComponentSnapshot (bench.getLocalBounds(), true, 1.0f);
    const auto surface = ox::bench::palette().surface;

    // Empty panel places and the margins show the bench's own surface.
    for (auto p : { juce::Point<int> (600, 515), juce::Point<int> (12, 800), juce::Point<int> (12, 12) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), surface) << p.toString();

    // The outline is black at 45 % over the surface.
    const auto edge = surface.overlaidWith (juce::Colours::black.withAlpha (0.45f));
    // The four points lie on the left, right, top and bottom rows of the 1180 x 1155 bench; a
    // tolerance of 1 allows for rounding in the blend.
    for (auto p : { juce::Point<int> (0, 500), juce::Point<int> (1179, 500), juce::Point<int> (600, 0), juce::Point<int> (600, 1154) })
    {
        const auto c = image.getPixelAt (p.x, p.y);
        EXPECT_NEAR (c.getRed(), edge.getRed(), 1) << p.toString();
        EXPECT_NEAR (c.getGreen(), edge.getGreen(), 1) << p.toString();
        EXPECT_NEAR (c.getBlue(), edge.getBlue(), 1) << p.toString();
    }
}

TEST_F (BenchViewFixture, PanelsTakeTheirPlacesInEachView)
{
    auto& header = bench.getHeader();
    auto& strip = bench.getStrip();
    auto& plate = bench.getPlate();

    EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (24, 22, 1132, 62));
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (24, 525, 1132, 159));
    EXPECT_EQ (plate.getBounds(), juce::Rectangle<int> (24, 689, 1132, 398));
    EXPECT_TRUE (strip.isVisible());
    EXPECT_TRUE (plate.isVisible());

    struct Case
    {
        View view;
        bool stripShown, plateShown;
        int stripY, selectedTab;
    };
    // selectedTab is the header's tab index for each view, 0 focus, 1 all six, 2 emphasis; the
    // strip sits at 715 in emphasis because the well grows to 520 there, and keeps 525 while
    // hidden in all six.
    const Case cases[] = {
        { View::allSix, false, false, 525, 1 },
        { View::emphasis, true, false, 715, 2 },
        { View::focus, true, true, 525, 0 },
    };
    for (const auto& c : cases)
    {
        bench.setView (c.view);
        // Every view is laid out at its own design size before the panel states are read.
        bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
        EXPECT_EQ (strip.isVisible(), c.stripShown) << (int) c.view;
        EXPECT_EQ (plate.isVisible(), c.plateShown) << (int) c.view;
        EXPECT_EQ (strip.getY(), c.stripY) << (int) c.view;
        EXPECT_EQ (header.getTabs().getSelected(), c.selectedTab) << (int) c.view;
        // The header spans the bench less the 24-unit margin on both sides, in every view.
        EXPECT_EQ (header.getWidth(), bench.getWidth() - 48) << (int) c.view;
    }
}

TEST_F (BenchViewFixture, AHeaderTabSwitchesTheViewAndResizesTheEditor)
{
    // The header's first child is used as its tab row; a click at 5/6 of its width lands in the
    // middle of its last third.
    auto& tabs = *bench.getHeader().getChildComponent (0);
    testsupport::MouseDriver mouse (tabs);

    mouse.click ({ (float) tabs.getWidth() * 5.0f / 6.0f, 10.0f }); // EMPHASIS
    EXPECT_EQ (bench.getView(), View::emphasis);
    EXPECT_EQ (sizeChanges, 1);

    // A click on the tab already selected reports no new size.
    mouse.click ({ (float) tabs.getWidth() * 5.0f / 6.0f, 10.0f }); // the same tab again
    EXPECT_EQ (sizeChanges, 1);
}

TEST_F (BenchViewFixture, AClickedTileFocusesItsStationOnThePlateAndPointsAtIt)
{
    auto& strip = bench.getStrip();
    auto& plate = bench.getPlate();
    EXPECT_EQ (plate.getStation(), 3);
    // The pointer steps 190 units per strip position: 91 at position 0, 661 = 91 + 3 × 190 at
    // position 3, and 1041 = 91 + 5 × 190 at position 5.
    EXPECT_EQ (plate.getPointerX(), 661); // sat's tile centre at position 3

    testsupport::MouseDriver mouse (strip);
    mouse.click ({ 50.0f, 80.0f }); // the first tile: fast
    EXPECT_EQ (bench.getFocusStation(), 0);
    EXPECT_EQ (strip.getFocus(), 0);
    EXPECT_EQ (plate.getStation(), 0);
    // The plate rebuilds its knob cells for the newly focused station; the fast compressor has 8.
    EXPECT_EQ (plate.getNumCells(), 8);
    EXPECT_EQ (plate.getPointerX(), 91);

    // Focus set through the bench rather than the strip moves strip, plate and pointer alike.
    bench.setFocusStation (5);
    EXPECT_EQ (strip.getFocus(), 5);
    EXPECT_EQ (plate.getStation(), 5);
    EXPECT_EQ (plate.getPointerX(), 951 + 90);
}

TEST_F (BenchViewFixture, AnIdleRefreshRepaintsNothingAndALevelOnlyTheHeader)
{
    // One refresh first polls anything changed since SetUp before counting starts; with nothing
    // new, the next 20 must invalidate no area.
    bench.refresh();
    testsupport::RepaintCounter repaints (bench);

    for (int tick = 0; tick < 20; ++tick)
        bench.refresh();
    EXPECT_EQ (repaints.count(), 0);

    // A new output level is the only change, so whatever repaints must come from the panel that
    // shows it.
    processor.outputLevelDb.store (-18.0f);
    bench.refresh();
    EXPECT_GT (repaints.count(), 0);
    // The repainted area must lie wholly inside the header's bounds.
    EXPECT_TRUE (bench.getHeader().getBounds().contains (repaints.area())) << repaints.area().toString();
}

TEST_F (BenchViewFixture, AnOrderChangedElsewhereMovesTilesAndPointerOnTheNextRefresh)
{
    // Sat first, fast last: no audio block runs, the "_pos" values alone say so.
    setPositions ({ 1.0f, 0.2f, 0.4f, 0.0f, 0.6f, 0.8f });
    // By value sat (0.0) comes first, then slow 0.2, up 0.4, lim 0.6, clip 0.8 and fast 1.0, so
    // slot 0 holds station 3.
    bench.refresh();
    EXPECT_EQ (bench.getStrip().stationAt (0), 3);
    bench.refresh(); // the plate is polled before the order: its pointer follows a tick later
    // The focus is still on sat, now in slot 0, so the pointer sits at the first tile's 91.
    EXPECT_EQ (bench.getPlate().getPointerX(), 91);

    // In the all-six view the plate is not polled, but the order still is.
    bench.setView (View::allSix);
    // Back to the default order while all six is shown; the strip follows on the first refresh.
    setPositions ({ 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f });
    // A crest give-back stored for the saturator is the plate's to show, yet the plate is not
    // polled in this view.
    processor.stationCrestBackDb[3].store (5.0f);
    bench.refresh();
    EXPECT_EQ (bench.getStrip().stationAt (0), 0);
    EXPECT_EQ (bench.getPlate().getCrestBack(), 0.0f);

    bench.setView (View::focus);
    bench.refresh();
    EXPECT_EQ (bench.getPlate().getCrestBack(), 5.0f);
    // The default positions put sat back in slot 3, so the pointer returns to 661 as soon as the
    // focus view polls again.
    EXPECT_EQ (bench.getPlate().getPointerX(), 661);
}

TEST_F (BenchViewFixture, TheAnalyserWellTapsTheFocusedStationAndGrowsInTheEmphasisView)
{
    auto& well = bench.getAnalyserWell();
    EXPECT_EQ (well.getBounds(), juce::Rectangle<int> (24, 177, 1132, 330));
    EXPECT_EQ (bench.getIndexOfChildComponent (&well), 2); // above the preset bar, under the strip
    EXPECT_EQ (well.getStation(), 3);
    // The tap is the station index plus one: 3 gives 4, 0 gives 1 and 5 gives 6.
    EXPECT_EQ (well.getTap(), 4);
    EXPECT_TRUE (well.areChipsVisible());
    EXPECT_TRUE (well.getEngageChip()->isVisible());

    // Moving the focus to station 0 retargets the well at once, with no refresh.
    bench.setFocusStation (0);
    EXPECT_EQ (well.getStation(), 0);
    EXPECT_EQ (well.getTap(), 1);
    // The well's EQ display follows the focus together with the well.
    EXPECT_EQ (well.getEqDisplay().getStation(), 0);

    bench.setView (View::emphasis);
    bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
    EXPECT_EQ (well.getBounds(), juce::Rectangle<int> (24, 177, 1132, 520));
    // In emphasis the display takes 378 of the well's 520 units and the chips are hidden; they
    // return once the well is back to 330 in all six.
    EXPECT_EQ (well.getEqDisplay().getHeight(), 378);
    EXPECT_FALSE (well.getEngageChip()->isVisible());

    bench.setFocusStation (5); // new chips for the new station, still hidden
    EXPECT_EQ (well.getTap(), 6);
    EXPECT_FALSE (well.getEngageChip()->isVisible());
    EXPECT_FALSE (well.getMusicalChip()->isVisible());

    // In all six the well keeps its 330-unit height but spans the wider bench less 48.
    bench.setView (View::allSix);
    bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
    EXPECT_EQ (well.getBounds(), juce::Rectangle<int> (24, 177, bench.getWidth() - 48, 330));
    EXPECT_TRUE (well.getEngageChip()->isVisible());
}

TEST_F (BenchViewFixture, AllSixEmphasisRowAndFooterTakeTheirPlacesInEachView)
{
    auto& allSix = bench.getAllSix();
    auto& row = bench.getEmphasisRow();
    auto& footer = bench.getFooter();

    struct Case
    {
        View view;
        bool allSixShown, rowShown;
        juce::Rectangle<int> footer;
        int designHeight;
    };
    // Only the footer shows in every view, its bottom always 24 above the design height: 1131,
    // 1043 and 1069.
    const Case cases[] = {
        { View::focus, false, false, { 24, 1101, 1132, 30 }, 1155 },
        { View::allSix, true, false, { 24, 1013, 2099, 30 }, 1067 },
        { View::emphasis, false, true, { 24, 1039, 1132, 30 }, 1093 },
        { View::focus, false, false, { 24, 1101, 1132, 30 }, 1155 },
    };
    for (const auto& c : cases)
    {
        bench.setView (c.view);
        bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
        EXPECT_EQ (allSix.isVisible(), c.allSixShown) << (int) c.view;
        EXPECT_EQ (row.isVisible(), c.rowShown) << (int) c.view;
        EXPECT_TRUE (footer.isVisible()) << (int) c.view;
        EXPECT_EQ (footer.getBounds(), c.footer) << (int) c.view;
        EXPECT_EQ (bench.getPreferredHeight(), c.designHeight) << (int) c.view;
    }

    bench.setView (View::allSix);
    bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
    // Each of these panels is checked in its own view at that view's design size.
    EXPECT_EQ (allSix.getBounds(), juce::Rectangle<int> (24, 525, 2099, 474));
    bench.setView (View::emphasis);
    bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (24, 892, 1132, 133));

    // Front to back: the footer over the emphasis row over the all-six view over the plate.
    EXPECT_GT (bench.getIndexOfChildComponent (&footer), bench.getIndexOfChildComponent (&row));
    EXPECT_GT (bench.getIndexOfChildComponent (&row), bench.getIndexOfChildComponent (&allSix));
    EXPECT_GT (bench.getIndexOfChildComponent (&allSix), bench.getIndexOfChildComponent (&bench.getPlate()));
}

TEST_F (BenchViewFixture, OpeningTheFooterGrowsTheDesignHeightInEveryView)
{
    auto& footer = bench.getFooter();
    std::vector<int> reportedHeights;
    bench.onPreferredSizeChanged = [&]
    { reportedHeights.push_back (bench.getPreferredHeight()); };

    // A click 10 units down the closed footer toggles its advanced part: the footer grows from 30
    // to 171 and the design height from 1155 to 1296.
    testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });
    ASSERT_TRUE (footer.isAdvancedOpen());
    EXPECT_EQ (footer.getBounds(), juce::Rectangle<int> (24, 1101, 1132, 171));

    bench.setView (View::allSix);
    bench.setView (View::emphasis);
    testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });

    // Each report is a view's design height plus the footer's 141 extra units: 1067 + 141 in all
    // six and 1093 + 141 in emphasis, then 1093 once the second click closes it.
    const std::vector<int> expected { 1296, 1067 + 141, 1093 + 141, 1093 };
    EXPECT_EQ (reportedHeights, expected);
    EXPECT_EQ (footer.getHeight(), 30);

    // Without a listener the footer still opens and the bench still lays itself out.
    bench.onPreferredSizeChanged = nullptr;
    // The footer still opens to 171 although nothing now resizes the bench.
    testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });
    EXPECT_EQ (footer.getHeight(), 171);
}

TEST_F (BenchViewFixture, FocusReachesTheAllSixViewAndTheEmphasisRow)
{
    // The all-six view is laid out at its design size before it is clicked, so its columns sit
    // where the click expects them.
    bench.setView (View::allSix);
    bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
    auto& allSix = bench.getAllSix();
    EXPECT_EQ (allSix.getFocusStation(), 3);
    EXPECT_EQ (bench.getEmphasisRow().getStation(), 3);

    // A click on the name of column 1 focuses the slow compressor on every panel.
    testsupport::MouseDriver (allSix).click ({ 352.0f + 120.0f, 25.0f });
    EXPECT_EQ (bench.getFocusStation(), 1);
    EXPECT_EQ (allSix.getFocusStation(), 1);
    EXPECT_EQ (bench.getStrip().getFocus(), 1);
    EXPECT_EQ (bench.getPlate().getStation(), 1);
    EXPECT_EQ (bench.getEmphasisRow().getStation(), 1);
    // The emphasis row builds the controls of the newly focused station, so a control with the
    // slow prefix now exists.
    EXPECT_NE (bench.getEmphasisRow().findChildWithID ("slow_mus_note"), nullptr);

    bench.setFocusStation (4);
    EXPECT_EQ (allSix.getFocusStation(), 4);
    EXPECT_EQ (bench.getEmphasisRow().getStation(), 4);
}

TEST_F (BenchViewFixture, RefreshPollsTheFooterAlwaysAndTheAllSixViewInItsOwnView)
{
    bench.getAllSix().setVisible (true); // so its repaints can be counted while hidden too
    testsupport::RepaintCounter repaints (bench);

    struct Step
    {
        View view;
        float crestBackDb, inputCrestDb;
        int allSixTenths; // the all-six view's crest give-back of station 4 after the poll
        float footerInputCrest;
    };
    // A crest give-back of 3.0 dB shows as 30 tenths only once a refresh runs in the all-six view;
    // back in focus the column keeps 40 though 5.0 is stored, while the footer's input crest
    // follows every refresh.
    const Step steps[] = {
        { View::focus, 3.0f, 9.0f, 0, 9.0f },
        { View::emphasis, 3.0f, 8.0f, 0, 8.0f },
        { View::allSix, 3.0f, 8.0f, 30, 8.0f },
        { View::allSix, 4.0f, 7.0f, 40, 7.0f },
        { View::focus, 5.0f, 7.0f, 40, 7.0f },
    };
    for (const auto& s : steps)
    {
        bench.setView (s.view);
        processor.stationCrestBackDb[4].store (s.crestBackDb);
        processor.inputCrestDb.store (s.inputCrestDb);
        bench.refresh();
        EXPECT_EQ (bench.getAllSix().getColumn (4).shownCrestTenths, s.allSixTenths) << (int) s.view;
        EXPECT_EQ (bench.getFooter().getShownInputCrestDb(), s.footerInputCrest) << (int) s.view;
    }

    // An idle tick in the all-six view repaints nothing.
    bench.setView (View::allSix);
    bench.refresh();
    repaints.reset();
    for (int tick = 0; tick < 5; ++tick)
        bench.refresh();
    EXPECT_EQ (repaints.count(), 0);
}

} // namespace

namespace
{
/** The bench in a window of the test screen, following its design size as the editor does,
    clicked and typed at through the window. */
struct BenchOnScreen
{
    // The bench must outlive this helper; the window follows the bench's design size through the
    // listener, which the destructor clears so the bench stops calling into a destroyed helper.
    BenchView& bench;
    testsupport::OnScreen screen { bench };

    explicit BenchOnScreen (BenchView& b) : bench (b)
    {
        bench.onPreferredSizeChanged = [this]
        {
            // The bench takes its new design size first, so the window copies the final size.
            bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
            screen.getWindow().setSize (bench.getWidth(), bench.getHeight());
        };
    }

    ~BenchOnScreen() { bench.onPreferredSizeChanged = nullptr; }

    // Centre of any descendant in bench coordinates, the space the screen's clicks and the cases'
    // places use.
    juce::Point<float> centreOf (juce::Component& c) const { return bench.getLocalArea (&c, c.getLocalBounds()).toFloat().getCentre(); }

    /** The bench's control of that parameter id inside a panel; a knob cell gives its knob. */
    juce::Component& control (juce::Component& panel, const juce::String& id) const
    {
        // A missing id fails the check but hands back the bench, so the test runs on and reports
        // every missing control instead of dereferencing null.
        auto* c = testsupport::OnScreen::find (panel, id);
        EXPECT_NE (c, nullptr) << id;
        if (auto* cell = dynamic_cast<ox::bench::KnobCell*> (c))
            return cell->getKnob();
        return c != nullptr ? *c : bench;
    }

    void clickTab (View view)
    {
        auto& header = bench.getHeader();
        const auto& tabs = header.getTabs();
        // The tab's cell is in tab-row space; adding the row's and the header's positions lifts it
        // into bench space.
        screen.click ((tabs.cellBounds ((int) view) + tabs.getPosition() + header.getPosition()).toFloat().getCentre());
    }

    /** True when no control holds the keyboard focus: nothing does, or the bench or its window. */
    bool noControlFocused() const
    {
        auto* f = testsupport::OnScreen::focused();
        // The bench or its window may hold the keys; neither is a control the arrow keys could
        // move.
        return f == nullptr || f == &bench || f == &screen.getWindow();
    }

    juce::String focusedId() const
    {
        auto* f = testsupport::OnScreen::focused();
        if (f == nullptr)
            return "nothing";
        // A focused part inside a control often has no id, so its parent's id names it; a
        // top-level component without an id gives an empty string.
        return f->getComponentID().isNotEmpty() || f->getParentComponent() == nullptr ? f->getComponentID() : f->getParentComponent()->getComponentID();
    }
};

// The normalised value of every processor parameter in list order; comparing two such lists
// catches any change a stray key made.
std::vector<float> parameterValues (LumLumAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}
} // namespace

TEST_F (BenchViewFixture, AViewSwitchLeavesTheKeyboardFocusWithNoControl)
{
    // Built before the skip check, so its destructor clears the listener on the skip path as well.
    BenchOnScreen onScreen (bench);
    SKIP_IF_MISSING (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty(), "needs a screen");
    ASSERT_TRUE (onScreen.screen.shown());

    // A knob clicked without a drag takes the focus; the tab of another view hides its panel
    // (or leaves it in place): no knob the user never touched may take over, and arrow keys
    // then change nothing.
    struct Case
    {
        View from;
        juce::Component& panel;
        const char* control;
        View to;
    };
    // Each case focuses a control of a panel shown in the from view, then switches by clicking the
    // to view's tab.
    const Case cases[] = {
        { View::focus, bench.getPlate(), "sat_drive", View::allSix },
        { View::allSix, bench.getAllSix(), "lim_mix", View::emphasis },
        { View::emphasis, bench.getEmphasisRow(), "sat_mus_q", View::focus },
        { View::focus, bench.getStrip(), "clip_bypass", View::emphasis },
    };

    for (const auto& c : cases)
    {
        bench.setView (c.from);
        auto& control = onScreen.control (c.panel, c.control);
        onScreen.screen.click (onScreen.centreOf (control));
        ASSERT_EQ (testsupport::OnScreen::focused(), &control) << c.control << ": a click focuses the control";

        // Taken after the click, which may itself move the control, so only the keys that follow
        // are judged.
        const auto before = parameterValues (processor);
        onScreen.clickTab (c.to);
        ASSERT_EQ (bench.getView(), c.to);
        EXPECT_TRUE (onScreen.noControlFocused()) << c.control << ": " << onScreen.focusedId() << " holds the focus";

        // Five presses each of Up and Right: any control still holding the keys would change a
        // parameter.
        for (int i = 0; i < 5; ++i)
        {
            onScreen.screen.key (juce::KeyPress (juce::KeyPress::upKey));
            onScreen.screen.key (juce::KeyPress (juce::KeyPress::rightKey));
        }
        EXPECT_EQ (parameterValues (processor), before) << c.control << ": the arrows changed a parameter";
    }

    // Tabbing still reaches a control.
    onScreen.screen.key (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_FALSE (onScreen.noControlFocused()) << "Tab focuses a control";
}

TEST_F (BenchViewFixture, ClosingTheFooterLeavesTheKeyboardFocusWithNoControl)
{
    BenchOnScreen onScreen (bench);
    SKIP_IF_MISSING (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty(), "needs a screen");
    ASSERT_TRUE (onScreen.screen.shown());

    auto& footer = bench.getFooter();
    // 15 below the footer's top is the middle of its closed 30-unit height; the toggle is clicked
    // there in both states.
    const auto toggle = onScreen.centreOf (footer).withY ((float) footer.getY() + 15.0f);
    onScreen.screen.click (toggle);
    ASSERT_TRUE (footer.isAdvancedOpen());

    for (const char* id : { "in_gain", "global_mix" })
    {
        // The previous pass leaves the footer closed, so it is reopened to reach the next control.
        if (! footer.isAdvancedOpen())
            onScreen.screen.click (toggle);
        auto& control = onScreen.control (footer, id);
        onScreen.screen.click (onScreen.centreOf (control));
        ASSERT_EQ (testsupport::OnScreen::focused(), &control) << id;

        const auto before = parameterValues (processor);
        // Clicking the toggle again closes the footer and hides the focused control with it.
        onScreen.screen.click (toggle);
        ASSERT_FALSE (footer.isAdvancedOpen());
        EXPECT_TRUE (onScreen.noControlFocused()) << id << ": " << onScreen.focusedId() << " holds the focus";

        for (int i = 0; i < 5; ++i)
            onScreen.screen.key (juce::KeyPress (juce::KeyPress::upKey));
        EXPECT_EQ (parameterValues (processor), before) << id << ": the arrows changed a parameter";
    }
}

TEST_F (BenchViewFixture, AClickBesideTheControlsGivesNoControlTheKeyboardFocus)
{
    BenchOnScreen onScreen (bench);
    SKIP_IF_MISSING (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty(), "needs a screen");
    ASSERT_TRUE (onScreen.screen.shown());

    // The focused station's tile, the plate's empty corner and the space beside its fader, the
    // closed footer, the well's display with a band's panel open, the band panel's own face,
    // and in ALL SIX the empty foot of the saturator's column: none of them is a control, and
    // a click there takes the keys from the knob that held them. JUCE alone leaves them with a
    // knob when the click lands on the panel that holds it.
    processor.apvts.getParameter ("sat_eq0_type")->setValueNotifyingHost (processor.apvts.getParameter ("sat_eq0_type")->convertTo0to1 (1.0f));
    // With band 0 set to type 1 just above, selecting it opens the band panel, whose face is one
    // of the places clicked.
    bench.getAnalyserWell().getEqDisplay().setSelectedBand (0);
    auto& bandPanel = bench.getAnalyserWell().getBandPanel();
    ASSERT_TRUE (bandPanel.isVisible());

    auto& plate = bench.getPlate();
    auto& allSix = bench.getAllSix();
    // The fader's area is read in the focus view, where the plate is laid out.
    const auto mix = bench.getLocalArea (&plate.getMixFader(), plate.getMixFader().getLocalBounds());
    // The all-six view lays itself out only while shown.
    bench.setView (View::allSix);
    const auto saturator = allSix.columnBounds (3) + allSix.getPosition();
    // Switched straight back to focus; each case sets its own view again.
    bench.setView (View::focus);
    struct Case
    {
        View view;
        juce::Component* panel;
        const char* control;
        juce::Point<float> place;
        juce::Component* clicked; // what the place lies on
    };
    // The first place is the centre of slot 3's tile, sat's, at 24 + 571 + 90 across and 145 into
    // the strip; the sixth lies 10 units into the well's EQ display.
    const Case cases[] = {
        { View::focus, &plate, "sat_drive", { 24.0f + 571.0f + 90.0f, 525.0f + 145.0f }, &bench.getStrip() },
        { View::focus, &plate, "sat_drive", { (float) plate.getRight() - 20.0f, (float) plate.getBottom() - 20.0f }, &plate },
        { View::focus, &plate, "sat_mix", { (float) mix.getRight() + 10.0f, (float) mix.getCentreY() }, &plate },
        { View::focus, &plate, "sat_drive", { 600.0f, (float) bench.getFooter().getY() + 15.0f }, &bench.getFooter() },
        { View::focus, &bandPanel, "sat_eq0_g", bench.getLocalPoint (&bandPanel, juce::Point<float> (20.0f, (float) bandPanel.getHeight() - 6.0f)), &bandPanel },
        { View::focus, &plate, "sat_drive", { 24.0f + 10.0f + 100.0f, 177.0f + 10.0f + 20.0f }, &bench.getAnalyserWell().getEqDisplay() },
        { View::allSix, &allSix, "sat_drive", { (float) saturator.getCentreX(), (float) saturator.getBottom() - 6.0f }, &allSix },
        { View::allSix, &allSix, "sat_mix", { (float) saturator.getCentreX(), (float) saturator.getBottom() - 6.0f }, &allSix },
    };
    for (const auto& c : cases)
    {
        bench.setView (c.view);
        // Checks that the place lands on the expected component first, so a layout change fails
        // here rather than as a focus error.
        ASSERT_EQ (bench.getComponentAt (c.place.roundToInt()), c.clicked) << c.control << " " << c.place.toString();
        auto& control = onScreen.control (*c.panel, c.control);
        onScreen.screen.click (onScreen.centreOf (control));
        ASSERT_EQ (testsupport::OnScreen::focused(), &control) << c.control;

        const auto before = parameterValues (processor);
        onScreen.screen.click (c.place);
        EXPECT_TRUE (onScreen.noControlFocused()) << c.control << " " << c.place.toString() << ": " << onScreen.focusedId() << " holds the focus";
        for (int i = 0; i < 3; ++i)
            onScreen.screen.key (juce::KeyPress (juce::KeyPress::upKey));
        EXPECT_EQ (parameterValues (processor), before) << c.control << " " << c.place.toString() << ": the arrows changed a parameter";

        // A click on the closed footer opens it, so a second click closes it and the next case
        // finds the usual layout.
        if (bench.getFooter().isAdvancedOpen())
            onScreen.screen.click (c.place);
    }
}

TEST_F (BenchViewFixture, TheKeysStayWithTheOpenSaveDialog)
{
    ox::test::ScopedHome home;
    BenchOnScreen onScreen (bench);
    SKIP_IF_MISSING (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty(), "needs a screen");
    ASSERT_TRUE (onScreen.screen.shown());

    auto& bar = bench.getPresetBar();
    auto& dialog = bench.getSaveDialog();
    // Centre of the bar's zone 3, its SAVE zone, in bench coordinates.
    const auto save = (bar.zoneBounds (3) + bar.getPosition()).toFloat().getCentre();
    const juce::KeyPress tab (juce::KeyPress::tabKey), backTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    // Three Tabs, four Shift-Tabs and one Tab; after each the name field must still hold the keys.
    const juce::KeyPress tabs[] = { tab, tab, tab, backTab, backTab, backTab, backTab, tab };

    // A knob held the keys before the dialog opened. Tab, Tab and Return once reached a station
    // switch behind the dialog and turned the station on, and the save took that sound.
    auto& drive = onScreen.control (bench.getPlate(), "sat_drive");
    onScreen.screen.click (onScreen.centreOf (drive));
    ASSERT_EQ (testsupport::OnScreen::focused(), &drive);
    const auto before = parameterValues (processor);

    // The first pass closes the dialog with Escape, the second with Return; the file read back
    // below exists once both have run.
    for (const bool escape : { true, false })
    {
        onScreen.screen.click (save);
        ASSERT_TRUE (dialog.isVisible());
        // Opening the dialog moves the keys from the knob to the name field.
        ASSERT_EQ (testsupport::OnScreen::focused(), &dialog.getNameField());

        for (const auto& key : tabs)
        {
            onScreen.screen.key (key);
            EXPECT_EQ (testsupport::OnScreen::focused(), &dialog.getNameField()) << key.getTextDescription() << ": " << onScreen.focusedId() << " holds the focus";
        }

        // A design-peak cell is clicked, not typed into: the name keeps the keys. The dialog
        // itself, should it hold them, hands them to the name on Tab.
        auto& peaks = dialog.getPeakStrip();
        onScreen.screen.click (bench.getLocalArea (&peaks, peaks.cellBounds (peaks.getSelected())).toFloat().getCentre());
        EXPECT_EQ (testsupport::OnScreen::focused(), &dialog.getNameField()) << onScreen.focusedId() << " holds the focus";
        // Forcing the focus onto the dialog itself checks that Shift-Tab from there lands on the
        // name field.
        dialog.grabKeyboardFocus();
        ASSERT_EQ (testsupport::OnScreen::focused(), &dialog);
        onScreen.screen.key (backTab);
        EXPECT_EQ (testsupport::OnScreen::focused(), &dialog.getNameField()) << onScreen.focusedId() << " holds the focus";
        EXPECT_EQ (parameterValues (processor), before) << "a key reached a control behind the dialog";

        // Escape and Return still act on the dialog (the name field passes them on through the
        // message loop).
        onScreen.screen.key (juce::KeyPress (escape ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
        // 30 ms of the message loop lets the key the name field passes on reach the dialog before
        // the check.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        EXPECT_FALSE (dialog.isVisible()) << (escape ? "Escape" : "Return");
    }

    const auto saved = ox::PresetManager::getPresetFolder().getChildFile ("My Rack.oxpreset");
    ASSERT_TRUE (saved.existsAsFile());
    // A fresh processor loading the saved file must end with the same values as the one the user
    // edited.
    LumLumAudioProcessor inFile;
    inFile.presetManager.loadUserPresetFile (saved);
    ASSERT_EQ (inFile.presetManager.getCurrentPresetName(), "My Rack");
    EXPECT_EQ (parameterValues (inFile), before) << "the saved sound is the one the user had";
    EXPECT_EQ (parameterValues (processor), before);

    // The first key after the dialog has closed works as usual.
    onScreen.screen.key (tab);
    EXPECT_FALSE (onScreen.noControlFocused()) << "Tab reaches a control again";
}

TEST_F (BenchViewFixture, TheKeysStayWithTheOpenBrowser)
{
    ox::test::ScopedHome home;
    BenchOnScreen onScreen (bench);
    SKIP_IF_MISSING (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty(), "needs a screen");
    ASSERT_TRUE (onScreen.screen.shown());

    auto& bar = bench.getPresetBar();
    auto& browser = bench.getBrowser();
    const juce::KeyPress tab (juce::KeyPress::tabKey), backTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress enter (juce::KeyPress::returnKey);

    auto& drive = onScreen.control (bench.getPlate(), "sat_drive");
    onScreen.screen.click (onScreen.centreOf (drive));
    ASSERT_EQ (testsupport::OnScreen::focused(), &drive);
    const auto before = parameterValues (processor);

    // Zone 1 of the bar opens the browser, which takes the keys itself.
    onScreen.screen.click ((bar.zoneBounds (1) + bar.getPosition()).toFloat().getCentre());
    ASSERT_TRUE (browser.isVisible());
    ASSERT_EQ (testsupport::OnScreen::focused(), &browser);

    // Tab, Return, Tab, Return and eight Tabs once walked the keys to the saturator's
    // controls behind the browser, switching stations on the way.
    std::vector<juce::KeyPress> keys { tab, enter, tab, enter };
    // Eight Tabs follow the two Tab-Return pairs, then three Shift-Tabs; after every key the
    // browser must still hold the focus.
    keys.insert (keys.end(), 8, tab);
    keys.insert (keys.end(), 3, backTab);
    for (const auto& key : keys)
    {
        onScreen.screen.key (key);
        EXPECT_EQ (testsupport::OnScreen::focused(), &browser) << key.getTextDescription() << ": " << onScreen.focusedId() << " holds the focus";
    }
    EXPECT_EQ (parameterValues (processor), before) << "a key reached a control behind the browser";

    // Up steps back through the presets, as "‹" does, and nothing else changes.
    LumLumAudioProcessor stepped;
    for (int i = 0; i < 5; ++i)
    {
        onScreen.screen.key (juce::KeyPress (juce::KeyPress::upKey));
        stepped.presetManager.stepPreset (-1);
    }
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), stepped.presetManager.getCurrentPresetName());
    EXPECT_EQ (parameterValues (processor), parameterValues (stepped));

    // Escape closes the browser with no message loop run before the check.
    onScreen.screen.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (browser.isVisible());
    onScreen.screen.key (tab);
    EXPECT_FALSE (onScreen.noControlFocused()) << "Tab reaches a control again";
}

TEST_F (BenchViewFixture, TabGoesRoundTheBenchsControlsAndNeverLeavesTheBench)
{
    // The bench in a window with buttons of its own above and below it, as the app's window
    // has "Options" and the muted input's "Settings...": those buttons show no mark of the
    // keys, so Tab and Shift-Tab go round the bench's controls and wrap at either end.
    juce::Component window;
    juce::TextButton above ("Options"), below ("Settings...");
    window.addAndMakeVisible (above);
    window.addAndMakeVisible (bench);
    window.addAndMakeVisible (below);
    // Places the buttons 30 units above and below the bench; run again whenever the bench's design
    // size changes, along with the window's size.
    const auto fit = [&]
    {
        bench.setBounds (0, 30, bench.getPreferredWidth(), bench.getPreferredHeight());
        window.setSize (bench.getWidth(), bench.getBottom() + 30);
        above.setBounds (8, 6, 60, 20);
        below.setBounds (8, bench.getBottom() + 6, 60, 20);
    };
    fit();
    testsupport::OnScreen screen (window);
    // The listener refits bench, buttons and outer window whenever a view switch changes the
    // design size.
    bench.onPreferredSizeChanged = [&]
    {
        fit();
        screen.getWindow().setSize (window.getWidth(), window.getHeight());
    };
    // Declared after the screen, so it runs first on the way out: the bench, a fixture member,
    // leaves this local window and drops its listener before they go.
    const juce::ScopeGuard detach { [&]
                                    {
                                        bench.onPreferredSizeChanged = nullptr;
                                        window.removeChildComponent (&bench);
                                    } };
    // The skip comes after the guard exists, so the bench is detached on that path too.
    SKIP_IF_MISSING (! screen.shown(), "needs a screen");

    const auto holder = [&]() -> juce::String
    {
        auto* f = testsupport::OnScreen::focused();
        if (f == nullptr)
            return "nothing";
        if (f == &bench)
            return "the bench";
        if (! bench.isParentOf (f))
            return "outside the bench: " + f->getName();
        // Names the holder by its id, or by its parent's id when the focused part lies inside a
        // control.
        return f->getComponentID().isNotEmpty() ? f->getComponentID() : f->getParentComponent()->getComponentID();
    };
    // Presses Tab or Shift-Tab the given number of times and records who holds the focus after
    // each press.
    const auto press = [&] (bool back, int times)
    {
        juce::StringArray visited;
        for (int i = 0; i < times; ++i)
        {
            screen.key (juce::KeyPress (juce::KeyPress::tabKey, back ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys(), 0));
            visited.add (holder());
        }
        return visited;
    };

    // FOCUS: the strip's rockers in chain order, then the plate's controls. EMPHASIS: the
    // rockers, then the saturator's emphasis knobs from left to right. ALL SIX: one column
    // after another, each from its rocker down to its fader.
    const juce::StringArray focus { "fast_bypass", "slow_bypass", "up_bypass", "sat_bypass", "lim_bypass", "clip_bypass", "sat_mix", "sat_drive", "sat_hard", "sat_asym", "sat_out_gain" };
    const juce::StringArray emphasis { "fast_bypass", "slow_bypass", "up_bypass", "sat_bypass", "lim_bypass", "clip_bypass", "sat_emph_mir", "sat_mus_note", "sat_mus_g", "sat_mus_q", "sat_mus_h" };
    juce::StringArray allSix;
    allSix.addTokens ("fast_bypass fast_thresh fast_ratio fast_attack fast_release fast_knee fast_blend fast_rmswin fast_out_gain fast_mix "
                      "slow_bypass slow_thresh slow_ratio slow_attack slow_release slow_knee slow_blend slow_rmswin slow_out_gain slow_mix "
                      "up_bypass up_thresh up_ratio up_upmax up_upfloor up_attack up_release up_knee up_blend up_rmswin up_out_gain up_mix "
                      "sat_bypass sat_drive sat_hard sat_asym sat_out_gain sat_mix "
                      "lim_bypass lim_ceiling lim_look lim_nbox lim_out_gain lim_mix "
                      "clip_bypass clip_drive clip_hard clip_asym clip_ceiling clip_out_gain clip_mix",
                      " ",
                      "");

    auto& plate = bench.getPlate();
    auto& columns = bench.getAllSix();
    struct Case
    {
        View view;
        std::function<juce::Point<float>()> blank; // bench space beside the controls
        juce::StringArray cycle; // the controls in the order the keys visit them
    };
    // Each view's blank point: near the plate's bottom-right corner, the foot of the saturator's
    // column, and a point in the left margin at x 12.
    const Case cases[] = {
        { View::focus, [&]
          { return juce::Point<float> ((float) plate.getRight() - 20.0f, (float) plate.getBottom() - 20.0f); },
          focus },
        { View::allSix, [&]
          {
              const auto saturator = columns.columnBounds (3) + columns.getPosition();
              return juce::Point<float> ((float) saturator.getCentreX(), (float) saturator.getBottom() - 6.0f);
          },
          allSix },
        { View::emphasis, [&]
          { return juce::Point<float> (12.0f, 300.0f); },
          emphasis },
    };

    for (const auto& c : cases)
    {
        bench.setView (c.view);
        // The blank points are in bench space while the screen shows the outer window, so the
        // bench's offset of (0, 30) is added.
        const auto blank = c.blank() + bench.getPosition().toFloat();
        screen.click (blank);
        ASSERT_EQ (holder(), "the bench") << (int) c.view << ": a click beside the controls";

        // Once round, and on to the first again.
        const auto& cycle = c.cycle;
        auto forwards = cycle;
        forwards.add (cycle[0]);
        // For the focus cycle of 11 ids, 12 presses must end back on fast_bypass.
        EXPECT_EQ (press (false, forwards.size()).joinIntoString (" "), forwards.joinIntoString (" ")) << (int) c.view << ": Tab";

        // Shift-Tab from the bench starts at the last control and goes back round.
        screen.click (blank);
        ASSERT_EQ (holder(), "the bench") << (int) c.view;
        juce::StringArray backwards;
        // The cycle reversed plus its last id again: in focus, 12 presses ending back on
        // sat_out_gain.
        for (int i = cycle.size(); --i >= 0;)
            backwards.add (cycle[i]);
        backwards.add (cycle[cycle.size() - 1]);
        EXPECT_EQ (press (true, backwards.size()).joinIntoString (" "), backwards.joinIntoString (" ")) << (int) c.view << ": Shift-Tab";
    }
}

TEST_F (BenchViewFixture, EveryArrowKeyStepShowsInItsReadOut)
{
    // A press moves a control by at least one unit of what its read-out shows: a knob that
    // shows tenths of a dB by a tenth, a fader that shows whole percent by one percent.
    struct Shown
    {
        juce::Slider* slider;
        std::function<juce::String()> text;
        juce::String id;
    };
    // Walks the tree for knob cells and faders, stopping at each one found, so their inner parts
    // are not visited.
    std::function<void (juce::Component&, std::vector<Shown>&)> collect = [&] (juce::Component& parent, std::vector<Shown>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* cell = dynamic_cast<ox::bench::KnobCell*> (child))
                found.push_back ({ &cell->getKnob(), [cell]
                                   { return cell->getValueText(); },
                                   cell->getComponentID() });
            else if (auto* fader = dynamic_cast<ox::bench::Fader*> (child))
                found.push_back ({ fader, [fader]
                                   { return fader->getValueText(); },
                                   fader->getComponentID() });
            else
                collect (*child, found);
        }
    };

    // Bands 0 and 1 of the saturator get types 1 and 6 so that selecting them shows band controls
    // to try.
    processor.apvts.getParameter ("sat_eq0_type")->setValueNotifyingHost (processor.apvts.getParameter ("sat_eq0_type")->convertTo0to1 (1.0f));
    processor.apvts.getParameter ("sat_eq1_type")->setValueNotifyingHost (processor.apvts.getParameter ("sat_eq1_type")->convertTo0to1 (6.0f));
    juce::StringArray tried, unseen;
    for (int station = 0; station < 6; ++station)
    {
        bench.setFocusStation (station);
        for (const int band : { 0, 1 })
        {
            // Bands are selected only for station 3, the saturator whose types were set; other
            // stations get no selection.
            bench.getAnalyserWell().getEqDisplay().setSelectedBand (station == 3 ? band : -1);
            // Collected afresh for each station and band, since the controls shown change with
            // either.
            std::vector<Shown> controls;
            collect (bench, controls);
            for (auto& c : controls)
            {
                // Each id is tried once; a control found again under another station or band is
                // skipped.
                if (tried.contains (c.id))
                    continue;
                tried.add (c.id);

                // A control at its maximum is stepped down instead, so every press can move it.
                const bool atTop = c.slider->getValue() >= c.slider->getMaximum();
                const auto text = c.text();
                // keyPressed is called on the slider directly, so this test needs no screen.
                c.slider->keyPressed (juce::KeyPress (atTop ? juce::KeyPress::downKey : juce::KeyPress::upKey));
                if (c.text() == text)
                    unseen.add (c.id + " " + text);
            }
        }
    }

    // These ids must have been reached, so a walk that misses whole panels cannot pass with an
    // empty list.
    for (const char* id : { "sat_drive", "sat_mix", "lim_mix", "global_mix", "in_gain", "sat_eq0_g", "sat_eq1_f", "sat_mus_note" })
        EXPECT_TRUE (tried.contains (id)) << id;
    EXPECT_EQ (unseen.joinIntoString (", "), "") << "one press changed nothing that the read-out shows";
}

TEST_F (BenchViewFixture, PresetOverlaysWaitHiddenOverTheWholeBenchAboveEveryPanel)
{
    auto& bar = bench.getPresetBar();
    auto& browser = bench.getBrowser();
    auto& dialog = bench.getSaveDialog();

    // The bar lies between the header and the well in the focus view, from 91 to 159.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (24, 91, 1132, 68));
    EXPECT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getNameWidth(), 552);
    EXPECT_EQ (bench.getIndexOfChildComponent (&bar), 1);

    // Above them lies only the clear layer that ends a double-click at a closing panel.
    const auto n = bench.getNumChildComponents() - 1;
    EXPECT_TRUE (bench.getChildComponent (n)->isAlwaysOnTop());
    // Browser and dialog sit just below the topmost child, the dialog in front of the browser.
    EXPECT_EQ (bench.getIndexOfChildComponent (&browser), n - 2);
    EXPECT_EQ (bench.getIndexOfChildComponent (&dialog), n - 1);
    for (auto* overlay : { (juce::Component*) &browser, (juce::Component*) &dialog })
    {
        EXPECT_FALSE (overlay->isVisible());
        EXPECT_EQ (overlay->getBounds(), bench.getLocalBounds());
    }

    // The overlays follow a resize: in emphasis they still cover the whole bench.
    bench.setView (View::emphasis);
    bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
    EXPECT_EQ (browser.getBounds(), bench.getLocalBounds());
    EXPECT_EQ (dialog.getBounds(), bench.getLocalBounds());
}

TEST_F (BenchViewFixture, ThePresetBarOpensTheOverlaysAndEveryCloseRefreshesIt)
{
    ox::test::ScopedHome home;
    auto& bar = bench.getPresetBar();
    auto& browser = bench.getBrowser();
    auto& dialog = bench.getSaveDialog();
    testsupport::MouseDriver barMouse (bar), browserMouse (browser), dialogMouse (dialog);
    testsupport::RepaintCounter barRepaints (bar);

    // The name field opens the browser; a row applies a preset while the bar waits for its
    // poll; closing the browser refreshes the bar at once.
    barMouse.down (bar.zoneBounds (1).getCentre().toFloat());
    ASSERT_TRUE (browser.isVisible());
    // Tab 0, then row 0 of its list, applies that row's preset; the bar is not repainted until the
    // browser closes.
    browserMouse.down (browser.tabBounds (0).getCentre().toFloat());
    browserMouse.down (browser.rowBounds (0).getCentre().toFloat());
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Tight Punch");
    EXPECT_EQ (barRepaints.count(), 0);
    // The browser handles Escape itself and closing it repaints the bar once.
    EXPECT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (barRepaints.count(), 1);

    // SAVE opens the dialog; a design-peak cell is stored at once and CANCEL shows it on the bar.
    barMouse.down (bar.zoneBounds (3).getCentre().toFloat());
    ASSERT_TRUE (dialog.isVisible());
    // Cell 7 stores a design peak of -18 on the click alone; button 0 then closes the dialog
    // without undoing it.
    testsupport::MouseDriver (dialog.getPeakStrip()).down (dialog.getPeakStrip().cellBounds (7).getCentre().toFloat());
    dialogMouse.down (dialog.buttonBounds (0).getCentre().toFloat());
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (barRepaints.count(), 2);
    EXPECT_FLOAT_EQ (processor.presetManager.getDesignPeak(), -18.0f);

    // SAVE AS closes the browser (refreshing the bar) and opens the dialog in front.
    barMouse.down (bar.zoneBounds (1).getCentre().toFloat());
    // The browser's button 0 closes it and opens the save dialog.
    browserMouse.down (browser.buttonBounds (0).getCentre().toFloat());
    EXPECT_FALSE (browser.isVisible());
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (bench.getIndexOfChildComponent (&dialog), bench.getNumChildComponents() - 2) << "below the clear layer only";
    // Button 1 saves under the name with " Edit" added, and the close repaints the bar a third
    // time.
    dialogMouse.down (dialog.buttonBounds (1).getCentre().toFloat());
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Tight Punch Edit");
    EXPECT_EQ (barRepaints.count(), 3);
}
