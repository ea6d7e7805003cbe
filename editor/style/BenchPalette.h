#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ox::bench
{

/** The bench's ten paper-and-ink tones. Every bench component paints from these. */
struct BenchPalette
{
    juce::Colour surface; // the bench background, flat fields
    juce::Colour surfaceHigh; // raised faces
    juce::Colour surfaceLow; // sunken faces
    juce::Colour ink; // main text and strokes
    juce::Colour well; // the dark analyser well; at 80 % alpha the overlay dimmer
    juce::Colour paper; // text and strokes drawn on the well
    juce::Colour inkSoft; // captions, labels, unlit accents
    juce::Colour rule; // 1-unit outlines and separators (ink at 28 %)
    juce::Colour ruleFaint; // faint fills under an outline (ink at 10 %)
    juce::Colour backdrop; // the editor window around the scaled bench
};

/** The light paper palette, the only one the bench ships with. */
BenchPalette lightPalette();

/** The current palette, set once at program start and never changed. */
const BenchPalette& palette();

/** The signature colour of a station (0 fast ... 5 clip); out-of-range indices clamp. */
juce::Colour stationColour (int index);

/** Drawn by the master switch. */
inline const juce::Colour accentColour { 0xffc8532e };

/** Drawn by the header bar, the preset bar and the save dialog. */
inline const juce::Colour signalColour { 0xffb02a28 };

// The emphasis equaliser display and band panel add these to the palette.
inline const juce::Colour eqPaperStrong { 0x99efe9d8 };
inline const juce::Colour eqPaperFaint { 0x66efe9d8 };
inline const juce::Colour eqLavender { 0xffab9db4 };
inline const juce::Colour eqInk { 0xff17160f };
inline const juce::Colour eqOlive { 0xff6d6752 };

/** A readable ink for text and marks on a coloured fill. */
struct InkChoice
{
    juce::Colour ink; // 0xff1a1813 (dark) or 0xffefe9d8 (light)
    juce::Colour inkDim; // the same ink at 70 % alpha
    bool dark; // true when the dark ink was chosen
};

/** Picks whichever of the dark and the light ink contrasts more with the fill (ties go light).
    The fill's alpha is ignored. */
InkChoice inkFor (juce::Colour fill);

/** WCAG 2.0 relative luminance, 0 (black) .. 1 (white); alpha is ignored. */
double relativeLuminance (juce::Colour colour);

/** WCAG 2.0 contrast ratio of two relative luminances, 1 .. 21. */
double contrastRatio (double a, double b);

} // namespace ox::bench
