#include "editor/panels/StationStrip.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include "support/ComponentImage.h"
#include "support/Environment.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"
#include "support/OnScreen.h"
#include "support/RepaintCounter.h"
#include "support/TextImage.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>

using namespace ox::bench;

namespace
{
const char* const prefixes[] = { "fast", "slow", "up", "sat", "lim", "clip" };

struct StripFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    StationStrip strip { processor };
    testsupport::MouseDriver mouse { strip };
    std::vector<int> focused;

    void SetUp() override
    {
        strip.setSize (1132, 159);
        strip.setVisible (true);
        strip.onFocusStation = [this] (int s)
        { focused.push_back (s); };
        settle();
    }

    /** Runs the glide until it stops by itself; false when it would not. */
    bool settle()
    {
        for (int tick = 0; tick < 200; ++tick)
        {
            if (! strip.isTimerRunning())
                return true;
            strip.timerCallback();
        }
        return false;
    }

    std::array<int, 6> shownOrder() const
    {
        std::array<int, 6> o {};
        for (int k = 0; k < 6; ++k)
            o[(size_t) k] = strip.stationAt (k);
        return o;
    }

    juce::RangedAudioParameter& position (int station) { return *processor.apvts.getParameter (juce::String (prefixes[station]) + "_pos"); }

    void setPositions (const std::array<float, 6>& values)
    {
        for (int s = 0; s < 6; ++s)
            position (s).setValueNotifyingHost (values[(size_t) s]);
    }
};
} // namespace

TEST_F (StripFixture, SlotsShareTheWidthInFiveNineUnitGaps)
{
    const int xs[] = { 0, 191, 381, 571, 761, 951 };
    const int ws[] = { 182, 181, 181, 181, 181, 181 };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (StationStrip::slotBounds (k, 1132), juce::Rectangle<int> (xs[k], 7, ws[k], 152)) << k;

    // 1135 leaves 1090 for six slots: four are one unit wider.
    EXPECT_EQ (StationStrip::slotBounds (3, 1135), juce::Rectangle<int> (573, 7, 182, 152));
    EXPECT_EQ (StationStrip::slotBounds (5, 1135), juce::Rectangle<int> (954, 7, 181, 152));
}

TEST_F (StripFixture, TilesGlideIntoTheirSlotsAndTheTimerStops)
{
    StationStrip fresh { processor };
    fresh.setSize (1132, 159);
    EXPECT_TRUE (fresh.isTimerRunning());

    // Placed while the strip had no width: the station at position k stood at 2k - 3.
    EXPECT_EQ (fresh.getTileX (5), 7.0f);

    int ticks = 0;
    while (fresh.isTimerRunning() && ticks < 200)
    {
        fresh.timerCallback();
        ++ticks;
    }
    EXPECT_FALSE (fresh.isTimerRunning());
    EXPECT_LT (ticks, 30); // 944 units at 34 % of the rest per tick
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ (fresh.getTileX (s), (float) StationStrip::slotBounds (s, 1132).getX()) << s;
}

TEST_F (StripFixture, AShortMoveIsAClickALongerOneADrag)
{
    testsupport::GestureCounter fastPosition (position (0));

    // (3, 3) from the press: 18 squared units, under the 25 that make a drag.
    mouse.down ({ 300.0f, 80.0f }); // the tile at position 1: slow
    mouse.drag ({ 303.0f, 83.0f });
    mouse.up ({ 303.0f, 83.0f });
    EXPECT_EQ (focused, std::vector<int> { 1 });
    EXPECT_EQ (strip.getFocus(), 1);
    EXPECT_EQ (fastPosition.begins, 0);

    // (3, 4): 25, a drag; the drop writes the order and leaves the focus alone.
    mouse.down ({ 300.0f, 80.0f });
    mouse.drag ({ 303.0f, 84.0f });
    mouse.up ({ 303.0f, 84.0f }, true);
    EXPECT_EQ (focused.size(), 1u);
    EXPECT_EQ (strip.getFocus(), 1);
    EXPECT_EQ (fastPosition.begins, 1);
    EXPECT_EQ (fastPosition.ends, 1);
}

