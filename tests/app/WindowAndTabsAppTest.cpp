// The app's window, its view tabs and the well's chips, used with a real mouse (xdotool) on a
// 1920 x 1080 screen without a window manager: a window whose stored place lies far past the
// screen's bottom-right corner opens wholly on the screen; a double-click on each view tab,
// from each other view, ends in that tab's view; an equaliser node dragged under the MUSICAL
// chip is taken again by the next press there; the resizing corner, dragged past the
// screen's edge, stops the window there; a corner dragged in and back out to where it was
// leaves the window at that size for the next start; and the left or top border, pulled
// until an edge of the screen stops the window, leaves the opposite edge where it was. Sizes
// and places are read from the window itself (xdotool) and from captures, the band from the
// state the app saved on closing.
#include "editor/BenchView.h"

#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/ModelBench.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

#include <utility>

using ox::bench::View;
using testsupport::AppDriver;

namespace
{
const char* const viewNames[] = { "FOCUS", "ALL SIX", "EMPHASIS" };

/** The design size of each view and where each view's tabs stand in it, from a bench like the
    app's. */
struct ViewPlaces
{
    testsupport::ModelBench model;
    juce::Point<int> size[3];
    juce::Point<float> tab[3][3]; // [view shown][tab]

    ViewPlaces()
    {
        auto& bench = model.bench;
        const auto& tabs = bench.getHeader().getTabs();
        for (const auto view : { View::focus, View::allSix, View::emphasis })
        {
            bench.setView (view);
            bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
            size[(int) view] = { bench.getPreferredWidth(), bench.getPreferredHeight() };
            for (int t = 0; t < 3; ++t)
                tab[(int) view][t] = bench.getLocalArea (&tabs, tabs.cellBounds (t)).toFloat().getCentre();
        }
    }
};

/** The window's corner, 3 pixels inside its bottom-right, and a point some pixels from it, in
    the bench's design units as the app shows it now. */
juce::Point<float> cornerOf (const AppDriver& app, juce::Point<int> designSize)
{
    const float inset = 3.0f / app.bench().scale;
    return designSize.toFloat() - juce::Point<float> (inset, inset);
}

juce::Point<float> pixelsFrom (const AppDriver& app, juce::Point<float> design, juce::Point<float> pixels)
{
    return design + pixels / app.bench().scale;
}

/** The design point, as the app shows the bench now, in the middle of a window pixel. */
juce::Point<float> designAt (const AppDriver& app, juce::Point<int> pixel)
{
    return (pixel.toFloat() + juce::Point<float> (0.5f, 0.5f) - app.bench().origin) / app.bench().scale;
}
} // namespace

