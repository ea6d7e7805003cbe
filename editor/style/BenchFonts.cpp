/*
 * Picks the bench's three font families, builds every font, formats numbers, measures text and
 * draws small outlines, brackets and labels. Each family function scans the installed typefaces on
 * its first call only and keeps the result in a function-local static. Every font then goes
 * through makeFont, so the difference between JUCE versions is handled in one place. The sans and
 * mono helpers enlarge the nominal height before building.
 */
#include "editor/style/BenchFonts.h"

#include <cmath>

namespace ox::bench
{

juce::String firstInstalledFamily (const juce::StringArray& candidates,
                                   const juce::String& fallback,
                                   const juce::StringArray& installedFamilies)
{
    // Candidate order wins over install order: with candidates {"Inter", "Arial"} and installed
    // {"Arial", "inter"}, the result is "inter", in the installed spelling.
    for (const auto& candidate : candidates)
        for (const auto& installed : installedFamilies)
            if (installed.equalsIgnoreCase (candidate))
                return installed;

    return fallback;
}

juce::String firstInstalledFamily (const juce::StringArray& candidates, const juce::String& fallback)
{
    // Fetches the typeface list on every call, which is why the family functions below cache their
    // result.
    return firstInstalledFamily (candidates, fallback, juce::Font::findAllTypefaceNames());
}

const juce::String& sansFamily()
{
    // The static is initialised once, on the first call, and C++ makes that initialisation
    // thread-safe. Later calls return the same string without scanning again.
    static const juce::String family = firstInstalledFamily (
        { "Archivo", "Inter", "Inter Display", "Segoe UI Variable Text", "Segoe UI", "SF Pro Text", "Helvetica Neue", "Roboto", "Arial" },
        juce::Font::getDefaultSansSerifFontName());
    return family;
}

const juce::String& monoFamily()
{
    static const juce::String family = firstInstalledFamily (
        { "JetBrains Mono", "Cascadia Mono", "Cascadia Code", "Consolas", "SF Mono", "Menlo", "DejaVu Sans Mono", "Lucida Console" },
        juce::Font::getDefaultMonospacedFontName());
    return family;
}

const juce::String& serifFamily()
{
    static const juce::String family = firstInstalledFamily (
        { "Bodoni Moda", "Bodoni MT", "Didot", "Playfair Display", "Georgia", "Times New Roman" },
        juce::Font::getDefaultSerifFontName());
    return family;
}

juce::Font makeFont (const juce::String& family, float height, bool bold)
{
    const int style = bold ? juce::Font::bold : juce::Font::plain;
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (family, height, style));
#else
    return juce::Font (family, height, style);
#endif
}

juce::Font sansFont (float height, bool bold)
{
    // The factor turns a nominal 10 into a font 13.4 high.
    return makeFont (sansFamily(), height * 1.34f, bold);
}

juce::Font monoFont (float height, float kerning, bool bold)
{
    auto font = makeFont (monoFamily(), height * 1.34f, bold);
    // A kerning of zero or below leaves the font's own spacing alone instead of setting it to that
    // value.
    if (kerning > 0.0f)
        font.setExtraKerningFactor (kerning);
    return font;
}

juce::Font sansFontStretched (float height, float width)
{
    auto font = makeFont (sansFamily(), height, true);
    // The width is clamped to 62..125, then mapped linearly onto 0.82..1.05. For example, a width
    // of 93.5 gives 0.82 + 31.5 × 0.23 / 63 = 0.935.
    font.setHorizontalScale (0.82f + (juce::jlimit (62.0f, 125.0f, width) - 62.0f) * 0.23f / 63.0f);
    return font;
}

juce::Font serifFont (float height)
{
    return makeFont (serifFamily(), height, true);
}

juce::String formatValue (float value, int decimals)
{
    // std::round rounds halves away from zero. For example, -7.25 at one decimal becomes -72.5,
    // then -73, then -7.3. The sign is written in front, and the magnitude is formatted as a
    // positive number.
    const auto p = std::pow (10.0, (double) decimals);
    // Adding 0.0 turns a negative zero into a positive one, so -0.04 at one decimal reads 0.0.
    const auto r = std::round ((double) value * p) / p + 0.0;

    if (r < 0.0)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + juce::String (-r, decimals);

    return juce::String (r, decimals);
}

float textWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The text is laid out from the origin, and all glyphs are included with whitespace. Trailing
    // spaces therefore widen the result.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

void frameBox (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    g.setColour (colour);
    // A thickness of 1 draws inside the area, so the outline takes no room outside it.
    g.drawRect (area, 1);
}

void fillAndFrame (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour fill, juce::Colour frame)
{
    if (! fill.isTransparent())
    {
        g.setColour (fill);
        g.fillRect (area);
    }

    if (! frame.isTransparent())
        frameBox (g, area, frame);
}

void fillCornerBrackets (juce::Graphics& g, juce::Rectangle<float> area, float leg, juce::Colour colour)
{
    // Each corner gets two strokes lying inside the area, one along the edge and one down the
    // side. The strokes overlap in a th-by-th square, and all eight are filled as one path.
    const auto l = area.getX(), t = area.getY(), r = area.getRight(), b = area.getBottom();
    constexpr float th = 2.0f;
    juce::Path brackets;
    for (const juce::Rectangle<float> stroke : { juce::Rectangle<float> (l, t, leg, th),
                                                 { l, t, th, leg },
                                                 { r - leg, t, leg, th },
                                                 { r - th, t, th, leg },
                                                 { l, b - th, leg, th },
                                                 { l, b - leg, th, leg },
                                                 { r - leg, b - th, leg, th },
                                                 { r - th, b - leg, th, leg } })
        brackets.addRectangle (stroke);
    g.setColour (colour);
    g.fillPath (brackets);
}

void drawLabel (juce::Graphics& g,
                const juce::String& text,
                juce::Rectangle<int> area,
                juce::Colour colour,
                const juce::Font& font,
                juce::Justification justification)
{
    // JUCE lays out the whole text before it cuts it to the area, so a text of megabytes (a
    // note from a hostile state block) would cost every repaint. No glyph that shows is
    // narrower than a unit at the bench's sizes: beyond as many characters as the area is wide,
    // nothing can be seen.
    const auto visible = text.substring (0, std::max (0, area.getWidth()) + 2);

    g.setColour (colour);
    g.setFont (font);
    // The final false means no ellipsis. With an area 100 units wide, at most 102 characters reach
    // drawText, and a negative width keeps just 2.
    g.drawText (visible, area, justification, false);
}

} // namespace ox::bench
