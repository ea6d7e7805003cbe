#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace testsupport
{

/** Passes when the image, inside the compared area, equals one text alone drawn in its area
    over a plain background (one line, no ellipsis): the right words in the right font,
    colour, place and justification, and nothing else drawn there. The compared area defaults
    to the text's area; a smaller one leaves out a neighbour's frame or drawing. */
inline ::testing::AssertionResult textIs (const juce::Image& image,
                                          const juce::String& text,
                                          juce::Rectangle<int> area,
                                          juce::Colour colour,
                                          const juce::Font& font,
                                          juce::Justification justification,
                                          juce::Colour background,
                                          juce::Rectangle<int> compared = {})
{
    juce::Image expected (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (expected);
        g.fillAll (background);
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, area, justification, false);
    }

    if (compared.isEmpty())
        compared = area;
    compared = compared.getIntersection (image.getBounds());

    bool inked = false;
    for (int y = compared.getY(); y < compared.getBottom(); ++y)
    {
        for (int x = compared.getX(); x < compared.getRight(); ++x)
        {
            const auto want = expected.getPixelAt (x, y);
            inked = inked || want != background;
            if (image.getPixelAt (x, y) != want)
                return ::testing::AssertionFailure() << "\"" << text << "\" not drawn as expected in " << area.toString() << ": at (" << x << ", " << y << ") "
                                                     << image.getPixelAt (x, y).toDisplayString (true) << " instead of " << want.toDisplayString (true);
        }
    }

    if (! inked)
        return ::testing::AssertionFailure() << "\"" << text << "\" leaves " << compared.toString() << " empty: the compared area misses it";

    return ::testing::AssertionSuccess();
}

/** The text that the image shows in the area (as textIs checks it) when that is a start of
    the given text followed by an ellipsis "…" that fills the area's width to within two
    letters "MM": a text cut where the area ends, and marked as cut. Empty when the image shows
    no such text. */
inline juce::String shownCutWithEllipsis (const juce::Image& image,
                                          const juce::String& text,
                                          juce::Rectangle<int> area,
                                          juce::Colour colour,
                                          const juce::Font& font,
                                          juce::Colour background,
                                          juce::Rectangle<int> compared = {})
{
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const auto widthOf = [&font] (const juce::String& s)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, s, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    };
    const auto slack = widthOf ("MM");

    for (int length = 1; length < text.length(); ++length)
    {
        for (const auto& start : { text.substring (0, length), text.substring (0, length).trimEnd() })
        {
            const auto candidate = start + ellipsis;
            const auto width = widthOf (candidate);
            if (width <= (float) area.getWidth() && width > (float) area.getWidth() - slack
                && textIs (image, candidate, area, colour, font, juce::Justification::centredLeft, background, compared))
                return candidate;
        }
    }
    return {};
}

} // namespace testsupport
