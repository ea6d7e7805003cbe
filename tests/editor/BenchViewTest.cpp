#include "editor/BenchView.h"
#include "editor/style/BenchPalette.h"

#include <gtest/gtest.h>

namespace
{
using ox::bench::BenchView;
using ox::bench::View;

struct BenchViewFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    BenchView bench { processor };
    int sizeChanges = 0;

    void SetUp() override
    {
        bench.onPreferredSizeChanged = [this]
        { ++sizeChanges; };
        bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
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

    for (const auto& c : cases)
    {
        bench.setView (c.view);
        EXPECT_EQ (bench.getPreferredWidth(), c.width) << (int) c.view;
        EXPECT_EQ (bench.getPreferredHeight(), c.height) << (int) c.view;
    }
}

TEST_F (BenchViewFixture, ChoosingTheCurrentViewChangesNothing)
{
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

    bench.setView (View::allSix);
    bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
    l = bench.currentLayout();
    ASSERT_TRUE (l.allSix.has_value());
    EXPECT_EQ (*l.allSix, juce::Rectangle<int> (24, 525, 2099, 474));
    EXPECT_EQ (l.overlay, juce::Rectangle<int> (0, 0, 2147, 1067));
}

TEST_F (BenchViewFixture, FocusMovesAndStaysInsideTheRack)
{
    const std::pair<int, int> cases[] = { { 0, 0 }, { 5, 5 }, { 3, 3 }, { 3, 3 }, { -1, 0 }, { 6, 5 } };
    for (const auto& [asked, focused] : cases)
    {
        bench.setFocusStation (asked);
        EXPECT_EQ (bench.getFocusStation(), focused) << asked;
    }
    EXPECT_EQ (sizeChanges, 0);
}

TEST_F (BenchViewFixture, PaintsItsSurfaceWithADarkenedOutline)
{
    const auto image = bench.createComponentSnapshot (bench.getLocalBounds(), true, 1.0f);
    const auto surface = ox::bench::palette().surface;

    // Empty panel places show the bench's own surface.
    for (auto p : { juce::Point<int> (600, 300), juce::Point<int> (600, 800), juce::Point<int> (12, 12) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), surface) << p.toString();

    // The outline is black at 45 % over the surface.
    const auto edge = surface.overlaidWith (juce::Colours::black.withAlpha (0.45f));
    for (auto p : { juce::Point<int> (0, 500), juce::Point<int> (1179, 500), juce::Point<int> (600, 0), juce::Point<int> (600, 1154) })
    {
        const auto c = image.getPixelAt (p.x, p.y);
        EXPECT_NEAR (c.getRed(), edge.getRed(), 1) << p.toString();
        EXPECT_NEAR (c.getGreen(), edge.getGreen(), 1) << p.toString();
        EXPECT_NEAR (c.getBlue(), edge.getBlue(), 1) << p.toString();
    }
}

} // namespace