TEST_F (StripFixture, ClickingTheFocusedTileCallsBackAgainAndChangesNothing)
{
    mouse.click ({ 600.0f, 80.0f }); // position 3: sat, already focused
    EXPECT_EQ (focused, std::vector<int> { 3 });
    EXPECT_EQ (strip.getFocus(), 3);

    // Presses outside every tile (in a gap, below the tiles) do nothing.
    mouse.click ({ 185.0f, 80.0f });
    mouse.click ({ 600.0f, 159.0f });
    EXPECT_EQ (focused.size(), 1u);
}

TEST_F (StripFixture, ADraggedTileTakesTheNextSlotOnceItsCentrePassesThatSlotsCentre)
{
    // Pressed 50 units into the first tile (fast, 182 wide): its centre is dragX + 91, and
    // the second slot's centre 191 + 90 = 281.
    struct Case
    {
        float mouseX;
        int fastPosition;
    };
    const Case cases[] = {
        { 50.0f + 189.0f, 0 }, // centre 280
        { 50.0f + 190.0f, 1 }, // centre 281
        { 50.0f + 380.0f, 2 }, // centre 471 = 381 + 90
        { 50.0f + 379.0f, 1 }, // back under it
        { 2000.0f, 5 }, // the tile stops at 1132 - 182
        { -500.0f, 0 }, // and at 0
    };

    mouse.down ({ 50.0f, 80.0f });
    for (const auto& c : cases)
    {
        mouse.drag ({ c.mouseX, 80.0f });
        EXPECT_EQ (strip.positionOf (0), c.fastPosition) << c.mouseX;
    }

    mouse.drag ({ 2000.0f, 80.0f });
    EXPECT_EQ (strip.getTileX (0), 950.0f);
    mouse.drag ({ -500.0f, 80.0f });
    EXPECT_EQ (strip.getTileX (0), 0.0f);
    mouse.up ({ -500.0f, 80.0f }, true);
}

TEST_F (StripFixture, ATileDraggedWithinItsOwnSlotIsDrawnWhereItIs)
{
    // Pressed 29 units into the saturation tile (position 3, x 571) and moved 20 units right:
    // a drag, its centre (682) short of the next slot's (851), so the order stays; the tile
    // itself stands 20 units further right and the strip must draw it there.
    mouse.down ({ 600.0f, 80.0f });
    testsupport::RepaintCounter repaints (strip);
    mouse.drag ({ 620.0f, 80.0f });

    EXPECT_EQ (strip.positionOf (3), 3);
    EXPECT_EQ (strip.getTileX (3), 591.0f);
    EXPECT_GE (repaints.count(), 1);
    EXPECT_TRUE (repaints.area().contains (juce::Rectangle<int> (571, 0, 201, 159))) << repaints.area().toString();
    mouse.up ({ 620.0f, 80.0f }, true);
}

TEST_F (StripFixture, ADropWritesSixCompleteGesturesAndShowsWithoutAnAudioBlock)
{
    std::vector<std::unique_ptr<testsupport::GestureCounter>> counters;
    for (int s = 0; s < 6; ++s)
        counters.push_back (std::make_unique<testsupport::GestureCounter> (position (s)));

    // Fast from position 0 to position 3.
    mouse.down ({ 50.0f, 80.0f });
    mouse.drag ({ 50.0f + 600.0f, 80.0f });
    mouse.up ({ 50.0f + 600.0f, 80.0f }, true);

    const std::array<int, 6> expected { 1, 2, 3, 0, 4, 5 };
    EXPECT_EQ (shownOrder(), expected);

    const float normalised[] = { 0.6f, 0.0f, 0.2f, 0.4f, 0.8f, 1.0f }; // by station
    for (int s = 0; s < 6; ++s)
    {
        EXPECT_NEAR (position (s).getValue(), normalised[s], 1.0e-6f) << prefixes[s];
        EXPECT_EQ (counters[(size_t) s]->begins, 1) << prefixes[s];
        EXPECT_EQ (counters[(size_t) s]->ends, 1) << prefixes[s];
        EXPECT_EQ (counters[(size_t) s]->changesOutsideGesture, 0) << prefixes[s];
        EXPECT_EQ (counters[(size_t) s]->misnested, 0) << prefixes[s];
    }

    // No block has run, so the processor still publishes its old order; the strip keeps
    // showing the dropped one, and so does a strip built afresh on these parameters.
    EXPECT_EQ (processor.stageOrder[0].load(), 0);
    for (int i = 0; i < 5; ++i)
        strip.pollOrder();
    EXPECT_EQ (shownOrder(), expected);

    StationStrip reopened { processor };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (reopened.stationAt (k), expected[(size_t) k]) << k;

    // The dropped tile glides from where it was let go to its slot.
    EXPECT_TRUE (strip.isTimerRunning());
    EXPECT_TRUE (settle());
    EXPECT_EQ (strip.getTileX (0), 571.0f);
}

