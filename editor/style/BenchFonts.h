#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ox::bench
{

/** The first candidate found among the installed families (compared ignoring case, returned
    as installed), or the fallback when none is. */
juce::String firstInstalledFamily (const juce::StringArray& candidates,
                                   const juce::String& fallback,
                                   const juce::StringArray& installedFamilies);

/** The same against the typefaces installed on this machine. */
juce::String firstInstalledFamily (const juce::StringArray& candidates, const juce::String& fallback);

// The three families the bench sets its text in, chosen once per run.
const juce::String& sansFamily();
const juce::String& monoFamily();
const juce::String& serifFamily();

/** A plain or bold font of a family at a height. Every bench font is made here, so that this
    is the one place that knows how the JUCE version in use builds fonts. */
juce::Font makeFont (const juce::String& family, float height, bool bold);

/** Sans at 1.34 times the nominal height. */
juce::Font sansFont (float height, bool bold);

/** Mono at 1.34 times the nominal height; kerning above 0 adds that proportion of the height
    between letters. */
juce::Font monoFont (float height, float kerning, bool bold);

/** Bold sans at the given height, narrowed or widened: width 62 or less gives a horizontal
    scale of 0.82, 125 or more gives 1.05, linear in between. */
juce::Font sansFontStretched (float height, float width);

/** Bold serif at the given height. */
juce::Font serifFont (float height);

/** The value rounded half away from zero to that many decimals; negatives take the minus sign
    U+2212, and anything that rounds to zero is written without a sign. */
juce::String formatValue (float value, int decimals);

/** The width of the text set on one line in the font, whitespace included. */
float textWidth (const juce::String& text, const juce::Font& font);

/** A 1-unit outline of the area. */
void frameBox (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

/** The fill, then a 1-unit outline; a fully transparent colour skips its part. */
void fillAndFrame (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour fill, juce::Colour frame);

/** Brackets 2 units thick at the four corners of the area, each leg that long: the mark of a
    control that holds the keys. */
void fillCornerBrackets (juce::Graphics& g, juce::Rectangle<float> area, float leg, juce::Colour colour);

/** One line of text in the area, never shortened with an ellipsis: a text too wide for the
    area is cut at its end, and what is cut is never laid out. */
void drawLabel (juce::Graphics& g,
                const juce::String& text,
                juce::Rectangle<int> area,
                juce::Colour colour,
                const juce::Font& font,
                juce::Justification justification);

} // namespace ox::bench
