#include "editor/BenchLayout.h"

namespace ox::bench
{

namespace
{
    constexpr int margin = 24; // left, right and bottom margin of the bench
    constexpr int wellTop = 177;
    constexpr int rowGap = 18; // between the well and the row under it, and strip to emphasis row
    constexpr int footerGap = 14; // between the last panel and the footer
    constexpr int stripHeight = 159;
    constexpr int plateOffset = 164; // plate top under strip top: 5 under the strip, so the plate's
    constexpr int pointerBand = 9; // pointer, drawn in its top 9 units, nearly touches the tiles

    int wellHeight (View view) noexcept { return view == View::emphasis ? 520 : 330; }
    int belowWellTop (View view) noexcept { return wellTop + wellHeight (view) + rowGap; }
} // namespace

int BenchLayout::designWidth (View view, const PanelExtents& extents) noexcept
{
    return view == View::allSix ? extents.allSixWidth : 1180;
}

int BenchLayout::designHeight (View view, const PanelExtents& extents) noexcept
{
    const auto layout = forView (view, designWidth (view, extents), 0, extents);
    return layout.footer.getBottom() + margin;
}

BenchLayout BenchLayout::forView (View view, int benchWidth, int benchHeight, const PanelExtents& extents) noexcept
{
    const int w = benchWidth - 2 * margin;
    const auto row = [w] (int y, int h)
    { return juce::Rectangle<int> (margin, y, w, h); };

    BenchLayout l;
    l.header = row (22, 62);
    l.presetBar = row (91, 68);
    l.analyserWell = row (wellTop, wellHeight (view));

    int lastBottom = 0;

    switch (view)
    {
        case View::focus:
            l.strip = row (belowWellTop (view), stripHeight);
            l.plate = row (l.strip->getY() + plateOffset, extents.plateHeight + pointerBand);
            lastBottom = l.plate->getBottom();
            break;

        case View::allSix:
            l.allSix = row (belowWellTop (view), extents.allSixHeight);
            lastBottom = l.allSix->getBottom();
            break;

        case View::emphasis:
            l.strip = row (belowWellTop (view), stripHeight);
            l.emphasisRow = row (l.strip->getBottom() + rowGap, extents.emphasisRowHeight);
            lastBottom = l.emphasisRow->getBottom();
            break;
    }

    l.footer = row (lastBottom + footerGap, extents.footerHeight);
    l.overlay = { 0, 0, benchWidth, benchHeight };
    return l;
}

} // namespace ox::bench
