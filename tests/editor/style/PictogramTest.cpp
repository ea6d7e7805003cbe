#include "editor/style/Pictogram.h"

#include <gtest/gtest.h>

using namespace ox::bench;

TEST (Pictogram, EachGlyphIsEitherShapesOrALineWithinItsBox)
{
    struct Case
    {
        int glyph;
        bool filled;
        juce::Rectangle<float> bounds; // of the one non-empty path, control points included
    };
    const Case cases[] = {
        { 0, true, { 24, 16, 72, 28 } }, // body with pins
        { 1, true, { 30, 10, 60, 40 } }, // outer and inner bars
        { 2, false, { 22, 20, 76, 24 } }, // square pulse
        { 3, true, { 24, 6, 72, 48 } }, // disc with rays
        { 4, true, { 43, 7, 34, 45 } }, // bulb on a base
        { 5, true, { 26, 12, 66, 35 } }, // stair of bars
        { 6, false, { 22, 10, 76, 40 } }, // soft rise
        { 7, false, { 22, 14, 76, 30 } }, // zig-zag
        { 8, true, { 46, 10, 41, 40 } }, // triangle against a bar
        { 9, false, { 22, 14, 76, 36 } }, // curve into a ceiling
    };

    for (const auto& c : cases)
    {
        const auto p = drawPictogram (c.glyph);
        EXPECT_EQ (p.fillPath.isEmpty(), ! c.filled) << "glyph " << c.glyph;
        EXPECT_EQ (p.strokePath.isEmpty(), c.filled) << "glyph " << c.glyph;
        const auto& drawn = c.filled ? p.fillPath : p.strokePath;
        EXPECT_EQ (drawn.getBounds(), c.bounds) << "glyph " << c.glyph;
        EXPECT_TRUE (p.fillPath.isUsingNonZeroWinding());
    }
}

TEST (Pictogram, ShapesAreFilledWhereTheDrawingSaysAndOpenWhereItDoesNot)
{
    const auto body = drawPictogram (0).fillPath;
    EXPECT_TRUE (body.contains (60, 30)); // the body
    EXPECT_TRUE (body.contains (28, 22)); // a left pin
    EXPECT_FALSE (body.contains (28, 30)); // between the pins

    const auto disc = drawPictogram (3).fillPath;
    EXPECT_TRUE (disc.contains (60, 30));
    EXPECT_FALSE (disc.contains (51, 21)); // inside the disc's box, outside the disc

    const auto arrow = drawPictogram (8).fillPath;
    EXPECT_TRUE (arrow.contains (50, 30));
    EXPECT_FALSE (arrow.contains (78, 14)); // above the triangle's slope
    EXPECT_TRUE (arrow.contains (84, 14)); // the bar
}

TEST (Pictogram, NumbersOutsideTheTableDrawNothing)
{
    for (int glyph : { -1, 10, 1000, std::numeric_limits<int>::min() })
    {
        const auto p = drawPictogram (glyph);
        EXPECT_TRUE (p.fillPath.isEmpty()) << glyph;
        EXPECT_TRUE (p.strokePath.isEmpty()) << glyph;
    }
}

TEST (Pictogram, ScaledPulseSpansItsBoxWithSquareCaps)
{
    auto pulse = drawPictogram (2).strokePath;
    pulse.applyTransform (juce::AffineTransform::scale (1.25f));
    EXPECT_FLOAT_EQ (pulse.getBounds().getX(), 27.5f);
    EXPECT_FLOAT_EQ (pulse.getBounds().getRight(), 122.5f);

    juce::Path outline;
    juce::PathStrokeType (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square).createStrokedPath (outline, pulse);
    EXPECT_NEAR (outline.getBounds().getX(), 25.0f, 1e-3f);
    EXPECT_NEAR (outline.getBounds().getRight(), 125.0f, 1e-3f);
}

TEST (Pictogram, PaintedAtOneAndAQuarterWithFiveUnitSquareCappedStrokes)
{
    const auto colour = juce::Colour (0xff683e9c);
    const auto paint = [&] (int glyph)
    {
        juce::Image image (juce::Image::ARGB, 160, 90, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        paintPictogram (g, glyph, colour, { 5.0f, 10.0f });
        return image;
    };
    const auto inked = [&] (const juce::Image& image, int x, int y)
    { return image.getPixelAt (x + 5, y + 10) == colour; };

    // The pulse's bottom line at y 44 x 1.25 = 55, 5 thick; it runs from 27.5 to 122.5 and
    // its square caps reach 2.5 further.
    const auto pulse = paint (2);
    for (int x : { 26, 60, 123 })
        EXPECT_TRUE (inked (pulse, x, 55)) << x;
    for (int x : { 24, 126 })
        EXPECT_FALSE (inked (pulse, x, 55)) << x;
    EXPECT_TRUE (inked (pulse, 40, 53));
    EXPECT_FALSE (inked (pulse, 40, 51));

    // The body of glyph 0, (34, 16, 52, 28), becomes (42.5, 20, 65, 35); no outline around it.
    const auto body = paint (0);
    EXPECT_TRUE (inked (body, 44, 22));
    EXPECT_TRUE (inked (body, 106, 54));
    EXPECT_FALSE (inked (body, 109, 30));
    EXPECT_FALSE (inked (body, 60, 57));

    // Glyphs outside 0..9 paint nothing.
    const auto none = paint (10);
    for (int y = 0; y < 90; y += 3)
        for (int x = 0; x < 160; x += 3)
            ASSERT_EQ (none.getPixelAt (x, y), juce::Colours::white);
}
