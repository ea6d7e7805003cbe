/*
 * Tests the panel that lays six station columns side by side, driving it only from outside:
 * parameter writes through the processor's tree, simulated clicks, rendered images, repaint
 * tracking and the keyboard focus order. Each test gets a fresh processor and view from the
 * fixture, and the view is sized before any test runs. Parameter changes reach the drawn columns
 * only once `refresh()` is called, so many tests set a value, refresh, then render or count
 * repaints. Expected pixel colours are built by layering palette colours over the fixed background
 * with `testsupport::over`.
 */
#include "editor/panels/AllSixView.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/Environment.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"
#include "support/OnScreen.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

using namespace ox::bench;

namespace
{
// Six columns on a 352-unit pitch, each 339 wide, end at 5 * 352 + 339 = 2099, so this width holds
// them exactly with 13-unit gaps between them.
constexpr int viewWidth = 2099; // the bench's 2147 less its two 24-unit margins

// `focused` collects every station index the view reports through `onFocusStation`, in call order,
// so a test can count reports as well as read the last one.
struct AllSixFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    AllSixView view { processor };
    std::vector<int> focused;

    void SetUp() override
    {
        // The height comes from the view itself, so the row positions the tests expect, such as
        // 108, 215 and 429, follow from the view's own layout rather than a guessed size.
        view.setBounds (0, 0, viewWidth, AllSixView::getPreferredHeight());
        view.onFocusStation = [this] (int s)
        { focused.push_back (s); };
    }

    // Takes the value in the parameter's own units, such as a model index or a mix of 50, and maps
    // it to the 0..1 range the host call expects.
    void set (const juce::String& id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // Reads the atomic raw value, which is in plain units, so model indices compare as whole
    // numbers after a cast.
    float get (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // Index of the last entry in the station's model choice list, which is the target when a "‹"
    // press wraps around from model 0.
    int lastModel (const juce::String& prefix)
    {
        return dynamic_cast<juce::AudioParameterChoice&> (*processor.apvts.getParameter (prefix + "_model")).choices.size() - 1;
    }

    // A missing child gives an impossible rectangle at (-1, -1), so the comparison fails with
    // readable bounds instead of dereferencing null.
    juce::Rectangle<int> childBounds (const juce::String& id)
    {
        auto* c = view.findChildWithID (id);
        return c != nullptr ? c->getBounds() : juce::Rectangle<int> (-1, -1, 0, 0);
    }
};

// Opaque colour painted behind the view in every render; the gaps between columns show it
// unchanged.
const juce::Colour background { 0xffd0d0d0 };
} // namespace

TEST_F (AllSixFixture, SizeAndColumnsFromTheStationTables)
{
    EXPECT_EQ (AllSixView::getPreferredWidth(), 2147);
    EXPECT_EQ (AllSixView::getPreferredHeight(), 474);

    // Knob grid width per station in column order; the upward compressor at index 2 is the only
    // four-wide grid.
    const int grids[] = { 3, 3, 4, 2, 2, 2 };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (AllSixView::columnsFor (i), grids[i]) << i;
        // Column i starts at 352 * i, so column 2 spans x 704..1042 and a 13-unit gap follows each
        // column.
        EXPECT_EQ (view.columnBounds (i), juce::Rectangle<int> (352 * i, 0, 339, 474)) << i;
    }
    EXPECT_EQ (AllSixView::maxRows(), 3);
}

