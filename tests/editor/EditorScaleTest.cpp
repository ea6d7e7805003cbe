/*
 * Tests the editor-scale helpers. fitScale turns a display's user area and a design size into a
 * scale that fits the screen. chooseEditorScale clamps a stored value between the minimum of 0.55
 * and that fit, and falls back to the fit when the stored value is unusable. scaleForEditorSize
 * turns an editor size back into a scale. roomToGrow measures how far a window may grow toward the
 * edges its resize moves.
 */
#include "editor/EditorScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using ox::bench::chooseEditorScale;
using ox::bench::fitScale;
using ox::bench::roomToGrow;
using ox::bench::scaleForEditorSize;

// Each axis gives its own scale and the smaller one wins. For 1920 x 1040 and 1180 x 1155, the
// height gives 0.94 * 1040 / 1155 ≈ 0.846 and the width gives 0.97 * 1920 / 1180 ≈ 1.578. For 1280
// x 1440 and 2147 x 1067, the width's 0.578 is below the height's 1.27.
TEST (EditorScale, FitsNinetyFourPercentOfTheHeightOrNinetySevenOfTheWidth)
{
    // A tall design on a wide screen is bound by the height ...
    EXPECT_DOUBLE_EQ (fitScale (juce::Rectangle<int> (0, 0, 1920, 1040), 1180, 1155), 0.94 * 1040.0 / 1155.0);
    // ... a wide one on a narrow screen by the width.
    EXPECT_DOUBLE_EQ (fitScale (juce::Rectangle<int> (0, 0, 1280, 1440), 2147, 1067), 0.97 * 1280.0 / 2147.0);
    // Only the size of the user area counts, not where it lies.
    EXPECT_DOUBLE_EQ (fitScale (juce::Rectangle<int> (1920, 40, 1920, 1040), 1180, 1155), 0.94 * 1040.0 / 1155.0);
}

TEST (EditorScale, WithoutADisplayTheFitIsLarge)
{
    // With no display the fit is a fixed 2.4, so any stored scale up to 2.4 survives the cap.
    EXPECT_DOUBLE_EQ (fitScale (std::nullopt, 1180, 1155), 2.4);
}

TEST (EditorScale, StoredScaleIsClampedBetweenTheMinimumAndTheFit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        juce::var stored;
        double fit;
        double expected;
    };

    // A stored value at or below 0.01, or one that is not a finite number, falls back to the fit.
    // Text is parsed first. The 0.55 minimum wins even when the fit is smaller, and a NaN fit
    // leaves the stored value uncapped.
    const Case cases[] = {
        { "too small opens at the minimum", 0.3, 1.0, 0.55 },
        { "tiny means fit", 0.005, 0.9, 0.9 },
        { "exactly 0.01 means fit", 0.01, 0.9, 0.9 },
        { "above the fit is capped by it", 1.8, 1.2, 1.2 },
        { "between minimum and fit is kept", 0.8, 0.88, 0.8 },
        { "the fit may exceed 1", 1.1, 1.2, 1.1 },
        { "absent means fit", juce::var(), 0.88, 0.88 },
        { "absent without a display", juce::var(), 2.4, 2.4 },
        { "the minimum wins over a small fit", 0.9, 0.4, 0.55 },
        { "fit below the minimum", juce::var(), 0.4, 0.55 },
        { "zero means fit", 0.0, 0.88, 0.88 },
        { "negative means fit", -2.0, 0.88, 0.88 },
        { "NaN means fit", nan, 0.88, 0.88 },
        { "infinity means fit", inf, 0.88, 0.88 },
        { "minus infinity means fit", -inf, 0.88, 0.88 },
        { "an int is a number", 1, 1.2, 1.0 },
        { "text from a restored state is read as a number", "0.8", 0.88, 0.8 },
        { "text that is no number means fit", "large", 0.88, 0.88 },
        { "text holding NaN means fit", "nan", 0.88, 0.88 },
        { "text with a ten-digit exponent means fit", "1.01999E9980926514", 0.88, 0.88 },
        { "text with a ten-digit negative exponent means fit", "8.5e-9980926514", 0.88, 0.88 },
        { "a fit that is no number caps like no display", 1.8, std::numeric_limits<double>::quiet_NaN(), 1.8 },
    };

    // The streamed description names the failing case, since all cases share one loop.
    for (const auto& c : cases)
        EXPECT_NEAR (chooseEditorScale (c.stored, c.fit), c.expected, 1e-12) << c.what;
}