TEST (WindowApp, OpensOnTheScreenAndAnswersDoubleClickedTabsNodesUnderTheChipsAndTheCorner)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    ViewPlaces places;
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);

    AppDriver app ({}, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"3000\"/>\n"
                       "  <VALUE name=\"windowY\" val=\"2500\"/>\n</PROPERTIES>\n");
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate (1180, places.size[0].y).found()) << app.log();

    // Stored far past the corner, it opens against the corner, wholly on the screen.
    const auto opened = app.windowBounds();
    ASSERT_FALSE (opened.isEmpty());
    EXPECT_TRUE (screen.contains (opened)) << opened.toString();
    EXPECT_EQ (opened.getRight(), screen.getRight()) << opened.toString();
    EXPECT_EQ (opened.getBottom(), screen.getBottom()) << opened.toString();

    // Each tab double-clicked (two clicks 120 ms apart) from each other view, in a row that
    // takes every pair once. The first click resizes and rescales the window, so that the
    // second lands where another tab may now stand.
    const auto focusSize = places.size[0];
    View shown = View::focus;
    for (const auto next : { View::emphasis, View::focus, View::allSix, View::emphasis, View::allSix, View::focus })
    {
        ASSERT_TRUE (app.clicks (places.tab[(int) shown][(int) next], 2, 120));
        const auto size = places.size[(int) next];
        ASSERT_TRUE (app.locate (size.x, size.y).found()) << "a double-click on " << viewNames[(int) next] << " in " << viewNames[(int) shown]
                                                          << " ends elsewhere: the window is " << app.windowBounds().toString();
        shown = next;
    }

    // In FOCUS, the saturator's band 1 dragged from its node to 42.6 Hz, +10.5 dB, under the
    // MUSICAL chip, and from there on to 200 Hz, 0 dB: the second press takes the node, not
    // the chip.
    auto& display = places.model.bench.getAnalyserWell().getEqDisplay();
    const auto& musicalChip = *places.model.bench.getAnalyserWell().getMusicalChip();
    places.model.bench.setView (View::focus);
    places.model.bench.setSize (focusSize.x, focusSize.y);
    const auto onDisplay = [&] (double hz, double db)
    { return places.model.bench.getLocalPoint (&display, juce::Point<float> ((float) display.frequencyToX (hz), (float) display.gainToY (db))); };
    const auto& model = places.model.processor;
    const auto node = onDisplay (model.apvts.getRawParameterValue ("sat_eq0_f")->load(), model.apvts.getRawParameterValue ("sat_eq0_g")->load());
    const auto underTheChip = onDisplay (42.6, 10.5);
    ASSERT_TRUE (places.model.bench.getLocalArea (&musicalChip, musicalChip.getLocalBounds()).toFloat().contains (underTheChip));
    ASSERT_TRUE (app.drag (node, underTheChip));
    ASSERT_TRUE (app.drag (underTheChip, onDisplay (200.0, 0.0)));

    // ALL SIX moved the window left to keep it on the screen; in FOCUS it has room to the right
    // now, none below. The corner dragged along the bottom edge, 500 pixels to the right, grows
    // nothing past the edge.
    const auto before = app.windowBounds();
    ASSERT_GT (screen.getRight() - before.getRight(), 300) << before.toString();
    const auto corner = cornerOf (app, focusSize);
    ASSERT_TRUE (app.drag (corner, pixelsFrom (app, corner, { 500.0f, 0.0f })));
    const auto dragged = app.settledWindowBounds();
    EXPECT_TRUE (screen.contains (dragged)) << dragged.toString();

    // Made smaller, it grows again as far as the bottom edge, and no further.
    ASSERT_TRUE (app.locate (1180, focusSize.y).found());
    const auto start = cornerOf (app, focusSize);
    ASSERT_TRUE (app.drag (start, pixelsFrom (app, start, { -200.0f, -200.0f })));
    ASSERT_TRUE (app.locate (1180, focusSize.y).found());
    const auto smaller = app.windowBounds();
    EXPECT_LT (smaller.getHeight(), dragged.getHeight() - 150) << smaller.toString();
    const auto again = cornerOf (app, focusSize);
    ASSERT_TRUE (app.drag (again, pixelsFrom (app, again, { 400.0f, 400.0f })));
    const auto regrown = app.settledWindowBounds();
    EXPECT_TRUE (screen.contains (regrown)) << regrown.toString();
    EXPECT_GE (regrown.getBottom(), screen.getBottom() - 2) << "grown as far as the bottom edge: " << regrown.toString();

    app.closeAndExpectCleanExit();

    const testsupport::ReloadedState value (app.savedState());
    ASSERT_TRUE (value.saved);
    EXPECT_EQ (value ("sat_mus_on"), 0.0f) << "MUSICAL stays off";
    EXPECT_NEAR (value ("sat_eq0_f"), 200.0f, 10.0f);
    EXPECT_NEAR (value ("sat_eq0_g"), 0.0f, 1.0f);
}

TEST (WindowApp, ACornerDragThatEndsWhereTheWindowOpenedOpensThereAgain)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    ViewPlaces places;
    const auto focusSize = places.size[0];

    // Fresh settings: the window opens at the scale that fits the screen. Its corner dragged
    // in, then back out to the very pixel where it was, in a second drag.
    juce::Rectangle<int> opened;
    juce::String settings;
    {
        AppDriver app;
        ASSERT_TRUE (app.started());
        ASSERT_NE (app.window(), 0ul) << app.log();
        ASSERT_TRUE (app.locate (1180, focusSize.y).found()) << app.log();
        opened = app.windowBounds();
        ASSERT_FALSE (opened.isEmpty());
        const auto corner = cornerOf (app, focusSize);
        const auto cornerInset = opened.getBottomRight() - opened.getPosition() - app.bench().toWindow (corner);

        ASSERT_TRUE (app.drag (corner, pixelsFrom (app, corner, { -388.0f, -380.0f })));
        ASSERT_TRUE (app.locate (1180, focusSize.y).found()) << app.log();
        const auto smaller = app.settledWindowBounds();
        ASSERT_LT (smaller.getWidth(), opened.getWidth() - 300) << smaller.toString();

        const auto from = smaller.getBottomRight() - smaller.getPosition() - cornerInset;
        const auto to = opened.getBottomRight() - opened.getPosition() - cornerInset;
        ASSERT_TRUE (app.drag (designAt (app, from), designAt (app, to)));
        ASSERT_TRUE (app.locate (1180, focusSize.y).found()) << app.log();
        ASSERT_EQ (app.settledWindowBounds(), opened) << "the corner did not come back to where it was";

        app.closeAndExpectCleanExit();
        settings = testsupport::settingsFile (app.homeFolder()).loadFileAsString();
    }

    // The next start opens at the size where the resize ended.
    AppDriver again ({}, settings);
    ASSERT_TRUE (again.started());
    ASSERT_NE (again.window(), 0ul) << again.log();
    ASSERT_TRUE (again.locate (1180, focusSize.y).found()) << again.log();
    const auto reopened = again.windowBounds();
    EXPECT_EQ (reopened.getWidth(), opened.getWidth()) << "opened at " << opened.toString() << ", reopened at " << reopened.toString();
    EXPECT_EQ (reopened.getHeight(), opened.getHeight()) << "opened at " << opened.toString() << ", reopened at " << reopened.toString();
    again.closeAndExpectCleanExit();
}

