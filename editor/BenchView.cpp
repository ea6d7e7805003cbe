#include "editor/BenchView.h"

#include "editor/controls/Fader.h"
#include "editor/controls/KnobCell.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "editor/style/StationDescriptors.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    // The plate, the all-six view, the emphasis row and the footer size themselves from the
    // bench's fonts and the station tables, never from the focused station. Until they are part
    // of the bench, the same arithmetic stands in for them here, so the frame opens at its final
    // proportions and the panels drop into rectangles that already fit them.
    int fontHeight (const juce::Font& font) { return (int) std::ceil (font.getHeight()); }

    int cellCount (int station) { return (int) knobCellsFor (station).size(); }

    int plateHeight()
    {
        int rows = 1;
        for (int s = 0; s < numStations; ++s)
        {
            const int n = cellCount (s);
            const int cols = juce::jlimit (2, 5, (n + 1) / 2);
            rows = std::max (rows, (n + cols - 1) / cols);
        }

        const int titleH = fontHeight (sansFontStretched (19.0f, 80.0f));
        const int captionH = fontHeight (monoFont (8.0f, 0.2f, true));
        const int middle = titleH + std::max (Fader::preferredHeight(), 28) + rows * (KnobCell::heightFor (80) + 18) + 12;
        const int left = captionH + 243;
        return std::max (middle, left) + 40;
    }

    int allSixColumns (int station) { return juce::jlimit (2, 4, (cellCount (station) + 2) / 3); }

    int allSixWidth()
    {
        int widest = 0;
        for (int s = 0; s < numStations; ++s)
            widest = std::max (widest, allSixColumns (s));
        return 474 * widest + 251;
    }

    int allSixHeight()
    {
        int rows = 1;
        for (int s = 0; s < numStations; ++s)
        {
            const int cols = allSixColumns (s);
            rows = std::max (rows, (cellCount (s) + cols - 1) / cols);
        }

        return fontHeight (sansFontStretched (31.0f, 66.0f)) + std::max (Fader::preferredHeight(), 28)
               + rows * (KnobCell::heightFor (54) + 13) + 94;
    }

    int emphasisRowHeight() { return KnobCell::heightFor (52) + fontHeight (monoFont (8.0f, 0.2f, true)) + 30; }

    constexpr int closedFooterHeight = 30;
} // namespace

BenchView::BenchView (LumLumAudioProcessor& p)
    : processor (p)
{
    setFocusStation (focusStation);
}

BenchView::~BenchView() = default;

PanelExtents BenchView::panelExtents() const
{
    return { plateHeight(), allSixWidth(), allSixHeight(), emphasisRowHeight(), closedFooterHeight };
}

int BenchView::getPreferredWidth() const
{
    return BenchLayout::designWidth (view, panelExtents());
}

int BenchView::getPreferredHeight() const
{
    return BenchLayout::designHeight (view, panelExtents());
}

BenchLayout BenchView::currentLayout() const
{
    return BenchLayout::forView (view, getWidth(), getHeight(), panelExtents());
}

void BenchView::refresh()
{
    // Nothing on the bench shows a read-out yet; the header, the preset bar, the footer, the
    // plate or all-six view and the strip's order poll join here as they arrive.
}

void BenchView::setView (View newView)
{
    if (newView == view)
        return;

    view = newView;

    resized();
    repaint();

    if (onPreferredSizeChanged)
        onPreferredSizeChanged();
}

void BenchView::setFocusStation (int station)
{
    focusStation = juce::jlimit (0, numStations - 1, station);
    repaint();
}

void BenchView::paint (juce::Graphics& g)
{
    g.fillAll (palette().surface);
    g.setColour (juce::Colour (0xff000000).withAlpha (0.45f));
    g.drawRect (getLocalBounds(), 1);
}

void BenchView::resized()
{
    // The panels take their bounds from currentLayout() as they join the bench; until then their
    // rectangles show the bench's own surface.
}

} // namespace ox::bench