TEST (EditorScale, NeverChoosesAScaleThatIsNotAPositiveNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each stored value is paired with each fit, including huge, infinite and NaN ones. The result
    // must stay finite and at least 0.55 even when both inputs are unusable.
    const juce::var stored[] = { juce::var(), 0.0, -1.0, nan, inf, -inf, 1e308, "x", 0.7 };
    const double fits[] = { 0.0, -1.0, nan, inf, 0.3, 1.5 };

    for (const auto& s : stored)
        for (double fit : fits)
        {
            const double chosen = chooseEditorScale (s, fit);
            EXPECT_TRUE (std::isfinite (chosen)) << s.toString() << " fit " << fit;
            EXPECT_GE (chosen, 0.55) << s.toString() << " fit " << fit;
        }
}

TEST (EditorScale, EditorSizeGivesTheSmallerRatio)
{
    // 944 / 1180 and 924 / 1155 are both 0.8. In the next two lines one axis is smaller, so its
    // ratio is the answer, for example 590 / 1180 = 0.5 against 1.0.
    EXPECT_FLOAT_EQ (*scaleForEditorSize (944, 924, 1180, 1155), 0.8f);
    EXPECT_FLOAT_EQ (*scaleForEditorSize (1180, 500, 1180, 1155), 500.0f / 1155.0f);
    EXPECT_FLOAT_EQ (*scaleForEditorSize (590, 1155, 1180, 1155), 0.5f);
}

TEST (EditorScale, AnEmptyEditorGivesNoScale)
{
    // A zero or negative dimension, in the editor or in the design, yields no scale rather than
    // zero or infinity.
    EXPECT_FALSE (scaleForEditorSize (0, 0, 1180, 1155).has_value());
    EXPECT_FALSE (scaleForEditorSize (500, 0, 1180, 1155).has_value());
    EXPECT_FALSE (scaleForEditorSize (-5, 400, 1180, 1155).has_value());
    EXPECT_FALSE (scaleForEditorSize (500, 400, 0, 1155).has_value());
}

TEST (EditorScale, AWindowGrowsAsFarAsTheEdgesItsResizeMoves)
{
    // A window at (100, 50), 800 x 600, on a work area of 1920 x 1040 below a 40-pixel bar:
    // 100 pixels to the left edge, 1020 to the right, 10 up, 430 down.
    const juce::Rectangle<int> work (0, 40, 1920, 1040), window (100, 50, 800, 600);
    // Each flag says whether the resize moves that edge. An axis with neither edge flagged grows
    // right or down.
    struct Case
    {
        const char* resize;
        bool top, left, bottom, right;
        juce::Point<int> room;
    };
    const Case cases[] = {
        { "the bottom-right corner", false, false, true, true, { 1020, 430 } },
        { "the top-left corner", true, true, false, false, { 100, 10 } },
        { "the bottom edge (the width follows to the right)", false, false, true, false, { 1020, 430 } },
        { "the left edge (the height follows downwards)", false, true, false, false, { 100, 430 } },
        { "both edges of each pair", true, true, true, true, { 1120, 440 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (roomToGrow (window, work, c.top, c.left, c.bottom, c.right), c.room) << c.resize;

    // Past an edge there is no room that way, and never less than none.
    EXPECT_EQ (roomToGrow ({ 1500, 700, 800, 600 }, work, false, false, true, true), juce::Point<int> (0, 0));
    // Left of the work area by 30 and above it by 20 (20 < 40), the window's room clamps to zero
    // rather than going negative.
    EXPECT_EQ (roomToGrow ({ -30, 20, 800, 600 }, work, true, true, false, false), juce::Point<int> (0, 0));
}

} // namespace