TEST (WindowApp, ALeftOrTopBorderStoppedByAScreenEdgeKeepsTheOppositeEdge)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    ViewPlaces places;
    const auto focusSize = places.size[0];
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);

    // A state at the scale 0.6: the window is 716 x 757 with JUCE's title bar, the bar about
    // the muted input and a border of 4 pixels.
    juce::MemoryBlock state;
    {
        LumLumAudioProcessor processor;
        processor.apvts.state.setProperty ("editorScale", 0.6, nullptr);
        processor.getStateInformation (state);
    }

    // Each border pulled 200 pixels out, with an edge of the screen 20 pixels away along the
    // side that the design's aspect grows: the top border pulled up grows the window to the
    // right, the left border pulled left grows it down.
    struct Case
    {
        const char* what;
        bool top;
        juce::Point<int> place;
    };
    const Case cases[] = { { "the top border, 20 pixels from the right edge", true, { 1920 - 716 - 20, 300 } },
                           { "the left border, 20 pixels above the bottom edge", false, { 600, 1080 - 757 - 20 } } };
    for (const auto& c : cases)
    {
        juce::XmlElement settings ("PROPERTIES");
        const std::pair<const char*, juce::String> values[] = { { "windowX", juce::String (c.place.x) }, { "windowY", juce::String (c.place.y) }, { "filterState", state.toBase64Encoding() } };
        for (const auto& [name, value] : values)
        {
            auto* entry = settings.createNewChildElement ("VALUE");
            entry->setAttribute ("name", name);
            entry->setAttribute ("val", value);
        }
        AppDriver app ({}, settings.toString());
        ASSERT_TRUE (app.started());
        ASSERT_NE (app.window(), 0ul) << app.log();
        ASSERT_TRUE (app.locate (1180, focusSize.y).found()) << app.log();
        const auto before = app.windowBounds();
        ASSERT_EQ (before, juce::Rectangle<int> (c.place.x, c.place.y, 716, 757)) << c.what;

        const auto border = c.top ? juce::Point<int> (before.getWidth() / 2, 1) : juce::Point<int> (1, before.getHeight() / 2);
        ASSERT_TRUE (app.dragWindowPixels (border, border + (c.top ? juce::Point<int> (0, -200) : juce::Point<int> (-200, 0)))) << c.what;
        ASSERT_TRUE (app.locate (1180, focusSize.y).found()) << app.log();
        const auto after = app.settledWindowBounds();
        const auto change = c.what + juce::String (": ") + before.toString() + " became " + after.toString();

        EXPECT_TRUE (screen.contains (after)) << change;
        EXPECT_GE (after.getWidth(), before.getWidth() + 18) << change;
        if (c.top)
        {
            EXPECT_EQ (after.getBottom(), before.getBottom()) << change;
            EXPECT_EQ (after.getX(), before.getX()) << change;
        }
        else
        {
            EXPECT_EQ (after.getRight(), before.getRight()) << change;
            EXPECT_EQ (after.getY(), before.getY()) << change;
        }

        // The bench fills the window inside its border of 4 pixels.
        EXPECT_NEAR (app.bench().scale * 1180.0f, (float) (after.getWidth() - 8), 2.0f) << change;
        app.closeAndExpectCleanExit();
    }
}
