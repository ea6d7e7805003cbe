/*
 * Tests LineStroke::build, which turns arrays of x and y points into an outline to fill, against
 * JUCE's PathStrokeType on the same polyline. Drawn white on black, the outline must match the
 * stroke with curved joints to within 6 levels of red and must differ from the bevelled one by
 * more than 40, at several thicknesses and scales. arcStep, the angular step for round arcs, must
 * keep each chord within a hundredth of a pixel of its arc but never go below the 0.1 radian step.
 * Fewer than two points must leave the outline empty.
 */
#include "editor/panels/LineStroke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using ox::bench::LineStroke;

namespace
{
struct Case
{
    float thickness;
    float scale;
};

/** A jagged line across 300 units, a point every 2.2, with a run of repeated points and a
    straight stretch in it. */
void jaggedLine (std::vector<float>& x, std::vector<float>& y)
{
    // A fixed seed, so every case strokes the same points.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> jump (-9.0f, 9.0f);
    float level = 40.0f;
    for (int k = 0; k < 136; ++k)
    {
        x.push_back (10.0f + 2.2f * (float) k);
        // Each point moves up to 9 units, held within 8..72 so the stroke stays inside the image's
        // 80 units.
        level = std::clamp (level + jump (random), 8.0f, 72.0f);
        // Points 60..69 all sit at 40, so their joints are straight.
        y.push_back (k >= 60 && k < 70 ? 40.0f : level);
    }
    // Inserting the point at index 100 three times leaves four equal points in a row, zero-length
    // segments the stroke has to pass over; the line ends with 139 points.
    for (int k = 0; k < 3; ++k)
        x.insert (x.begin() + 100, x[100]), y.insert (y.begin() + 100, y[100]);
}

juce::Image draw (const juce::Path& outline, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (320 * scale), juce::roundToInt (80 * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.fillPath (outline);
    return image;
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            largest = std::max (largest, std::abs (a.getPixelAt (x, y).getRed() - b.getPixelAt (x, y).getRed()));
    return largest;
}
} // namespace

class LineStrokeCases : public ::testing::TestWithParam<Case>
{
};

TEST_P (LineStrokeCases, LooksAsTheRenderersCurvedStrokeAndNotAsABevelledOne)
{
    const auto c = GetParam();
    std::vector<float> x, y;
    jaggedLine (x, y);

    juce::Path line;
    line.startNewSubPath (x[0], y[0]);
    for (size_t k = 1; k < x.size(); ++k)
        line.lineTo (x[k], y[k]);

    juce::Path ours, curved, bevelled;
    LineStroke stroke;
    stroke.build (x.data(), y.data(), (int) x.size(), c.thickness, c.scale, ours);
    // The scale goes in as createStrokedPath's extra accuracy, so the references' curves are as
    // fine as the scaled drawing needs.
    juce::PathStrokeType (c.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (curved, line, {}, c.scale);
    juce::PathStrokeType (c.thickness, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded).createStrokedPath (bevelled, line, {}, c.scale);

    const auto drawn = draw (ours, c.scale);
    // 6 of 255 levels is about a fortieth of full coverage.
    EXPECT_LE (largestDifference (drawn, draw (curved, c.scale)), 6) << "a fortieth of a pixel's coverage";
    EXPECT_GT (largestDifference (drawn, draw (bevelled, c.scale)), 40);
    // The line never goes above y = 8, so only round ends or joints can push the outline's top
    // that far past the points.
    EXPECT_LT (ours.getBounds().getY(), 8.0f - 0.45f * c.thickness) << "the rounded ends and joints reach past the points";
}

INSTANTIATE_TEST_SUITE_P (ThicknessAndScale,
                          LineStrokeCases,
                          ::testing::Values (Case { 1.4f, 1.0f }, Case { 2.2f, 1.0f }, Case { 1.4f, 2.0f }, Case { 2.2f, 1.5f }, Case { 6.0f, 1.0f }));

TEST (LineStroke, ArcStepsKeepTheirChordsWithinAHundredthOfAPixel)
{
    // A chord of angle s lies r (1 - cos (s / 2)) inside its arc. The renderer's own step is
    // 0.1 radian: no step is finer, and where that one's chords stray further (wide strokes),
    // it is the step.
    const auto stray = [] (double radiusPixels, double step)
    { return radiusPixels * (1.0 - std::cos (step / 2.0)); };
    for (const float r : { 0.7f, 1.1f, 3.0f, 40.0f })
        for (const float scale : { 1.0f, 2.0f })
        {
            const float s = LineStroke::arcStep (r, scale);
            // The bound is 0.01 pixel, or the 0.1 step's own stray where that is larger: at 40
            // units and scale 1, 2 acos (1 - 0.01 / 40) is about 0.045 radian, so the step stays
            // at 0.1.
            EXPECT_LE (stray (r * scale, s), std::max (0.0100001, stray (r * scale, (double) 0.1f) + 1e-9)) << r << " " << scale;
            EXPECT_GE (s, 0.1f);
        }
    EXPECT_FLOAT_EQ (LineStroke::arcStep (40.0f, 1.0f), 0.1f);
    // For 1.1 units, 2 acos (1 - 0.01 / 1.1) is about 0.27 radian, above the 0.1 floor.
    EXPECT_NEAR (LineStroke::arcStep (1.1f, 1.0f), 2.0 * std::acos (1.0 - 0.01 / 1.1), 1e-5);
    // For 0.7 units the same formula gives about 0.34 radian.
    EXPECT_GT (LineStroke::arcStep (0.7f, 1.0f), 0.3f) << "a thin line's joints take a few pieces, not tens";
}

TEST (LineStroke, FewerThanTwoPointsStrokeNothing)
{
    const float x[] = { 1.0f }, y[] = { 2.0f };
    juce::Path outline;
    // The outline starts with a rectangle, so the check proves build clears its destination.
    outline.addRectangle (0, 0, 5, 5);
    LineStroke().build (x, y, 1, 1.4f, 1.0f, outline);
    EXPECT_TRUE (outline.isEmpty());
}
