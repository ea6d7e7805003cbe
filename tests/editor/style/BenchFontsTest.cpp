/*
 * Tests for the bench font helpers: number formatting with a true minus sign, picking an installed
 * family from a preference list, the fonts expected on a Debian setup, the font makers' height,
 * bold, kerning and width rules, text measurement, and fillAndFrame painting. The glyph test
 * builds each font and compares the outlines of real characters against the outline of a code
 * point the fonts lack, to tell a drawn glyph from the missing-character box. The painting test
 * draws into an offscreen image and samples single pixels with testsupport::pixelIs.
 */
#include "editor/style/BenchFonts.h"

#include "support/ComponentImage.h"

#include <gtest/gtest.h>

using namespace ox::bench;

namespace
{
// Built from code points, so expected strings hold U+2212 and U+00B7 rather than an ASCII hyphen
// or period.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
const juce::String middleDot = juce::String::charToString ((juce::juce_wchar) 0x00b7);

// Lays the text out at the origin, appends each glyph's outline into one path and returns that
// path's bounding box; a character with no outline yields an empty rectangle.
juce::Rectangle<float> glyphOutlineBounds (const juce::Font& font, const juce::String& character)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, character, 0.0f, 0.0f);
    juce::Path path;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        glyphs.getGlyph (i).createPath (path);
    return path.getBounds();
}
} // namespace

TEST (BenchFonts, FormatValueRoundsHalfAwayAndWritesTheMinusSign)
{
    // Each case is value, decimals, expected text. 2.5 at 0 decimals gives 3 and −2.5 gives minus
    // 3, so ties round away from zero rather than to even; −3.25 is exact in float, so 3.3 proves
    // the same at one decimal.
    const std::tuple<float, int, juce::String> cases[] = {
        { -3.25f, 1, minus + "3.3" },
        { 3.25f, 1, "3.3" },
        { 2.5f, 0, "3" },
        { -2.5f, 0, minus + "3" },
        { 18.0f, 0, "18" },
        { 12.0f, 2, "12.00" },
        { -12.0f, 1, minus + "12.0" },
        { 1234.56f, 1, "1234.6" },
        { 0.0f, 1, "0.0" },
        // Values that round to zero from below carry no sign at all.
        { -0.04f, 1, "0.0" },
        { -0.4f, 0, "0" },
        { -0.0f, 2, "0.00" },
    };
    for (const auto& [value, decimals, expected] : cases)
        EXPECT_EQ (formatValue (value, decimals), expected) << value << " at " << decimals << " decimals";
}

TEST (BenchFonts, FirstInstalledFamilyKeepsPreferenceOrderAndInstalledCase)
{
    const juce::StringArray sans { "Archivo", "Inter", "Segoe UI", "Arial" };
    const juce::StringArray mono { "JetBrains Mono", "Consolas", "Menlo" };

    // The preference list sets the order, not the installed list: Segoe UI comes before Arial in
    // sans, so it wins although Arial is listed first as installed.
    EXPECT_EQ (firstInstalledFamily (sans, "<fallback>", { "Arial", "Segoe UI", "Tahoma" }), "Segoe UI");
    // Matching ignores case and returns the installed spelling, here lowercase consolas.
    EXPECT_EQ (firstInstalledFamily (mono, "<fallback>", { "menlo", "consolas" }), "consolas");
    EXPECT_EQ (firstInstalledFamily (mono, "<fallback>", { "Courier" }), "<fallback>");
    EXPECT_EQ (firstInstalledFamily (mono, "<fallback>", {}), "<fallback>");
}

TEST (BenchFonts, DebianFamiliesAreFoundAndHoldTheMinusAndMiddleDot)
{
    // scripts/install-deps installs fonts-inter and fonts-jetbrains-mono; nothing listed before
    // them ships with Debian, and no serif of the list does, so serif falls back.
    EXPECT_EQ (sansFamily(), "Inter");
    EXPECT_EQ (monoFamily(), "JetBrains Mono");
    // With no listed serif present, the result is JUCE's default serif name.
    EXPECT_EQ (serifFamily(), juce::Font::getDefaultSerifFontName());

    const std::pair<const char*, juce::Font> fonts[] = {
        { "sans", sansFont (10.0f, false) },
        { "sans bold", sansFont (10.0f, true) },
        { "mono bold", monoFont (9.0f, 0.1f, true) },
        { "stretched", sansFontStretched (16.0f, 78.0f) },
        { "serif", serifFont (20.0f) },
    };
    // U+10FFFD is a private-use code point, used as the reference for whatever each font draws for
    // a character it lacks.
    const auto missing = juce::String::charToString ((juce::juce_wchar) 0x10fffd);

    for (const auto& [name, font] : fonts)
    {
        const auto notdef = glyphOutlineBounds (font, missing);
        const auto minusBounds = glyphOutlineBounds (font, minus);
        const auto dotBounds = glyphOutlineBounds (font, middleDot);

        // A real minus is a bar much wider than tall; a real middle dot is a small mark; neither
        // is the box that stands in for a missing character.
        EXPECT_FALSE (minusBounds.isEmpty()) << name;
        // A minus bar must be more than twice as wide as it is tall; at 10 pt a bold sans minus
        // that failed this would likely be a box.
        EXPECT_GT (minusBounds.getWidth(), 2.0f * minusBounds.getHeight()) << name;
        EXPECT_NE (minusBounds, notdef) << name;
        EXPECT_FALSE (dotBounds.isEmpty()) << name;
        // The dot must be shorter than 30% of the font height.
        EXPECT_LT (dotBounds.getHeight(), 0.3f * font.getHeight()) << name;
        EXPECT_NE (dotBounds, notdef) << name;
    }
}

