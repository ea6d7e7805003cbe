#pragma once

#include "editor/View.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace ox::bench
{

/** The sizes that the bench's self-sizing panels ask for, in design units. */
struct PanelExtents
{
    int plateHeight = 0; // the detail plate's preferred height, without its 9-unit pointer band
    int allSixWidth = 0; // the all-six view's preferred width: the whole bench's width in that view
    int allSixHeight = 0; // the all-six view's preferred height
    int emphasisRowHeight = 0; // the emphasis row's preferred height
    int footerHeight = 0; // the footer's preferred height (30 closed, taller with its advanced row open)
};

/** Where every panel of the bench goes in one view, in design units. A panel that the view does
    not show has no rectangle: it keeps whatever bounds it had. */
struct BenchLayout
{
    juce::Rectangle<int> header;
    juce::Rectangle<int> presetBar;
    juce::Rectangle<int> analyserWell;
    std::optional<juce::Rectangle<int>> strip; // focus and emphasis
    std::optional<juce::Rectangle<int>> plate; // focus
    std::optional<juce::Rectangle<int>> allSix; // allSix
    std::optional<juce::Rectangle<int>> emphasisRow; // emphasis
    juce::Rectangle<int> footer;
    juce::Rectangle<int> overlay; // the preset browser and the save dialog: the whole bench

    /** The design size of a view: 1180 wide (the all-six view's width in allSix), and tall enough
        for every row of the view plus a 24-unit margin under the footer. */
    static int designWidth (View view, const PanelExtents& extents) noexcept;
    static int designHeight (View view, const PanelExtents& extents) noexcept;

    /** Lays the panels of a view out on a bench of the given size: every panel at x 24 and
        bench width - 48 wide, rows from the top at fixed places, the footer 14 under the
        last panel above it. */
    static BenchLayout forView (View view, int benchWidth, int benchHeight, const PanelExtents& extents) noexcept;
};

} // namespace ox::bench
