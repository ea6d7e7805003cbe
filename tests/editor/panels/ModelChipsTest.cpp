/*
 * Tests ModelChips, the chips that show one station's models and light the one its "_model"
 * parameter names. The fixture builds the chips on a processor and counts onModelChanged calls;
 * show picks a station, then sizes the chips 236 wide at the height heightFor gives for that
 * width. The tests cover the flow layout chipBounds gives, how parameter reports, clicks and
 * station changes move the lit chip and when the owner is told, the gestures a click sends, and
 * what the chips draw.
 */
#include "editor/panels/ModelChips.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include "support/ComponentImage.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"
#include "support/TextImage.h"

#include <gtest/gtest.h>

using namespace ox::bench;

namespace
{
struct ChipsFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    ModelChips chips { processor };
    int changes = 0;

    void SetUp() override
    {
        // Each call adds one; tests that count from a later point set changes back to 0 first.
        chips.onModelChanged = [this]
        { ++changes; };
    }

    void setModel (const juce::String& prefix, int index)
    {
        auto* p = processor.apvts.getParameter (prefix + "_model");
        // The parameter takes a normalised value, so the model index goes through convertTo0to1
        // first, and the change reaches listeners as a host change would.
        p->setValueNotifyingHost (p->convertTo0to1 ((float) index));
    }

    void show (int station)
    {
        chips.setStation (station);
        // The height follows from the width, since narrower chips wrap into more rows.
        chips.setSize (236, chips.heightFor (236));
    }
};
} // namespace

TEST_F (ChipsFixture, ChipsFlowInRowsOf33UnitsAtTheLeftColumnsWidth)
{
    struct Case
    {
        int station, models, rows;
    };
    // Compressor names fit two rows of 236, the nine saturation models three.
    const Case cases[] = { { 0, 5, 2 }, { 1, 5, 2 }, { 3, 9, 3 } };

    for (const auto& c : cases)
    {
        chips.setStation (c.station);
        const auto last = chips.chipBounds (c.models - 1, 236);
        // Rows stand 33 apart, a chip's 28 plus a gap of 5, and the height is the last row's top
        // plus 28: three rows give 66 + 28 = 94.
        EXPECT_EQ (last.getY(), 33 * (c.rows - 1)) << c.station;
        EXPECT_EQ (chips.heightFor (236), 33 * (c.rows - 1) + 28) << c.station;
        // An index one past the last model gets an empty rectangle.
        EXPECT_TRUE (chips.chipBounds (c.models, 236).isEmpty()) << c.station;

        for (int i = 0; i < c.models; ++i)
        {
            const auto r = chips.chipBounds (i, 236);
            EXPECT_EQ (r.getHeight(), 28);
            EXPECT_LE (r.getRight(), 236) << c.station << " chip " << i;
            // Within a row each chip starts 5 after the one before ends.
            if (i > 0 && r.getY() == chips.chipBounds (i - 1, 236).getY())
                EXPECT_EQ (r.getX(), chips.chipBounds (i - 1, 236).getRight() + 5);
        }
    }

    // The first chip of a row never wraps, however narrow the row.
    chips.setStation (3);
    // At a width of 10 no chip fits, yet the first stays at the origin and the second wraps to 33.
    EXPECT_EQ (chips.chipBounds (0, 10).getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (chips.chipBounds (1, 10).getPosition(), juce::Point<int> (0, 33));
}

TEST_F (ChipsFixture, TheLitChipFollowsTheModelParameterAndItsClicks)
{
    show (0);
    setModel ("fast", 4);
    EXPECT_EQ (chips.getSelected(), 4); // VARI-MU
    EXPECT_EQ (changes, 1);

    testsupport::GestureCounter gestures (*processor.apvts.getParameter ("fast_model"));
    testsupport::MouseDriver mouse (chips);

    // The lit chip: no gesture, nothing changes.
    mouse.click (chips.chipBounds (4, 236).getCentre().toFloat());
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (gestures.changes, 0);

    // Another chip: one complete gesture, and the chip lights once the parameter reports it.
    mouse.click (chips.chipBounds (2, 236).getCentre().toFloat());
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    // The value is set only between the gesture's begin and end.
    EXPECT_EQ (gestures.changesOutsideGesture, 0);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("fast_model")->load(), 2.0f);
    // The lit chip moves once the parameter reports the new value, and that report also reaches
    // onModelChanged.
    EXPECT_EQ (chips.getSelected(), 2);
    EXPECT_EQ (changes, 2);

    // The edges: left and top inside, right and bottom outside.
    const auto smooth = chips.chipBounds (1, 236);
    // Chip bounds are half-open: a click on the right edge's x or the bottom edge's y falls
    // outside chip 1 and leaves the model at 2, while its top-left corner picks it.
    mouse.click ({ (float) smooth.getRight(), (float) smooth.getY() + 3.0f });
    mouse.click ({ (float) smooth.getX() + 3.0f, (float) smooth.getBottom() });
    EXPECT_EQ (processor.apvts.getRawParameterValue ("fast_model")->load(), 2.0f);
    mouse.click ({ (float) smooth.getX(), (float) smooth.getY() });
    EXPECT_EQ (processor.apvts.getRawParameterValue ("fast_model")->load(), 1.0f);
}

