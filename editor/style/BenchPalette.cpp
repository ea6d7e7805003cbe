#include "editor/style/BenchPalette.h"

#include <cmath>

namespace ox::bench
{

BenchPalette lightPalette()
{
    return {
        juce::Colour (0xffd5cdba), // surface
        juce::Colour (0xffe2dbc9), // surfaceHigh
        juce::Colour (0xffcbc2ad), // surfaceLow
        juce::Colour (0xff1a1813), // ink
        juce::Colour (0xff17160f), // well
        juce::Colour (0xffefe9d8), // paper
        juce::Colour (0xff6d675a), // inkSoft
        juce::Colour (0x471a1813), // rule
        juce::Colour (0x1a1a1813), // ruleFaint
        juce::Colour (0xff26241f), // backdrop
    };
}

namespace
{
    // Filled during static initialisation, before any editor can exist.
    const BenchPalette currentPalette = lightPalette();
} // namespace

const BenchPalette& palette()
{
    return currentPalette;
}

juce::Colour stationColour (int index)
{
    static const juce::Colour colours[] = {
        juce::Colour (0xffb02a28), // fast
        juce::Colour (0xffc76a1a), // slow
        juce::Colour (0xff227a4a), // up
        juce::Colour (0xff683e9c), // sat
        juce::Colour (0xff2054a8), // lim
        juce::Colour (0xffbe9822), // clip
    };
    return colours[juce::jlimit (0, 5, index)];
}

double relativeLuminance (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 component)
    {
        const auto c = component / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

double contrastRatio (double a, double b)
{
    return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05);
}

InkChoice inkFor (juce::Colour fill)
{
    // Fixed stand-ins for the two inks' luminance, not computed from the ink colours.
    constexpr double darkInkLuminance = 0.0138;
    constexpr double lightInkLuminance = 0.8054;

    const auto l = relativeLuminance (fill);
    if (contrastRatio (l, darkInkLuminance) > contrastRatio (l, lightInkLuminance))
        return { juce::Colour (0xff1a1813), juce::Colour (0xb31a1813), true };

    return { juce::Colour (0xffefe9d8), juce::Colour (0xb3efe9d8), false };
}

} // namespace ox::bench