TEST (BenchFonts, MakersScaleHeightStyleKerningAndWidth)
{
    const auto sans = sansFont (10.0f, false);
    // sansFont multiplies the size by 1.34: 10 becomes 13.4.
    EXPECT_FLOAT_EQ (sans.getHeight(), 13.4f);
    EXPECT_FALSE (sans.isBold());
    EXPECT_EQ (sans.getTypefaceName(), sansFamily());
    EXPECT_TRUE (sansFont (10.0f, true).isBold());

    const auto mono = monoFont (8.0f, 0.12f, true);
    EXPECT_FLOAT_EQ (mono.getHeight(), 8.0f * 1.34f);
    EXPECT_TRUE (mono.isBold());
    EXPECT_EQ (mono.getTypefaceName(), monoFamily());
    EXPECT_FLOAT_EQ (mono.getExtraKerningFactor(), 0.12f);
    // Negative kerning is clamped to zero, so −0.1 builds the same font as 0.0.
    EXPECT_EQ (monoFont (8.0f, 0.0f, false), monoFont (8.0f, -0.1f, false));
    EXPECT_FLOAT_EQ (monoFont (8.0f, -0.1f, false).getExtraKerningFactor(), 0.0f);

    // Horizontal scale runs linearly from 0.82 at width 62 to 1.05 at 125 and is clamped outside;
    // width 100 gives 0.82 + 38 × 0.23 / 63 ≈ 0.9587.
    const std::pair<float, float> widths[] = { { 40.0f, 0.82f }, { 62.0f, 0.82f }, { 100.0f, 0.82f + 38.0f * 0.23f / 63.0f }, { 125.0f, 1.05f }, { 200.0f, 1.05f } };
    for (const auto& [width, scale] : widths)
    {
        const auto f = sansFontStretched (13.0f, width);
        EXPECT_NEAR (f.getHorizontalScale(), scale, 1e-6f) << "width " << width;
        // Stretched fonts keep the size as given, without the 1.34 factor, and are always bold.
        EXPECT_FLOAT_EQ (f.getHeight(), 13.0f);
        EXPECT_TRUE (f.isBold());
    }
    EXPECT_EQ (sansFontStretched (13.0f, 40.0f), sansFontStretched (13.0f, 62.0f));
    EXPECT_EQ (sansFontStretched (13.0f, 200.0f), sansFontStretched (13.0f, 125.0f));

    const auto serif = serifFont (22.0f);
    EXPECT_FLOAT_EQ (serif.getHeight(), 22.0f);
    EXPECT_TRUE (serif.isBold());
}

TEST (BenchFonts, TextWidthMeasuresWholeLinesWithWhitespace)
{
    const auto font = monoFont (10.0f, 0.0f, false);
    const auto one = textWidth ("0", font);

    EXPECT_EQ (textWidth ("", font), 0.0f);
    EXPECT_GT (one, 0.0f);
    // Monospaced digits: four of them are four times as wide as one.
    EXPECT_NEAR (textWidth ("0000", font), 4.0f * one, 0.05f * one);
    // A leading space counts, as when a unit is measured with its separating space.
    EXPECT_NEAR (textWidth (" 0", font), 2.0f * one, 0.05f * one);

    const auto narrow = sansFontStretched (13.0f, 62.0f), wide = sansFontStretched (13.0f, 125.0f);
    // Widths follow the horizontal scale, so the wide-to-narrow ratio is about 1.05 / 0.82 ≈ 1.28.
    EXPECT_NEAR (textWidth ("-12.0", wide) / textWidth ("-12.0", narrow), 1.05f / 0.82f, 0.02f);
}

TEST (BenchFonts, FillAndFrameSkipsTransparentParts)
{
    const auto background = juce::Colour (0xffd5cdba);
    const auto fill = juce::Colour (0xff227a4a), frame = juce::Colour (0xff1a1813);

    const auto paint = [&] (juce::Colour f, juce::Colour fr)
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (background);
        // The rectangle covers pixels 2 to 17; the frame sits on its edge pixels, the fill inside
        // them, and pixel 1,1 lies outside.
        fillAndFrame (g, { 2, 2, 16, 16 }, f, fr);
        return image;
    };

    const auto both = paint (fill, frame);
    EXPECT_TRUE (testsupport::pixelIs (both, 10, 10, fill));
    EXPECT_TRUE (testsupport::pixelIs (both, 2, 10, frame));
    EXPECT_TRUE (testsupport::pixelIs (both, 17, 17, frame));
    EXPECT_TRUE (testsupport::pixelIs (both, 1, 1, background));

    // A transparent fill must leave the interior showing the background.
    const auto outlineOnly = paint (juce::Colours::transparentBlack, frame);
    EXPECT_TRUE (testsupport::pixelIs (outlineOnly, 10, 10, background));
    EXPECT_TRUE (testsupport::pixelIs (outlineOnly, 10, 2, frame));

    // With both colours at zero alpha, nothing is painted anywhere.
    const auto nothing = paint (fill.withAlpha (0.0f), frame.withAlpha (0.0f));
    for (auto [x, y] : { std::pair { 10, 10 }, { 2, 2 }, { 17, 10 } })
        EXPECT_TRUE (testsupport::pixelIs (nothing, x, y, background));
}
