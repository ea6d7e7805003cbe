/*
 * Checks BenchLayout's pure arithmetic: forView turns a view, a bench size and the panels'
 * preferred extents into one rectangle per panel, with the view-specific panels as optionals, and
 * designWidth and designHeight give the size each view asks for. Every test feeds fixed extents
 * and compares exact rectangles, so any change to a margin or gap shows here.
 */
#include "editor/BenchLayout.h"

#include <gtest/gtest.h>

namespace
{
using ox::bench::BenchLayout;
using ox::bench::PanelExtents;
using ox::bench::View;
using R = juce::Rectangle<int>;

// The panels' preferred sizes with the bench's fonts and station tables, footer closed.
const PanelExtents closed { 389, 2147, 474, 133, 30 };

TEST (BenchLayout, FocusView)
{
    // A 24-unit margin each side turns 1180 into 1132; the plate starts 5 below the strip's bottom
    // (525 + 159 = 684) and the footer ends at 1131, 24 above 1155.
    const auto l = BenchLayout::forView (View::focus, 1180, 1155, closed);
    EXPECT_EQ (l.header, R (24, 22, 1132, 62));
    EXPECT_EQ (l.presetBar, R (24, 91, 1132, 68));
    EXPECT_EQ (l.analyserWell, R (24, 177, 1132, 330));
    ASSERT_TRUE (l.strip.has_value());
    EXPECT_EQ (*l.strip, R (24, 525, 1132, 159));
    ASSERT_TRUE (l.plate.has_value());
    EXPECT_EQ (*l.plate, R (24, 689, 1132, 398));
    EXPECT_EQ (l.footer, R (24, 1101, 1132, 30));
    EXPECT_FALSE (l.allSix.has_value());
    EXPECT_FALSE (l.emphasisRow.has_value());
    EXPECT_EQ (l.overlay, R (0, 0, 1180, 1155));
}

TEST (BenchLayout, AllSixView)
{
    // The header, bar and well rows match the focus view, stretched to 2147 − 48 = 2099; the
    // all-six panel takes the 474 of its extent.
    const auto l = BenchLayout::forView (View::allSix, 2147, 1067, closed);
    EXPECT_EQ (l.header, R (24, 22, 2099, 62));
    EXPECT_EQ (l.presetBar, R (24, 91, 2099, 68));
    EXPECT_EQ (l.analyserWell, R (24, 177, 2099, 330));
    ASSERT_TRUE (l.allSix.has_value());
    EXPECT_EQ (*l.allSix, R (24, 525, 2099, 474));
    EXPECT_EQ (l.footer, R (24, 1013, 2099, 30));
    EXPECT_FALSE (l.strip.has_value());
    EXPECT_FALSE (l.plate.has_value());
    EXPECT_FALSE (l.emphasisRow.has_value());
    EXPECT_EQ (l.overlay, R (0, 0, 2147, 1067));
}

TEST (BenchLayout, EmphasisView)
{
    // The well grows from 330 to 520, pushing the strip to 715 and the row to 892; the footer ends
    // at 1069, 24 above 1093.
    const auto l = BenchLayout::forView (View::emphasis, 1180, 1093, closed);
    EXPECT_EQ (l.analyserWell, R (24, 177, 1132, 520));
    ASSERT_TRUE (l.strip.has_value());
    EXPECT_EQ (*l.strip, R (24, 715, 1132, 159));
    ASSERT_TRUE (l.emphasisRow.has_value());
    EXPECT_EQ (*l.emphasisRow, R (24, 892, 1132, 133));
    EXPECT_EQ (l.footer, R (24, 1039, 1132, 30));
    EXPECT_FALSE (l.plate.has_value());
    EXPECT_FALSE (l.allSix.has_value());
}

TEST (BenchLayout, DesignSizeLeavesTwentyFourUnitsUnderTheFooter)
{
    struct Case
    {
        View view;
        PanelExtents extents;
        int width, height;
    };

    const PanelExtents open { 389, 2147, 474, 133, 171 };
    const Case cases[] = {
        { View::focus, closed, 1180, 389 + 173 + 563 + 30 },
        { View::allSix, closed, 2147, 474 + 563 + 30 },
        { View::emphasis, closed, 1180, 133 + 930 + 30 },
        { View::focus, open, 1180, 389 + 173 + 563 + 171 },
        { View::allSix, open, 2147, 474 + 563 + 171 },
        { View::emphasis, open, 1180, 133 + 930 + 171 },
        // The all-six view's width is whatever it asks for.
        { View::allSix, { 389, 1673, 474, 133, 30 }, 1673, 474 + 563 + 30 },
    };

    for (const auto& c : cases)
    {
        // Open and closed extents differ only in the last field, 30 against 171, and each expected
        // height moves by exactly those 141 units.
        const int w = BenchLayout::designWidth (c.view, c.extents);
        const int h = BenchLayout::designHeight (c.view, c.extents);
        EXPECT_EQ (w, c.width) << (int) c.view;
        EXPECT_EQ (h, c.height) << (int) c.view;
        EXPECT_EQ (BenchLayout::forView (c.view, w, h, c.extents).footer.getBottom(), h - 24) << (int) c.view;
    }
}

TEST (BenchLayout, AnOpenFooterGrowsDownwardsOnly)
{
    const PanelExtents open { 389, 2147, 474, 133, 171 };
    const auto a = BenchLayout::forView (View::focus, 1180, 1155, closed);
    // The open footer keeps its top at 1101 while the height grows by 141 to 1296, so nothing
    // above it moves.
    const auto b = BenchLayout::forView (View::focus, 1180, 1296, open);
    EXPECT_EQ (a.plate, b.plate);
    EXPECT_EQ (b.footer, R (24, 1101, 1132, 171));
}

} // namespace