TEST_F (StripFixture, ADropWhereTheDragBeganStillWritesTheWholeOrder)
{
    std::vector<std::unique_ptr<testsupport::GestureCounter>> counters;
    for (int s = 0; s < 6; ++s)
        counters.push_back (std::make_unique<testsupport::GestureCounter> (position (s)));

    mouse.down ({ 50.0f, 80.0f });
    mouse.drag ({ 90.0f, 80.0f });
    mouse.drag ({ 50.0f, 80.0f });
    mouse.up ({ 50.0f, 80.0f }, true);

    for (int s = 0; s < 6; ++s)
        EXPECT_EQ (counters[(size_t) s]->begins, 1) << prefixes[s];
    EXPECT_EQ (shownOrder(), (std::array<int, 6> { 0, 1, 2, 3, 4, 5 }));
}

TEST_F (StripFixture, AnOrderSetElsewhereShowsAtOnceWithoutGlide)
{
    struct Case
    {
        std::array<float, 6> positions; // by station
        std::array<int, 6> order; // by chain position
    };
    // The stations sort by position, ties in station order, as the engine sorts them.
    const Case cases[] = {
        { { 0.6f, 0.0f, 0.2f, 0.4f, 0.8f, 1.0f }, { 1, 2, 3, 0, 4, 5 } },
        { { 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f }, { 5, 4, 3, 2, 1, 0 } },
        { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, { 0, 1, 2, 3, 4, 5 } },
        { { 0.3f, 0.1f, 0.3f, 0.1f, 0.0f, 0.3f }, { 4, 1, 3, 0, 2, 5 } },
    };

    for (const auto& c : cases)
    {
        setPositions (c.positions);
        strip.pollOrder();
        EXPECT_EQ (shownOrder(), c.order);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ (strip.getTileX (c.order[(size_t) k]), (float) StationStrip::slotBounds (k, 1132).getX()) << k;
    }

    // A position that is no number (a damaged state, a host) counts as the station's default,
    // sat's 0.6, as the engine counts it.
    setPositions ({ 0.7f, 0.1f, 0.2f, 0.0f, 0.65f, 0.9f });
    processor.apvts.getRawParameterValue ("sat_pos")->store (std::numeric_limits<float>::quiet_NaN());
    strip.pollOrder();
    EXPECT_EQ (shownOrder(), (std::array<int, 6> { 1, 2, 3, 4, 0, 5 }));
}

