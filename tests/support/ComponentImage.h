#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace testsupport
{

/** Paints a component and its children at scale 1 over a solid background, as it would
    appear on a panel of that colour. */
inline juce::Image renderComponent (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, component.getWidth()),
                       juce::jmax (1, component.getHeight()),
                       true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}

/** What a colour looks like once laid over an opaque background. */
inline juce::Colour over (juce::Colour background, juce::Colour top)
{
    return background.overlaidWith (top);
}

/** Passes when every channel of the pixel lies within the tolerance of the expected colour. */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);
    const auto near = [tolerance] (int a, int b)
    { return std::abs (a - b) <= tolerance; };
    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

} // namespace testsupport
