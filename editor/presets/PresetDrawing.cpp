/*
 * Shared helpers for the preset bar and the browser. They map a level to a step index or a raw
 * peak to dBFS, and pass the current name and note through the user-file limits. They cut text
 * with an ellipsis to a pixel width, and paint panels, buttons and readouts in the bench palette.
 * Both ellipsis functions rest on longestThatFits, a binary search over how many characters of one
 * part to keep.
 */
#include "editor/presets/PresetDrawing.h"

#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "presets/UserPresetFiles.h"

#include <cmath>

namespace ox::bench
{

int designPeakIndex (float levelDb)
{
    // The 0.01 dB tolerance lets a level that differs by float rounding still match its step; no
    // match gives -1.
    for (size_t i = 0; i < designPeakSteps.size(); ++i)
        if (std::abs (designPeakSteps[i] - levelDb) <= 0.01f)
            return (int) i;

    return -1;
}

juce::String shownPresetName (const PresetManager& manager)
{
    return UserPresetFiles::keptName (manager.getCurrentPresetName());
}

juce::String shownPresetNote (const PresetManager& manager)
{
    return UserPresetFiles::cutToLength (manager.getCurrentPresetNote(), UserPresetFiles::maxNoteLength);
}

namespace
{
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

    /** before + the first `length` characters of cut + "…" + after, for the longest length
        that fits the width; -1 when not even the ellipsis alone does. */
    int longestThatFits (const juce::String& before, const juce::String& cut, const juce::String& after, const juce::Font& font, int width)
    {
        const auto with = [&] (int length)
        { return before + cut.substring (0, length).trimEnd() + ellipsis + after; };

        // If even an empty cut with its ellipsis is too wide, no length can fit.
        if (textWidth (with (0), font) > (float) width)
            return -1;

        // With length `fits` it fits, with `tooLong` it does not.
        int fits = 0, tooLong = cut.length();
        // Example: for a cut of 10 characters it tries 5, then 7 or 2, and so on, stopping when
        // fits and tooLong are adjacent after about four measurements; the full length is never
        // returned.
        while (tooLong - fits > 1)
        {
            const int length = (fits + tooLong) / 2;
            if (textWidth (with (length), font) <= (float) width)
                fits = length;
            else
                tooLong = length;
        }
        return fits;
    }
} // namespace

juce::String fitWithEllipsis (const juce::String& text, const juce::Font& font, int width)
{
    if (textWidth (text, font) <= (float) width)
        return text;

    // When not even the ellipsis fits, the -1 becomes 0 and the result is the ellipsis alone.
    return text.substring (0, std::max (0, longestThatFits ({}, text, {}, font, width))).trimEnd() + ellipsis;
}

juce::String fitWithEllipsisInName (const juce::String& text, const juce::String& name, const juce::Font& font, int width)
{
    const auto at = name.isEmpty() ? -1 : text.indexOf (name);
    // An empty name, a name not found in the text, or a text that fits whole falls back to cutting
    // at the end.
    if (at < 0 || textWidth (text, font) <= (float) width)
        return fitWithEllipsis (text, font, width);

    const auto before = text.substring (0, at), after = text.substring (at + name.length());
    const auto length = longestThatFits (before, name, after, font, width);
    // If the text before and after the name overflows the width on its own, cutting the name
    // cannot help, so the end is cut instead.
    if (length < 0)
        return fitWithEllipsis (text, font, width);

    return before + name.substring (0, length).trimEnd() + ellipsis + after;
}

float sourcePeakDb (const LumLumAudioProcessor& processor)
{
    const auto peak = processor.sourcePeak.load (std::memory_order_relaxed);
    // Example: a peak of 0.5 gives about -6.0 dBFS. At or below 1.0e-4, which is -80 dBFS, the
    // result is -100, a value the readouts count as silent.
    return peak > 1.0e-4f ? 20.0f * std::log10 (std::max (peak, 1.0e-12f)) : -100.0f;
}

juce::Rectangle<int> drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    const auto& pal = palette();
    fillAndFrame (g, area, pal.surface, juce::Colour (0xff000000).withAlpha (0.45f));

    // The title band is 46 px tall, or the whole panel if it is shorter; the returned area is what
    // lies below it.
    const int band = std::min (46, area.getHeight());
    const auto x = area.getX(), y = area.getY(), w = area.getWidth();
    drawLabel (g,
               title,
               { x + 20, y, std::max (0, std::max (0, w - 40) - 44), band },
               pal.ink,
               monoFont (11.0f, 0.22f, true),
               juce::Justification::centredLeft);

    g.setColour (pal.rule);
    g.fillRect (x + 20, y + band - 1, w - 40, 1);

    return area.withTrimmedTop (band);
}

void drawScrim (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (palette().well.withAlpha (0.8f));
    g.fillRect (area);
}

void drawButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, bool enabled, bool hovered, bool primary)
{
    const auto& pal = palette();
    auto fill = pal.ruleFaint;
    auto ink = pal.inkSoft;

    // A primary button takes the signal colour even when not enabled; a disabled one keeps the
    // faint fill and soft ink whatever the hover.
    if (primary)
    {
        fill = signalColour;
        ink = inkFor (signalColour).ink;
    }
    else if (enabled)
    {
        fill = hovered ? pal.surfaceLow : pal.surfaceHigh;
        ink = pal.ink;
    }

    fillAndFrame (g, area, fill, pal.rule);
    drawLabel (g, text, area, ink, monoFont (9.0f, 0.14f, true), juce::Justification::centred);
}

void drawPresetReadout (juce::Graphics& g,
                        juce::Rectangle<int> cell,
                        const juce::String& caption,
                        const juce::String& value,
                        juce::Colour valueColour,
                        bool highlighted)
{
    const auto& pal = palette();
    // The caption sits at a fixed y of 7 to 20 in the component, above the value, whatever the
    // cell's own top.
    drawLabel (g,
               caption,
               { cell.getX(), 7, cell.getWidth(), 13 },
               highlighted ? pal.ink : pal.inkSoft,
               monoFont (8.0f, 0.2f, true),
               juce::Justification::centredRight);
    drawLabel (g, value, cell, valueColour, monoFont (15.0f, 0.0f, true), juce::Justification::centredRight);
}

} // namespace ox::bench