TEST_F (StripFixture, TheKeysVisitTheRockersInChainOrderWhicheverTileIsFocused)
{
    // The focused tile's rocker stands higher than the others; Tab still walks the chain.
    const std::array<float, 6> positionSets[] = { { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f }, { 0.6f, 0.0f, 0.2f, 0.4f, 0.8f, 1.0f } };
    const std::array<int, 6> orders[] = { { 0, 1, 2, 3, 4, 5 }, { 1, 2, 3, 0, 4, 5 } };
    for (size_t c = 0; c < 2; ++c)
    {
        setPositions (positionSets[c]);
        strip.pollOrder();
        ASSERT_EQ (shownOrder(), orders[c]);
        for (int focus = 0; focus < 6; ++focus)
        {
            strip.setFocus (focus);
            const auto visited = juce::KeyboardFocusTraverser().getAllComponents (&strip);
            ASSERT_EQ (visited.size(), 6u) << focus;
            for (size_t k = 0; k < 6; ++k)
                EXPECT_EQ (visited[k], &strip.getRocker (orders[c][k])) << "focus " << focus << ", chain position " << k;
        }
    }
}

TEST_F (StripFixture, WhileATileIsPressedOutsideOrdersWait)
{
    mouse.down ({ 50.0f, 80.0f });
    setPositions ({ 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f });
    strip.pollOrder();
    EXPECT_EQ (strip.stationAt (0), 0);

    mouse.up ({ 50.0f, 80.0f }); // a click
    strip.pollOrder();
    EXPECT_EQ (strip.stationAt (0), 5);
}

TEST_F (StripFixture, FocusRaisesTheTileLightsItsRockerAndSetsThePointer)
{
    // Sat at position 3 (571, 181 wide): its centre at 571 + 90.
    EXPECT_EQ (strip.focusedTileCentreX(), 661);
    EXPECT_EQ (strip.getRocker (3).getBounds(), juce::Rectangle<int> (571 + 181 - 52, 20, 40, 21));
    EXPECT_EQ (strip.getRocker (0).getBounds(), juce::Rectangle<int> (182 - 52, 27, 40, 21));

    processor.apvts.getParameter ("fast_bypass")->setValueNotifyingHost (0.0f);
    strip.pollOrder();
    strip.setFocus (0);
    EXPECT_EQ (strip.focusedTileCentreX(), 91);
    EXPECT_EQ (strip.getRocker (0).getBounds(), juce::Rectangle<int> (182 - 52, 20, 40, 21));
    EXPECT_EQ (strip.getRocker (3).getBounds(), juce::Rectangle<int> (571 + 181 - 52, 27, 40, 21));

    const auto& pal = palette();
    const auto image = testsupport::renderComponent (strip, pal.surface);
    const auto fast = stationColour (0), sat = stationColour (3);

    // The focused tile stands at 0 in its colour, with a band in its ink; another tile at 7,
    // sunken, with a band in its own colour (both stations run).
    EXPECT_TRUE (testsupport::pixelIs (image, 100, 3, inkFor (fast).ink));
    EXPECT_TRUE (testsupport::pixelIs (image, 100, 150, fast));
    EXPECT_TRUE (testsupport::pixelIs (image, 600, 3, pal.surface));
    EXPECT_TRUE (testsupport::pixelIs (image, 600, 10, sat));
    EXPECT_TRUE (testsupport::pixelIs (image, 600, 150, pal.surfaceLow));
    // The rail between tiles.
    EXPECT_TRUE (testsupport::pixelIs (image, 186, 82, testsupport::over (pal.surface, pal.rule)));
}

TEST_F (StripFixture, SwitchingAStationOffRepaintsItsTileOnTheNextPoll)
{
    const auto& pal = palette();
    auto& limiterBypass = *processor.apvts.getParameter ("lim_bypass");
    limiterBypass.setValueNotifyingHost (0.0f);
    strip.pollOrder();

    auto image = testsupport::renderComponent (strip, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, 800, 10, stationColour (4)));

    {
        testsupport::RepaintCounter repaints (strip);
        strip.pollOrder();
        EXPECT_EQ (repaints.count(), 0) << "nothing changed";

        limiterBypass.setValueNotifyingHost (1.0f);
        repaints.reset(); // the rocker repaints itself
        strip.pollOrder();
        EXPECT_GT (repaints.count(), 0);
        EXPECT_TRUE (repaints.area().contains (juce::Rectangle<int> (761, 7, 181, 152)));
    }

    // The off station's band fades to 20 % of its colour.
    image = testsupport::renderComponent (strip, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, 800, 10, testsupport::over (pal.surfaceLow, stationColour (4).withAlpha (0.2f))));
}

