/*
 * Checks the bench colour helpers against fixed ARGB values. It covers the ten light palette
 * tones, the station colours with their index clamped, the theme and equaliser colours, the WCAG
 * luminance and contrast maths, and the ink that inkFor picks for a fill. Every colour is compared
 * through getARGB, so the alpha byte must match as well as the colour channels.
 */
#include "editor/style/BenchPalette.h"

#include <gtest/gtest.h>

using namespace ox::bench;

TEST (BenchPalette, HoldsTheTenLightTones)
{
    const auto& p = palette();
    const std::pair<juce::Colour, juce::uint32> entries[] = {
        { p.surface, 0xffd5cdba },
        { p.surfaceHigh, 0xffe2dbc9 },
        { p.surfaceLow, 0xffcbc2ad },
        { p.ink, 0xff1a1813 },
        { p.well, 0xff17160f },
        { p.paper, 0xffefe9d8 },
        { p.inkSoft, 0xff6d675a },
        { p.rule, 0x471a1813 },
        { p.ruleFaint, 0x1a1a1813 },
        { p.backdrop, 0xff26241f },
    };
    // The index goes into the failure message, so a mismatch names which of the ten entries
    // drifted.
    for (size_t i = 0; i < std::size (entries); ++i)
        EXPECT_EQ (entries[i].first.getARGB(), entries[i].second) << "entry " << i;

    // The test expects lightPalette() to agree with palette() on the ink tone.
    EXPECT_EQ (lightPalette().ink, p.ink);
}

TEST (BenchPalette, StationColoursClampTheirIndex)
{
    // Indices below 0 must give station 0's colour and indices above 5 station 5's, so
    // out-of-range indices are clamped to the six entries.
    const std::pair<int, juce::uint32> cases[] = {
        { -1, 0xffb02a28 },
        { 0, 0xffb02a28 },
        { 1, 0xffc76a1a },
        { 2, 0xff227a4a },
        { 3, 0xff683e9c },
        { 4, 0xff2054a8 },
        { 5, 0xffbe9822 },
        { 9, 0xffbe9822 },
    };
    for (const auto& [index, argb] : cases)
        EXPECT_EQ (stationColour (index).getARGB(), argb) << "station " << index;
}

TEST (BenchPalette, ThemeAndEmphasisColours)
{
    EXPECT_EQ (accentColour.getARGB(), 0xffc8532eu);
    EXPECT_EQ (signalColour.getARGB(), 0xffb02a28u);
    EXPECT_EQ (eqPaperStrong.getARGB(), 0x99efe9d8u);
    EXPECT_EQ (eqPaperFaint.getARGB(), 0x66efe9d8u);
    EXPECT_EQ (eqLavender.getARGB(), 0xffab9db4u);
    // eqInk is checked against the palette's well tone rather than a literal, so it must follow
    // that tone.
    EXPECT_EQ (eqInk.getARGB(), palette().well.getARGB());
    EXPECT_EQ (eqOlive.getARGB(), 0xff6d6752u);
}

TEST (BenchPalette, LuminanceAndContrastFollowWcag)
{
    EXPECT_DOUBLE_EQ (relativeLuminance (juce::Colours::white), 1.0);
    EXPECT_DOUBLE_EQ (relativeLuminance (juce::Colours::black), 0.0);
    // Pure green weighs 0.7152; a dark channel sits on the linear segment of the curve.
    EXPECT_NEAR (relativeLuminance (juce::Colour (0xff00ff00)), 0.7152, 1e-12);
    // Worked: 10/255 is about 0.0392, which lies below the sRGB knee, so it linearises to
    // 0.0392/12.92, about 0.00304; times the red weight 0.2126 that gives about 0.000645.
    EXPECT_NEAR (relativeLuminance (juce::Colour (0xff0a0000)), 0.2126 * (10.0 / 255.0) / 12.92, 1e-12);
    // Alpha does not enter luminance: a fully transparent white still reads as 1.
    EXPECT_NEAR (relativeLuminance (juce::Colour (0x00ffffff)), 1.0, 1e-12);

    // With (lighter + 0.05) / (darker + 0.05), 1.05 / 0.05 gives 21. The next line shows argument
    // order does not matter, and equal luminances give 1.
    EXPECT_DOUBLE_EQ (contrastRatio (1.0, 0.0), 21.0);
    EXPECT_DOUBLE_EQ (contrastRatio (0.0, 1.0), 21.0);
    EXPECT_DOUBLE_EQ (contrastRatio (0.3, 0.3), 1.0);
}

TEST (BenchPalette, InkForPicksTheInkThatContrastsMore)
{
    // These equal the palette's ink and paper literals, the only two inks inkFor may return.
    const juce::Colour darkInk (0xff1a1813), lightInk (0xffefe9d8);
    const std::tuple<const char*, juce::Colour, bool> cases[] = {
        { "fast", stationColour (0), false },
        { "slow", stationColour (1), true },
        { "up", stationColour (2), false },
        { "sat", stationColour (3), false },
        { "lim", stationColour (4), false },
        { "clip", stationColour (5), true },
        { "accent", accentColour, true },
        { "black", juce::Colours::black, false },
        { "white", juce::Colours::white, true },
        { "transparent white", juce::Colour (0x00ffffff), true },
        { "transparent black", juce::Colour (0x00000000), false },
        // The two greys either side of where both inks contrast equally.
        { "grey 118", juce::Colour (0xff767676), false },
        { "grey 119", juce::Colour (0xff777777), true },
    };
    for (const auto& [name, fill, dark] : cases)
    {
        const auto choice = inkFor (fill);
        // dark is true when the dark ink was chosen, as for white and the slow and clip station
        // colours.
        EXPECT_EQ (choice.dark, dark) << name;
        EXPECT_EQ (choice.ink, dark ? darkInk : lightInk) << name;
        // inkDim is the chosen ink at alpha 0xb3, 179 of 255, about 70% opacity.
        EXPECT_EQ (choice.inkDim.getARGB(), (dark ? darkInk : lightInk).withAlpha ((juce::uint8) 0xb3).getARGB()) << name;
    }
}