TEST_F (AllSixFixture, KnobGridsFaderAndChipSitWhereTheColumnPutsThem)
{
    // Upward comp: 4 x 3 with 7-unit gaps, no inset. Compressors: 3 columns, 26-unit gaps,
    // 20-unit inset. Two-column stations: 26-unit gaps, 69-unit inset. Rows 107 apart from 108.
    struct Case
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    // Each x is the column origin plus 15 plus the grid inset: 15 + 20 = 35 for the compressor, 15
    // for the upward grid, 15 + 69 = 84 for two-column stations. One step right adds 98 (72 wide
    // plus a 26 gap).
    const Case cases[] = {
        { "fast_thresh", { 35, 108, 72, 94 } },
        { "up_thresh", { 704 + 15, 108, 72, 94 } },
        { "sat_drive", { 1056 + 84, 108, 72, 94 } },
        { "clip_drive", { 1760 + 84, 108, 72, 94 } },
        { "clip_ceiling", { 1760 + 84 + 98, 215, 72, 94 } },
        { "lim_out_gain", { 1408 + 84 + 98, 215, 72, 94 } },
        { "fast_bypass", { 284, 20, 40, 21 } },
        { "clip_bypass", { 1760 + 284, 20, 40, 21 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (childBounds (c.id), c.bounds) << c.id;

    // For the 4-wide upward grid, cell 3 is the end of the first row at 719 + 3 * 79. Cell 9 is
    // row 2, column 1: x 719 + 79, y 108 + 2 * 107 = 322.
    const auto up = AllSixView::layoutColumn (2, view.columnBounds (2), 30);
    ASSERT_EQ (up.cells.size(), 10u);
    EXPECT_EQ (up.cells[3].getX(), 704 + 15 + 3 * 79);
    EXPECT_EQ (up.cells[9], juce::Rectangle<int> (704 + 15 + 79, 322, 72, 94));

    // In a 3-wide grid, cell 7 is row 2, column 1, so x 35 + 98 and the same y of 322.
    const auto fast = AllSixView::layoutColumn (0, view.columnBounds (0), 30);
    EXPECT_EQ (fast.cells[7], juce::Rectangle<int> (35 + 98, 322, 72, 94));

    // Faders and chips line up across all six columns, chips bottom-aligned with the faders.
    for (int i = 0; i < 6; ++i)
    {
        // Station specs are indexed in column order, so column i's controls carry spec i's prefix.
        const juce::String prefix = ox::stationSpecs[i].idPrefix;
        const auto mix = childBounds (prefix + "_mix"), eq = childBounds (prefix + "_emph_on");
        // The fader spans y 429..452, its left edge is 15 in from the column, and the chip sits 10
        // units to its right with its right edge 15 in from the column's end.
        EXPECT_EQ (mix.getY(), 429) << prefix;
        EXPECT_EQ (mix.getHeight(), 24) << prefix;
        EXPECT_EQ (mix.getX(), 352 * i + 15) << prefix;
        EXPECT_EQ (eq.getBottom(), mix.getBottom()) << prefix;
        EXPECT_EQ (eq.getRight(), 352 * i + 339 - 15) << prefix;
        EXPECT_EQ (mix.getRight() + 10, eq.getX()) << prefix;
    }
}

TEST_F (AllSixFixture, ArrowsStepTheModelWithWrapAroundAsOneGesture)
{
    // Selector rows 60..93 (number font 31 high + 29); arrows 27 wide inside 15-unit margins.
    struct Case
    {
        int column;
        juce::Point<float> press;
        int from;
        int to; // -1: the station's last model
    };
    // The arrows span x 15..41 and 297..323 inside each column, so 41 is the last unit of "‹" and
    // 339 - 42 = 297 the first of "›". A `from` of -1 starts on the last model, exercising
    // wrap-around both ways.
    const Case cases[] = {
        { 0, { 20.0f, 70.0f }, 0, -1 }, // "‹" on the first model
        { 0, { 339.0f - 20.0f, 70.0f }, -1, 0 }, // "›" on the last
        { 4, { 4 * 352 + 41.0f, 92.0f }, 1, 0 }, // "‹" at the divider, on the row's last line
        { 5, { 5 * 352 + 339 - 42.0f, 60.0f }, 0, 1 }, // "›" at its left edge, on the row's first line
    };

    for (const auto& c : cases)
    {
        const juce::String prefix = ox::stationSpecs[c.column].idPrefix;
        const int last = lastModel (prefix);
        // The -1 marker is resolved here, because the station's last model index is known only at
        // run time.
        set (prefix + "_model", (float) (c.from < 0 ? last : c.from));

        // The counter watches the model parameter during the click: one begin and one end, with no
        // change outside that pair, means the step was a single host gesture.
        testsupport::GestureCounter counter (*processor.apvts.getParameter (prefix + "_model"));
        testsupport::MouseDriver (view).click (c.press);

        EXPECT_EQ ((int) get (prefix + "_model"), c.to < 0 ? last : c.to) << prefix;
        // The column's own model field must follow the parameter straight after the click, with no
        // `refresh()` in between.
        EXPECT_EQ (view.getColumn (c.column).model, c.to < 0 ? last : c.to) << prefix;
        EXPECT_EQ (counter.begins, 1) << prefix;
        EXPECT_EQ (counter.ends, 1) << prefix;
        EXPECT_EQ (counter.changesOutsideGesture, 0) << prefix;
        EXPECT_EQ (counter.misnested, 0) << prefix;
    }
    // Arrow clicks never report focus, and the view still holds station 3 after them.
    EXPECT_TRUE (focused.empty());
    EXPECT_EQ (view.getFocusStation(), 3);
}

TEST_F (AllSixFixture, PressesOutsideTheArrowsFocusTheColumnGapsDoNothing)
{
    struct Case
    {
        juce::Point<float> press;
        int focus; // -1: nothing happens
    };
    // Column 0 covers x 0..338, so presses at 339, 345 and 351 fall in the 13-unit gap. The other
    // presses land on station 1's name, the model field beside "‹", the row just above "‹", and
    // column 2's last pixel.
    const Case cases[] = {
        { { 345.0f, 100.0f }, -1 }, // the gap between columns 0 and 1
        { { 339.0f, 100.0f }, -1 }, // the gap's first unit (column 0 ends at 338)
        { { 351.0f, 100.0f }, -1 }, // its last
        { { 352.0f + 120.0f, 25.0f }, 1 }, // the name of station 1
        { { 352.0f + 120.0f, 25.0f }, 1 }, // again: still reported
        { { 352.0f + 15.0f + 27.0f, 70.0f }, 1 }, // just right of "‹": the model field
        { { 352.0f + 20.0f, 59.0f }, 1 }, // just above "‹"
        { { 2 * 352.0f, 473.0f }, 2 }, // the bottom-left corner of column 2
    };

    // A repeated press on the same station still counts, so the view reports every press, not only
    // changes of focus.
    size_t expectedCalls = 0;
    for (const auto& c : cases)
    {
        // `slow_model` belongs to station 1, which most presses hit; pressing the model field or
        // beside an arrow must not step the model.
        const auto modelBefore = get ("slow_model");
        testsupport::MouseDriver (view).click (c.press);
        if (c.focus >= 0)
        {
            ++expectedCalls;
            ASSERT_EQ (focused.size(), expectedCalls) << c.press.toString();
            EXPECT_EQ (focused.back(), c.focus);
            EXPECT_EQ (view.getFocusStation(), c.focus);
        }
        EXPECT_EQ (focused.size(), expectedCalls) << c.press.toString();
        EXPECT_EQ (get ("slow_model"), modelBefore) << c.press.toString();
    }
}

TEST_F (AllSixFixture, FramesTheFocusedColumnInItsColour)
{
    const auto& pal = palette();
    view.setFocusStation (2);
    const auto image = testsupport::renderComponent (view, background);

    // With station 2 focused, its first and last pixel columns (x 704 and 1042) carry the station
    // colour. Unfocused columns show the rule colour over the raised face at their left edge.
    EXPECT_TRUE (testsupport::pixelIs (image, 2 * 352, 300, stationColour (2)));
    EXPECT_TRUE (testsupport::pixelIs (image, 2 * 352 + 338, 300, stationColour (2)));
    for (int i : { 0, 3, 5 })
        EXPECT_TRUE (testsupport::pixelIs (image, i * 352, 300, testsupport::over (testsupport::over (background, pal.surfaceHigh), pal.rule))) << i;

    // Columns stand on the raised face; the 13-unit gaps show what is behind the view.
    EXPECT_TRUE (testsupport::pixelIs (image, 352 + 200, 300, testsupport::over (background, pal.surfaceHigh)));
    // x 345 lies in the gap after column 0, where nothing is drawn over the background.
    EXPECT_TRUE (testsupport::pixelIs (image, 345, 300, background));
}

TEST_F (AllSixFixture, ABypassShowsInItsColumnAtTheNextRefresh)
{
    const auto& pal = palette();
    const auto face = testsupport::over (background, pal.surfaceHigh);
    const int x = 4 * 352;
    // Top band at y 0..6; the model field from 42 units in, at y 60..93.
    const juce::Point<int> band (x + 100, 3), field (x + 60, 64);

    // Station 4 starts running, so its top band and model field are drawn in its colour.
    auto image = testsupport::renderComponent (view, background);
    EXPECT_TRUE (testsupport::pixelIs (image, band.x, band.y, stationColour (4)));
    EXPECT_TRUE (testsupport::pixelIs (image, field.x, field.y, stationColour (4)));

    // The rocker stands right while the station runs; a click bypasses it as one gesture.
    testsupport::GestureCounter counter (*processor.apvts.getParameter ("lim_bypass"));
    auto* rocker = view.findChildWithID ("lim_bypass");
    ASSERT_NE (rocker, nullptr);
    // The click point is local to the rocker, so it lands inside the 40 x 21 switch whatever the
    // column offset.
    testsupport::MouseDriver (*rocker).click ({ 20.0f, 10.0f });
    EXPECT_EQ (get ("lim_bypass"), 1.0f);
    EXPECT_EQ (counter.ends, 1);

    // The rocker has already set the parameter; the column's drawn state (`shownOn`) changes only
    // when it is refreshed.
    view.refresh();
    EXPECT_FALSE (view.getColumn (4).shownOn);
    image = testsupport::renderComponent (view, background);
    // When bypassed, the band shows the rule colour over the face and the field shows the bare
    // face.
    EXPECT_TRUE (testsupport::pixelIs (image, band.x, band.y, testsupport::over (face, pal.rule)));
    EXPECT_TRUE (testsupport::pixelIs (image, field.x, field.y, face));
    // The other columns are untouched.
    EXPECT_TRUE (testsupport::pixelIs (image, 3 * 352 + 100, 3, stationColour (3)));

    // Setting the parameter directly, without the rocker, also shows after the next refresh.
    set ("lim_bypass", 0.0f);
    view.refresh();
    image = testsupport::renderComponent (view, background);
    EXPECT_TRUE (testsupport::pixelIs (image, band.x, band.y, stationColour (4)));
}

TEST_F (AllSixFixture, RefreshRepaintsOnlyAColumnWhoseDrawnStateChanged)
{
    // The view is made visible and refreshed once first, so counting starts from a settled state;
    // a second refresh with nothing changed must repaint nothing.
    view.setVisible (true);
    view.refresh();
    testsupport::RepaintCounter repaints (view);
    const auto band = [] (int column)
    { return juce::Point<int> (column * 352 + 100, 3); };

    view.refresh();
    EXPECT_EQ (repaints.count(), 0);

    struct Step
    {
        const char* id; // a parameter to set, or a crest give-back for station 3
        float value;
        int repaintedColumn; // -1: nothing repaints
    };
    // Station 3's crest is drawn in tenths, so 2.51 and 2.54 both show 25 and repaint once, and
    // 2.56 shows 26. The `sat_model` change repaints column 3 because that is the saturation
    // station.
    const Step steps[] = {
        { "lim_bypass", 1.0f, 4 }, // the on flag
        { "crest", 2.51f, 3 }, // 25 tenths
        { "crest", 2.54f, -1 }, // still 25
        { "crest", 2.56f, 3 }, // 26
        { "sat_model", 1.0f, 3 }, // the model index
        { "fast_mix", 50.0f, -1 }, // the fader repaints itself; the column stays
    };

    for (const auto& s : steps)
    {
        // The crest give-back is not a parameter; it is written straight into the processor's
        // per-station atomic.
        if (juce::String (s.id) == "crest")
            processor.stationCrestBackDb[3].store (s.value);
        else
            set (s.id, s.value);

        // Resetting after the value change means only repaints caused by this `refresh()` are
        // counted.
        repaints.reset();
        view.refresh();
        // A point in each column's top band tells which columns fell inside the repainted area;
        // exactly the expected one must.
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ (repaints.area().contains (band (column)), column == s.repaintedColumn) << s.id << " " << s.value << ", column " << column;
        // The repaint must also stay inside that column's bounds and not spill into a neighbour.
        if (s.repaintedColumn >= 0)
            EXPECT_TRUE (view.columnBounds (s.repaintedColumn).contains (repaints.area())) << s.id << " " << s.value;
    }
}

TEST_F (AllSixFixture, CrestGiveBackIsTakenInTenthsOfADecibel)
{
    struct Step
    {
        float crestDb;
        int shownTenths;
    };
    // Values are rounded to the nearest tenth: 2.56 * 10 = 25.6 shows 26, and 12.04 shows 120.
    const Step steps[] = { { 2.51f, 25 }, { 2.54f, 25 }, { 2.56f, 26 }, { 0.0f, 0 }, { 12.04f, 120 } };

    for (const auto& s : steps)
    {
        processor.stationCrestBackDb[1].store (s.crestDb);
        view.refresh();
        EXPECT_EQ (view.getColumn (1).shownCrestTenths, s.shownTenths) << s.crestDb;
    }
}

TEST_F (AllSixFixture, RefreshTintsEveryControlOfAColumnInItsStationColour)
{
    // Stations 0, 1, 2 and 5 start bypassed, 3 and 4 running: turn that round.
    for (int i = 0; i < 6; ++i)
        set (juce::String (ox::stationSpecs[i].idPrefix) + "_bypass", i == 3 || i == 4 ? 1.0f : 0.0f);
    view.refresh();

    for (int i = 0; i < 6; ++i)
    {
        const juce::String prefix = ox::stationSpecs[i].idPrefix;
        // Each column's output-gain cell serves as a sample control: its knob must carry the
        // station colour and be lit only while the station runs.
        auto* cell = dynamic_cast<KnobCell*> (view.findChildWithID (prefix + "_out_gain"));
        ASSERT_NE (cell, nullptr) << prefix;
        EXPECT_EQ (cell->getKnob().getAccent(), stationColour (i)) << prefix;
        EXPECT_EQ (cell->getKnob().isLit(), i != 3 && i != 4) << prefix;
    }
}

TEST_F (AllSixFixture, ARockerHoldingTheKeysShowsBracketsInItsStationColourAroundIt)
{
    const auto face = testsupport::over (background, palette().surfaceHigh);
    testsupport::OnScreen screen (view);
    // Keyboard focus needs a window on a screen, so the test skips where none can be shown.
    SKIP_IF_MISSING (! screen.shown(), "needs a screen");

    // The limiter runs and fast is bypassed at the start: the mark is the same either way.
    for (const int station : { 4, 0 })
    {
        auto& rocker = *view.getColumn (station).bypass;
        // Brackets are 2 thick and sit 2 units off the rocker, so the box grows by 4 on every
        // side.
        const auto box = rocker.getBounds().expanded (4); // 2-unit brackets 2 units off the body
        const auto without = testsupport::renderComponent (view, background);
        {
            // The counter is scoped to the focus grab, so it only sees repaints that grab caused.
            testsupport::RepaintCounter repaints (view);
            rocker.grabKeyboardFocus();
            ASSERT_TRUE (rocker.hasKeyboardFocus (false)) << station;
            EXPECT_TRUE (repaints.area().contains (box)) << station << ": the mark is drawn at once";
        }
        const auto with = testsupport::renderComponent (view, background);

        // Both legs of each corner's bracket, 8 units long, 2 thick.
        const int l = box.getX(), t = box.getY(), r = box.getRight() - 1, b = box.getBottom() - 1;
        // For each corner: the corner pixel, the far end of the horizontal leg (7 on, as the leg
        // is 8 long) one row in, and the far end of the vertical leg one column in.
        const juce::Point<int> marks[] = { { l, t }, { l + 7, t + 1 }, { l + 1, t + 7 }, { r, t }, { r - 7, t + 1 }, { r - 1, t + 7 }, { l, b }, { l + 7, b - 1 }, { l + 1, b - 7 }, { r, b }, { r - 7, b - 1 }, { r - 1, b - 7 } };
        for (const auto& p : marks)
        {
            EXPECT_TRUE (testsupport::pixelIs (without, p.x, p.y, face)) << station << " " << p.toString() << ": no mark without the keys";
            EXPECT_TRUE (testsupport::pixelIs (with, p.x, p.y, stationColour (station))) << station << " " << p.toString() << ": the mark";
        }
        // Just past a leg's end, inside a corner's bend, and the rocker's centre must all look the
        // same with or without focus.
        for (const auto& p : { juce::Point<int> (l + 8, t), juce::Point<int> (l + 2, t + 2), rocker.getBounds().getCentre() })
            EXPECT_EQ (with.getPixelAt (p.x, p.y), without.getPixelAt (p.x, p.y)) << station << " " << p.toString();

        {
            testsupport::RepaintCounter repaints (view);
            // Giving the keys to the window takes them from the rocker, and the bracket area must
            // repaint straight away.
            screen.getWindow().grabKeyboardFocus();
            ASSERT_FALSE (rocker.hasKeyboardFocus (false));
            EXPECT_TRUE (repaints.area().contains (box)) << station << ": the mark is cleared at once";
        }
        const auto after = testsupport::renderComponent (view, background);
        EXPECT_TRUE (testsupport::pixelIs (after, l, t, face)) << station << ": the mark goes with the keys";
    }
}

TEST_F (AllSixFixture, TheKeysReadOneColumnTopToBottomBeforeTheNext)
{
    // Column by column in station order; in each, the rocker at its head, the knobs row by row
    // as the station's cell table lists them, then the mix fader at its foot. The chips take no
    // keys.
    const juce::StringArray comp { "_bypass", "_thresh", "_ratio", "_attack", "_release", "_knee", "_blend", "_rmswin", "_out_gain", "_mix" };
    const juce::StringArray up { "_bypass", "_thresh", "_ratio", "_upmax", "_upfloor", "_attack", "_release", "_knee", "_blend", "_rmswin", "_out_gain", "_mix" };
    const juce::StringArray sat { "_bypass", "_drive", "_hard", "_asym", "_out_gain", "_mix" };
    const juce::StringArray lim { "_bypass", "_ceiling", "_look", "_nbox", "_out_gain", "_mix" };
    const juce::StringArray clip { "_bypass", "_drive", "_hard", "_asym", "_ceiling", "_out_gain", "_mix" };
    // Fast and slow share the compressor control list; every other station has its own.
    const std::pair<const char*, const juce::StringArray*> columns[] = { { "fast", &comp }, { "slow", &comp }, { "up", &up }, { "sat", &sat }, { "lim", &lim }, { "clip", &clip } };

    juce::StringArray expected;
    for (const auto& [prefix, suffixes] : columns)
        for (const auto& suffix : *suffixes)
            expected.add (prefix + suffix);

    juce::StringArray visited;
    // The traverser lists focusable components in key order. A component without an ID is named by
    // its parent's ID, so a control inside a cell counts as that cell's parameter.
    for (auto* c : juce::KeyboardFocusTraverser().getAllComponents (&view))
        visited.add (c->getComponentID().isNotEmpty() ? c->getComponentID() : c->getParentComponent()->getComponentID());

    // Comparing joined strings puts both full orders into a failure message, showing where they
    // part.
    EXPECT_EQ (visited.joinIntoString (" "), expected.joinIntoString (" "));
}