TEST_F (StripFixture, AHeldPressKeepsTheTimerRunningUntilItsRelease)
{
    ASSERT_FALSE (strip.isTimerRunning()); // the tiles are in their slots

    mouse.down ({ 600.0f, 80.0f });
    for (int tick = 0; tick < 10; ++tick)
    {
        strip.timerCallback();
        EXPECT_TRUE (strip.isTimerRunning()) << "tick " << tick;
    }

    mouse.up ({ 600.0f, 80.0f });
    strip.timerCallback();
    EXPECT_FALSE (strip.isTimerRunning());
}

TEST_F (StripFixture, OneNameLineLiftsTheTaglineByALineHeight)
{
    // The lowest inked row of a tile's text column: the foot of its tagline (capitals, no
    // descenders), under the rocker's height.
    const auto& pal = palette();
    const auto image = testsupport::renderComponent (strip, pal.surface);
    const auto lowestInk = [&] (int position)
    {
        const auto slot = StationStrip::slotBounds (position, 1132);
        for (int y = slot.getBottom() - 2; y > slot.getY() + 50; --y)
            for (int x = slot.getX() + 12; x < slot.getRight() - 12; ++x)
                if (! testsupport::pixelIs (image, x, y, pal.surfaceLow, 24))
                    return y;
        return -1;
    };

    // Slow (two lines) and the limiter (one) stand unfocused at positions 1 and 4; a name line
    // is ceil(14 x 1.34 x 1.06) = 20 high.
    const auto twoLines = lowestInk (1), oneLine = lowestInk (4);
    ASSERT_GT (twoLines, 0);
    EXPECT_EQ (oneLine, twoLines - 20);
    EXPECT_EQ (lowestInk (5), twoLines - 20); // the clipper
}

TEST_F (StripFixture, TheFocusedStationsRockerIsLitFromTheStart)
{
    // Sat is focused and runs: its lit rocker's body takes the light ink of its tile, where an
    // unlit running rocker is filled with the station colour, as the limiter's is.
    StationStrip fresh { processor };
    fresh.setSize (1132, 159);
    for (int tick = 0; tick < 200 && fresh.isTimerRunning(); ++tick)
        fresh.timerCallback();

    const auto image = testsupport::renderComponent (fresh, palette().surface);
    const auto body = [&] (int station)
    { return fresh.getRocker (station).getPosition() + juce::Point<int> (6, 10); };
    EXPECT_TRUE (testsupport::pixelIs (image, body (3).x, body (3).y, inkFor (stationColour (3)).ink));
    EXPECT_TRUE (testsupport::pixelIs (image, body (4).x, body (4).y, stationColour (4)));
}