TEST_F (ChipsFixture, ReportedValuesRoundAndClampToTheStationsModels)
{
    show (4); // the limiter's four models
    // Values round to the nearest model and clamp to the limiter's 0..3: 1.5 gives 2, 1.49 gives
    // 1, -0.7 gives 0 and 99 gives 3.
    const std::pair<float, int> cases[] = { { 4.6f, 3 }, { -0.7f, 0 }, { 1.5f, 2 }, { 1.49f, 1 }, { 99.0f, 3 } };
    for (const auto& [value, index] : cases)
    {
        // The value goes straight into the chips, as a parameter report would deliver it.
        chips.modelValueChanged (value);
        EXPECT_EQ (chips.getSelected(), index) << value;
    }
}

TEST_F (ChipsFixture, AnotherStationKeepsTheSelectionWithinItsModels)
{
    setModel ("sat", 8);
    show (3);
    // The saturation station's nine models make index 8 valid.
    EXPECT_EQ (chips.getSelected(), 8);
    changes = 0;

    // The limiter has four models; its own "_model" says 2.
    setModel ("lim", 2);
    show (4);
    // Moving to the limiter takes its own "_model" value, 2, and tells the owner once.
    EXPECT_EQ (chips.getSelected(), 2);
    EXPECT_EQ (changes, 1);
    // The component ID names the parameter of the station shown.
    EXPECT_EQ (chips.getComponentID(), "lim_model");

    // Moving to a station whose model index equals the lit one reports no change.
    setModel ("clip", 2);
    // The clip station's model is also 2, so the lit index stays and the owner hears nothing.
    show (5);
    EXPECT_EQ (chips.getSelected(), 2);
    EXPECT_EQ (changes, 1);
}

TEST_F (ChipsFixture, TheLitChipIsFilledInTheStationColourTheOthersOnlyOutlined)
{
    setModel ("sat", 1);
    show (3);
    const auto& pal = palette();
    const auto image = testsupport::renderComponent (chips, pal.surfaceHigh);

    const auto lit = chips.chipBounds (1, 236);
    // The lit chip is filled in the station colour both inside and on its edge.
    EXPECT_TRUE (testsupport::pixelIs (image, lit.getX() + 2, lit.getY() + 2, stationColour (3)));
    EXPECT_TRUE (testsupport::pixelIs (image, lit.getX(), lit.getY() + 14, stationColour (3)));

    const auto other = chips.chipBounds (0, 236);
    EXPECT_TRUE (testsupport::pixelIs (image, other.getX() + 2, other.getY() + 2, pal.surfaceHigh));
    // Another chip shows the background inside and the rule colour blended over it on its edge.
    EXPECT_TRUE (testsupport::pixelIs (image, other.getX(), other.getY() + 14, testsupport::over (pal.surfaceHigh, pal.rule)));
}

TEST_F (ChipsFixture, ChipsReadTheirModelsNamesInCapitals)
{
    setModel ("fast", 4);
    show (0);
    const auto& pal = palette();
    const auto image = testsupport::renderComponent (chips, pal.surfaceHigh);
    const auto font = monoFont (9.0f, 0.08f, true);
    const auto C = stationColour (0);

    struct Case
    {
        int index;
        const char* text;
        bool lit;
    };
    const Case cases[] = { { 0, "CLEAN VCA", false }, { 1, "SMOOTH BUS", false }, { 4, "VARI-MU", true } };
    for (const auto& c : cases)
    {
        const auto chip = chips.chipBounds (c.index, 236);
        // Lit text is drawn in inkFor (C).ink on the station colour, the rest in ink on the
        // background, compared inside the chip shrunk by 1 so its outline is left out.
        EXPECT_TRUE (testsupport::textIs (image, c.text, chip, c.lit ? inkFor (C).ink : pal.ink, font, juce::Justification::centred, c.lit ? C : pal.surfaceHigh, chip.reduced (1))) << c.text;
    }
}

TEST_F (ChipsFixture, ABeyondRangeSelectionMovingToAnotherStationsModelIsReported)
{
    // Sat's ninth model lit; the limiter's "_model" says 3, its last: the lit chip moves, and
    // the owner hears of it to lay itself out again.
    setModel ("sat", 8);
    show (3);
    setModel ("lim", 3);
    changes = 0;

    // Index 8 is beyond the limiter's four models, so the lit chip moves to the limiter's 3 and
    // the owner is told once.
    show (4);
    EXPECT_EQ (chips.getSelected(), 3);
    EXPECT_EQ (changes, 1);
}
