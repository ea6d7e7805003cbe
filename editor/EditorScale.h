#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace ox::bench
{

/** The smallest scale the editor ever opens at, and the smallest it can be dragged to. */
constexpr double minimumEditorScale = 0.55;

/** The scale used when no display is known: large, so a constraining window brings it down. */
constexpr double noDisplayFitScale = 2.4;

/** The largest scale at which a design of designWidth x designHeight units fills at most 97 % of
    the user area's width and 94 % of its height; noDisplayFitScale without a display. */
double fitScale (std::optional<juce::Rectangle<int>> userArea, int designWidth, int designHeight);

/** The scale the editor opens at, from the "editorScale" value read back from the state and the
    fit scale: a missing, non-numeric, non-finite or tiny (at most 0.01) value means "fit", the
    result never falls below minimumEditorScale and never rises above the larger of the fit and
    minimumEditorScale. A non-finite fit counts as noDisplayFitScale. Always finite and at least
    minimumEditorScale, whatever the state block held. */
double chooseEditorScale (const juce::var& storedScale, double fit);

/** The uniform scale that shows a design of designWidth x designHeight inside an editor of
    width x height (the smaller of the two ratios), or nothing when that scale would not be a
    positive finite number (an empty editor, an empty design). */
std::optional<float> scaleForEditorSize (int width, int height, int designWidth, int designHeight);

/** The editor's size, in pixels, for a design of designWidth x designHeight drawn at a scale:
    each side rounded to the nearest pixel, as JUCE's constrainer rounds the side that follows
    the design's aspect ratio. */
juce::Point<int> editorSizeForScale (int designWidth, int designHeight, double scale);

/** The scale to keep for an editor of width x height that shows a design of designWidth x
    designHeight: one from which editorSizeForScale gives that size back, with a margin that
    a value written as text with 16 digits keeps. That is the scale the bench is drawn at (the
    smaller of the two ratios) when it gives the size back, and otherwise the middle of the
    scales that do. A size that no scale gives (one far from the design's aspect) keeps the
    smaller ratio. The design must not be empty. */
double scaleToKeep (int width, int height, int designWidth, int designHeight);

/** How far, in pixels across and down, a window may grow in a resize before it leaves the
    work area of its screen: `window` is its outer bounds on the screen (its frame included).
    The resize moves the edges flagged and keeps the opposite ones; along a pair of edges of
    which neither moves (which the aspect ratio may still resize), the window grows to the
    right or down. Never negative: a window already past an edge grows no further that way. */
juce::Point<int> roomToGrow (juce::Rectangle<int> window,
                             juce::Rectangle<int> workArea,
                             bool stretchingTop,
                             bool stretchingLeft,
                             bool stretchingBottom,
                             bool stretchingRight);

} // namespace ox::bench