TEST_F (StripFixture, TileTextsAndInksFollowTheFocusAndTheOnState)
{
    struct Case
    {
        int station;
        bool on;
        const char *number, *line1, *line2, *tagline;
    };
    // Sat stays focused; fast and the limiter stand unfocused at positions 0 and 4.
    const Case cases[] = {
        { 0, false, "01", "FAST", "COMP", "TRANSIENT CATCH" },
        { 4, true, "05", "LIMITER", "", "ZERO OVERSHOOT" },
        { 3, true, "04", "SATUR", "ATION", "HARMONIC ENGINE" },
        { 3, false, "04", "SATUR", "ATION", "HARMONIC ENGINE" },
    };

    const auto& pal = palette();
    const auto left = juce::Justification::centredLeft;
    const auto numberFont = sansFontStretched (44.0f, 66.0f);
    const auto nameFont = sansFont (14.0f, true);
    const auto taglineFont = monoFont (8.0f, 0.12f, false);
    const auto hN = (int) std::ceil (numberFont.getHeight());
    const auto hL = (int) std::ceil (nameFont.getHeight() * 1.06f);

    for (const auto& c : cases)
    {
        processor.apvts.getParameter (juce::String (prefixes[c.station]) + "_bypass")->setValueNotifyingHost (c.on ? 0.0f : 1.0f);
        strip.pollOrder();
        const auto image = testsupport::renderComponent (strip, pal.surface);

        const bool focused = c.station == 3;
        const auto C = stationColour (c.station);
        const auto ink = inkFor (C);
        const auto fill = focused ? C : pal.surfaceLow;
        const auto main = focused ? ink.ink : (c.on ? pal.ink : pal.inkSoft);
        const auto secondary = focused ? ink.inkDim : pal.inkSoft;
        const auto band = focused ? (c.on ? ink.ink : ink.inkDim) : C.withAlpha (c.on ? 1.0f : 0.2f);

        const auto slot = StationStrip::slotBounds (strip.positionOf (c.station), 1132);
        const int x = slot.getX(), y = focused ? 0 : 7, w = slot.getWidth();
        const auto label = juce::String (prefixes[c.station]) + (c.on ? " on" : " off");

        EXPECT_TRUE (testsupport::pixelIs (image, x + w / 2, y + 4, testsupport::over (fill, band))) << label;
        EXPECT_TRUE (testsupport::textIs (image, c.number, { x + 12, y + 18, w - 72, hN }, main, numberFont, left, fill)) << label;

        auto lineY = y + 18 + hN + 6;
        EXPECT_TRUE (testsupport::textIs (image, c.line1, { x + 12, lineY, w - 24, hL }, main, nameFont, left, fill)) << label;
        lineY += hL;
        if (*c.line2 != 0)
        {
            EXPECT_TRUE (testsupport::textIs (image, c.line2, { x + 12, lineY, w - 24, hL }, main, nameFont, left, fill)) << label;
            lineY += hL;
        }
        const juce::Rectangle<int> tagline { x + 12, lineY + 6, w - 24, (int) std::ceil (taglineFont.getHeight()) + 2 };
        EXPECT_TRUE (testsupport::textIs (image, c.tagline, tagline, secondary, taglineFont, left, fill)) << label;
    }
}

TEST_F (StripFixture, ARockerHoldingTheKeysShowsBracketsAroundItOnItsTile)
{
    const auto& pal = palette();
    const auto sat = stationColour (3);
    struct Case
    {
        int station;
        juce::Colour tile, mark;
    };
    // Sat's focused tile is filled with its colour, so the mark takes the tile's ink; the
    // limiter (on) and fast (off) stand on sunken tiles, marked in their station colours.
    const Case cases[] = {
        { 3, sat, inkFor (sat).ink },
        { 4, pal.surfaceLow, stationColour (4) },
        { 0, pal.surfaceLow, stationColour (0) },
    };
    processor.apvts.getParameter ("lim_bypass")->setValueNotifyingHost (0.0f);
    strip.pollOrder();

    testsupport::OnScreen screen (strip);
    SKIP_IF_MISSING (! screen.shown(), "needs a screen");

    for (const auto& c : cases)
    {
        auto& rocker = strip.getRocker (c.station);
        const auto box = rocker.getBounds().expanded (4); // 2-unit brackets 2 units off the body
        const auto without = testsupport::renderComponent (strip, pal.surface);
        {
            testsupport::RepaintCounter repaints (strip);
            rocker.grabKeyboardFocus();
            ASSERT_TRUE (rocker.hasKeyboardFocus (false)) << c.station;
            EXPECT_TRUE (repaints.area().contains (box)) << c.station << ": the mark is drawn at once";
        }
        const auto with = testsupport::renderComponent (strip, pal.surface);

        // Both legs of each corner's bracket, 8 units long, 2 thick.
        const int l = box.getX(), t = box.getY(), r = box.getRight() - 1, b = box.getBottom() - 1;
        const juce::Point<int> marks[] = { { l, t }, { l + 7, t + 1 }, { l + 1, t + 7 }, { r, t }, { r - 7, t + 1 }, { r - 1, t + 7 }, { l, b }, { l + 7, b - 1 }, { l + 1, b - 7 }, { r, b }, { r - 7, b - 1 }, { r - 1, b - 7 } };
        for (const auto& p : marks)
        {
            EXPECT_TRUE (testsupport::pixelIs (without, p.x, p.y, c.tile)) << c.station << " " << p.toString() << ": no mark without the keys";
            EXPECT_TRUE (testsupport::pixelIs (with, p.x, p.y, c.mark)) << c.station << " " << p.toString() << ": the mark";
        }
        // Beyond the legs, between the brackets and the switch, and the switch itself: as before.
        for (const auto& p : { juce::Point<int> (l + 8, t), juce::Point<int> (l, t + 8), juce::Point<int> ((l + r) / 2, t), juce::Point<int> (l + 2, t + 2), juce::Point<int> (r - 3, b - 3), rocker.getBounds().getCentre(), rocker.getPosition(), rocker.getPosition() + juce::Point<int> (6, 10) })
            EXPECT_EQ (with.getPixelAt (p.x, p.y), without.getPixelAt (p.x, p.y)) << c.station << " " << p.toString();

        {
            testsupport::RepaintCounter repaints (strip);
            screen.getWindow().grabKeyboardFocus();
            ASSERT_FALSE (rocker.hasKeyboardFocus (false));
            EXPECT_TRUE (repaints.area().contains (box)) << c.station << ": the mark is cleared at once";
        }
        const auto after = testsupport::renderComponent (strip, pal.surface);
        EXPECT_TRUE (testsupport::pixelIs (after, l, t, c.tile)) << c.station << ": the mark goes with the keys";
    }
}

