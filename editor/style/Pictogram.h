#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ox::bench
{

/** A circuit model's pictogram in a 120 x 60 box, drawn in one colour: shapes to fill and a
    line to stroke (one of the two is empty). */
struct Pictogram
{
    juce::Path fillPath; // closed shapes, non-zero winding
    juce::Path strokePath; // an open line
};

/** The pictogram numbered 0..9; any other number gives two empty paths. */
Pictogram drawPictogram (int glyph);

/** Draws a pictogram in one colour, scaled by 1.25 (its box becomes 150 x 75) and then moved
    by the offset: the shapes filled, the line stroked 5 units thick with mitered joints and
    square ends. */
void paintPictogram (juce::Graphics& g, int glyph, juce::Colour colour, juce::Point<float> offset);

} // namespace ox::bench
