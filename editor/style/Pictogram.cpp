#include "editor/style/Pictogram.h"

namespace ox::bench
{

namespace
{
    void addRectangles (juce::Path& path, std::initializer_list<juce::Rectangle<float>> rectangles)
    {
        for (const auto& r : rectangles)
            path.addRectangle (r);
    }

    void addPolyline (juce::Path& path, std::initializer_list<juce::Point<float>> points)
    {
        auto first = true;
        for (const auto& p : points)
        {
            if (first)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
            first = false;
        }
    }
} // namespace

Pictogram drawPictogram (int glyph)
{
    Pictogram p;
    auto& fill = p.fillPath;
    auto& stroke = p.strokePath;
    fill.setUsingNonZeroWinding (true);

    switch (glyph)
    {
        case 0: // a body with two pins on each side
            addRectangles (fill, { { 34, 16, 52, 28 }, { 24, 21, 10, 3 }, { 24, 36, 10, 3 }, { 86, 21, 10, 3 }, { 86, 36, 10, 3 } });
            break;

        case 1: // two tall outer bars and three shorter inner bars
            addRectangles (fill, { { 30, 10, 6, 40 }, { 84, 10, 6, 40 }, { 46, 16, 5, 28 }, { 57, 16, 5, 28 }, { 68, 16, 5, 28 } });
            break;

        case 2: // one square pulse
            addPolyline (stroke, { { 22, 44 }, { 48, 44 }, { 48, 20 }, { 72, 20 }, { 72, 44 }, { 98, 44 } });
            break;

        case 3: // a disc with four rays
            fill.addEllipse (49, 19, 22, 22);
            addRectangles (fill, { { 24, 28, 12, 4 }, { 84, 28, 12, 4 }, { 58, 6, 4, 10 }, { 58, 44, 4, 10 } });
            break;

        case 4: // a bulb on a base
            fill.addEllipse (43, 7, 34, 38);
            addRectangles (fill, { { 48, 45, 24, 7 } });
            break;

        case 5: // three bars stepping right and down
            addRectangles (fill, { { 26, 12, 46, 7 }, { 36, 26, 46, 7 }, { 46, 40, 46, 7 } });
            break;

        case 6: // a soft S-shaped rise
            stroke.startNewSubPath (22, 50);
            stroke.cubicTo (48, 50, 46, 10, 98, 10);
            break;

        case 7: // a zig-zag
            addPolyline (stroke, { { 22, 44 }, { 38, 14 }, { 54, 44 }, { 70, 14 }, { 86, 44 }, { 98, 24 } });
            break;

        case 8: // a triangle pointing right against a bar
            fill.addTriangle (46, 12, 46, 48, 82, 30);
            addRectangles (fill, { { 82, 10, 5, 40 } });
            break;

        case 9: // a curve that flattens into a ceiling
            stroke.startNewSubPath (22, 50);
            stroke.cubicTo (44, 50, 44, 14, 60, 14);
            stroke.lineTo (98, 14);
            break;

        default:
            break;
    }

    return p;
}

void paintPictogram (juce::Graphics& g, int glyph, juce::Colour colour, juce::Point<float> offset)
{
    auto p = drawPictogram (glyph);
    const auto transform = juce::AffineTransform::scale (1.25f).translated (offset);
    p.fillPath.applyTransform (transform);
    p.strokePath.applyTransform (transform);

    g.setColour (colour);

    if (! p.fillPath.isEmpty())
        g.fillPath (p.fillPath);

    if (! p.strokePath.isEmpty())
        g.strokePath (p.strokePath, juce::PathStrokeType (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

} // namespace ox::bench
