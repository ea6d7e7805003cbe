/*
 * Tests CellStrip, a row of equal-width cells with one selected, and linkChoice, which ties a
 * strip to a choice parameter of the processor's parameter tree. The plain tests drive the strip
 * with synthetic mouse presses, read back cell bounds, the selection and the rendered pixels, and
 * record what onSelect reports. The fixture tests link a strip, then change the parameter either
 * by clicking or by calling setChoice. GestureCounter watches the parameter to check that each
 * edit made from the strip is wrapped in exactly one begin/end gesture.
 */
#include "editor/controls/CellStrip.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"

#include <gtest/gtest.h>

using namespace ox::bench;

namespace
{
// Builds one Item per text, setting only the Item's first field.
std::vector<CellStrip::Item> itemsOf (std::initializer_list<const char*> texts)
{
    std::vector<CellStrip::Item> items;
    for (auto* t : texts)
        items.push_back ({ t });
    return items;
}

// Members are destroyed in reverse order, so the strip goes before the processor that owns the
// parameter tree. A link held in a test body is a local, so it is released before both.
struct LinkedStripFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    juce::AudioProcessorValueTreeState& apvts = processor.apvts;
    CellStrip strip;

    // convertTo0to1 maps the choice index to the normalised value. setValueNotifyingHost makes
    // listeners such as a link hear the change, as an edit from the host would.
    void setChoice (const juce::String& id, int index)
    {
        auto* p = apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 ((float) index));
    }

    // The raw value of a choice parameter is its index held as a float, so rounding gives back the
    // int.
    int choice (const juce::String& id) { return juce::roundToInt (apvts.getRawParameterValue (id)->load()); }
};
} // namespace