TEST_F (StripFixture, TheDraggedTileLiesOverTheFocusedOne)
{
    // Fast dragged 470 to the right comes to rest half over the focused sat tile (571).
    mouse.down ({ 50.0f, 80.0f });
    mouse.drag ({ 520.0f, 80.0f });
    ASSERT_EQ (strip.getTileX (0), 470.0f);

    const auto& pal = palette();
    const auto image = testsupport::renderComponent (strip, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, 620, 145, pal.surfaceLow)); // fast's body
    EXPECT_TRUE (testsupport::pixelIs (image, 620, 0, stationColour (3))); // sat stands 7 higher
    EXPECT_TRUE (testsupport::pixelIs (image, 700, 145, stationColour (3))); // right of fast's tile
    mouse.up ({ 520.0f, 80.0f }, true);
}

TEST_F (StripFixture, EachRockerIsTitledWithItsStationsName)
{
    const char* const titles[] = { "FAST COMP power", "SLOW COMP power", "UPWARD COMP power", "VURAVAZOVI power", "LIMITER power", "CLIPPER power" };
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ (strip.getRocker (s).getTitle(), titles[s]) << s;
}

TEST_F (StripFixture, EachGlideTickCoversAThirdOfTheRemainingDistance)
{
    // Placed at width 0 the clipper's tile stands at 7, 944 short of its slot at 951; each
    // tick covers 0.34 of what remains.
    StationStrip fresh { processor };
    fresh.setSize (1132, 159);
    const float expected[] = { 7.0f + 0.34f * 944.0f, 7.0f + 0.34f * 944.0f + 0.34f * 0.66f * 944.0f };
    for (float x : expected)
    {
        fresh.timerCallback();
        EXPECT_NEAR (fresh.getTileX (5), x, 0.01f);
    }
}

TEST_F (StripFixture, ATilePaintsItsStationsOnStateAsItIsWhenPainted)
{
    // A repaint for another reason (a glide, a focus) between two polls draws the limiter as it
    // is then: switched off, its band faded.
    const auto& pal = palette();
    processor.apvts.getParameter ("lim_bypass")->setValueNotifyingHost (0.0f);
    strip.pollOrder();
    processor.apvts.getParameter ("lim_bypass")->setValueNotifyingHost (1.0f);

    const auto image = testsupport::renderComponent (strip, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, 800, 10, testsupport::over (pal.surfaceLow, stationColour (4).withAlpha (0.2f))));
}