TEST (CellStrip, CellsShareTheWidthExactlyWithWiderCellsFirst)
{
    struct Case
    {
        int width, count;
        std::vector<std::pair<int, int>> cells; // x, width
    };
    // The remainder of width divided by count goes one pixel at a time to the first cells. For
    // example, 10 over 4 is 2 remainder 2, so the first two cells are 3 wide. 2 over 3 leaves the
    // last cell 0 wide at x 2. With no items, cell 0 spans the whole strip.
    const Case cases[] = {
        { 100, 3, { { 0, 34 }, { 34, 33 }, { 67, 33 } } },
        { 10, 4, { { 0, 3 }, { 3, 3 }, { 6, 2 }, { 8, 2 } } },
        { 90, 3, { { 0, 30 }, { 30, 30 }, { 60, 30 } } },
        { 2, 3, { { 0, 1 }, { 1, 1 }, { 2, 0 } } },
        { 50, 0, { { 0, 50 } } },
    };
    for (const auto& c : cases)
    {
        CellStrip strip;
        // Every item is the same, so only the count affects the layout.
        strip.setItems (std::vector<CellStrip::Item> ((size_t) c.count, CellStrip::Item { "X" }));
        strip.setSize (c.width, 20);
        for (size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ (strip.cellBounds ((int) i), juce::Rectangle<int> (c.cells[i].first, 0, c.cells[i].second, 20))
                << c.count << " cells on " << c.width << ", cell " << i;
    }
}

TEST (CellStrip, ClicksSelectTheCellUnderThePointerAndReportIt)
{
    CellStrip strip;
    strip.setItems (itemsOf ({ "FOCUS", "ALL SIX", "EMPHASIS" }));
    strip.setSize (100, 20);
    std::vector<int> reported;
    strip.onSelect = [&] (int i)
    { reported.push_back (i); };

    testsupport::MouseDriver mouse (strip);
    // Cells on width 100 are 0 to 33, 34 to 66 and 67 to 99. The presses hit the first pixel of
    // cell 1, the last pixel of cell 0 and both ends of cell 2.
    const std::pair<float, int> clicks[] = { { 34.0f, 1 }, { 33.0f, 0 }, { 99.0f, 2 }, { 67.0f, 2 } };
    for (const auto& [x, cell] : clicks)
    {
        mouse.down ({ x, 10 });
        EXPECT_EQ (strip.getSelected(), cell) << "x " << x;
    }
    // The already selected cell is reported again.
    EXPECT_EQ (reported, (std::vector<int> { 1, 0, 2, 2 }));

    // Outside the strip nothing is hit.
    mouse.down ({ 100.0f, 10 });
    // y 20 equals the strip's height, so it falls just below the last row, as x 100 falls just
    // past the last column.
    mouse.down ({ 50.0f, 20 });
    EXPECT_EQ (reported.size(), 4u);
}

TEST (CellStrip, SelectionStaysWithinTheItems)
{
    CellStrip strip;
    strip.setSize (90, 20);
    bool called = false;
    strip.onSelect = [&] (int)
    { called = true; };

    // With no items, the selection reads 0.
    strip.setItems ({});
    EXPECT_EQ (strip.getSelected(), 0);
    testsupport::MouseDriver (strip).down ({ 10, 10 });
    EXPECT_FALSE (called) << "an empty strip ignores clicks";

    strip.setItems (itemsOf ({ "A", "B", "C" }));
    // A negative index gives -1, meaning no selection. Reloading the items then selects the first
    // cell.
    strip.setSelected (-5);
    EXPECT_EQ (strip.getSelected(), -1);
    strip.setItems (itemsOf ({ "A", "B", "C" }));
    EXPECT_EQ (strip.getSelected(), 0) << "items after no selection select the first";

    // An index past the end clamps to the last item, and shrinking the items clamps the selection
    // again.
    strip.setSelected (9);
    EXPECT_EQ (strip.getSelected(), 2);
    strip.setItems (itemsOf ({ "A", "B" }));
    EXPECT_EQ (strip.getSelected(), 1);
    EXPECT_FALSE (called) << "setting items or selection never reports";
}

TEST (CellStrip, SelectedCellIsFilledAndTheOthersShowThePanel)
{
    const auto& pal = palette();
    CellStrip strip;
    strip.setItems (itemsOf ({ "A", "B", "C" }));
    strip.setSize (90, 20);
    strip.setSelected (1);

    // The strip is drawn over surfaceHigh, so unselected cells show that backdrop. x 33 lies in
    // selected cell 1 (30 to 59). x 60 is the boundary where the separator is blended over the
    // backdrop.
    auto image = testsupport::renderComponent (strip, pal.surfaceHigh);
    EXPECT_TRUE (testsupport::pixelIs (image, 33, 3, pal.ink));
    EXPECT_TRUE (testsupport::pixelIs (image, 5, 3, pal.surfaceHigh));
    EXPECT_TRUE (testsupport::pixelIs (image, 65, 3, pal.surfaceHigh));
    EXPECT_TRUE (testsupport::pixelIs (image, 60, 10, testsupport::over (pal.surfaceHigh, pal.rule))) << "separator";

    // On dark, the selected fill switches to paper and the backdrop to well.
    strip.setOnDark (true);
    image = testsupport::renderComponent (strip, pal.well);
    EXPECT_TRUE (testsupport::pixelIs (image, 33, 3, pal.paper));
    EXPECT_TRUE (testsupport::pixelIs (image, 5, 3, pal.well));
}

TEST_F (LinkedStripFixture, ShowsTheChoiceAtOnceAndSetsItAsOneGesture)
{
    strip.setItems (itemsOf ({ "1x", "2x", "4x", "8x", "16x" }));
    strip.setSize (100, 20);
    // The parameter is set before linking, so the test checks that the link shows the current
    // value right away.
    setChoice ("os_factor", 2);
    auto link = linkChoice (apvts, "os_factor", strip);

    ASSERT_NE (link, nullptr);
    EXPECT_EQ (strip.getComponentID(), "os_factor");
    EXPECT_EQ (strip.getSelected(), 2);

    testsupport::GestureCounter counter (*apvts.getParameter ("os_factor"));
    testsupport::MouseDriver mouse (strip);
    // x 90 lies in cell 4 (80 to 99) of five 20-pixel cells.
    mouse.down ({ 90, 10 });
    EXPECT_EQ (choice ("os_factor"), 4);
    EXPECT_EQ (strip.getSelected(), 4);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
    EXPECT_EQ (counter.misnested, 0);

    // The chosen cell again: reported to the strip's handler, nothing sent to the host.
    mouse.down ({ 85, 10 });
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (strip.getSelected(), 4);
}

TEST_F (LinkedStripFixture, FollowsChangesMadeElsewhereWithoutSendingAny)
{
    strip.setItems (itemsOf ({ "OFF", "STATIC", "LIVE" }));
    auto link = linkChoice (apvts, "autogain_mode", strip);

    int reported = 0;
    testsupport::GestureCounter counter (*apvts.getParameter ("autogain_mode"));
    // The handler installed by the link is wrapped so the test can count reports and still pass
    // them through.
    auto linkedHandler = strip.onSelect;
    strip.onSelect = [&] (int i)
    { ++reported; linkedHandler (i); };

    setChoice ("autogain_mode", 2);
    EXPECT_EQ (strip.getSelected(), 2);
    setChoice ("autogain_mode", 0);
    EXPECT_EQ (strip.getSelected(), 0);
    EXPECT_EQ (reported, 0);
    EXPECT_EQ (counter.begins, 0);
}

// Clicking cells 4 and 3 is expected to give index 2, so the test treats 2 as the parameter's last
// choice.
TEST_F (LinkedStripFixture, CellsBeyondTheLastChoiceLandOnTheLastChoice)
{
    strip.setItems (itemsOf ({ "A", "B", "C", "D", "E" }));
    strip.setSize (100, 20);
    setChoice ("latency_class", 1);
    auto link = linkChoice (apvts, "latency_class", strip);
    testsupport::GestureCounter counter (*apvts.getParameter ("latency_class"));
    testsupport::MouseDriver mouse (strip);

    mouse.down ({ 90, 10 });
    EXPECT_EQ (choice ("latency_class"), 2);
    EXPECT_EQ (strip.getSelected(), 2);
    EXPECT_EQ (counter.begins, 1);

    // Already on the last choice: nothing changes, and the strip still shows that choice.
    mouse.down ({ 70, 10 });
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (strip.getSelected(), 2);
}

TEST_F (LinkedStripFixture, UnknownIdLeavesTheStripUntouched)
{
    strip.setItems (itemsOf ({ "A", "B" }));
    EXPECT_EQ (linkChoice (apvts, "no_such_choice", strip), nullptr);
    EXPECT_TRUE (strip.getComponentID().isEmpty());
    EXPECT_EQ (strip.onSelect, nullptr);
}

TEST_F (LinkedStripFixture, EitherHalfOfTheLinkMayGoFirst)
{
    strip.setItems (itemsOf ({ "A", "B", "C" }));
    strip.setSize (90, 20);
    auto link = linkChoice (apvts, "sat_emph_route", strip);
    // Dropping the link first clears the strip's handler, while clicks still select locally.
    link.reset();
    EXPECT_EQ (strip.onSelect, nullptr);
    testsupport::MouseDriver (strip).down ({ 5, 5 });
    EXPECT_EQ (strip.getSelected(), 0);

    {
        // This strip is destroyed while the link is still alive, so the later parameter change
        // must not touch it.
        CellStrip shortLived;
        shortLived.setItems (itemsOf ({ "A", "B", "C" }));
        link = linkChoice (apvts, "sat_emph_route", shortLived);
    }
    setChoice ("sat_emph_route", 1); // reaches the link, not the strip that is gone
    link.reset();
    EXPECT_EQ (choice ("sat_emph_route"), 1);
}
