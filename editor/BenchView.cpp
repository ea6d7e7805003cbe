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
    // The all-six view, the emphasis row and the footer size themselves from the bench's fonts
    // and the station tables, never from the focused station. Until they are part of the bench,
    // the same arithmetic stands in for them here, so the frame opens at its final proportions
    // and the panels drop into rectangles that already fit them.
    int fontHeight (const juce::Font& font) { return (int) std::ceil (font.getHeight()); }

    int cellCount (int station) { return (int) knobCellsFor (station).size(); }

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
    : processor (p), header (p), presetBar (p), strip (p), plate (p), browser (p), saveDialog (p)
{
    addAndMakeVisible (header, -1);
    addAndMakeVisible (presetBar, -1);
    // analyserWell: visible.
    addAndMakeVisible (strip, -1);
    addAndMakeVisible (plate, -1);
    // allSix, emphasisRow: hidden (addChildComponent). footer: visible.
    // The overlays over the whole bench, hidden until opened; the dialog above the browser.
    addChildComponent (browser, -1);
    addChildComponent (saveDialog, -1);

    presetBar.onOpenBrowser = [this]
    { browser.open(); };
    presetBar.onSave = [this]
    { saveDialog.open(); };
    browser.onSaveAs = [this]
    { saveDialog.open(); };
    browser.onPresetChanged = [this]
    { presetBar.refresh(); };
    saveDialog.onClosed = [this]
    { presetBar.refresh(); };
    header.onViewChosen = [this] (View v)
    { setView (v); };
    strip.onFocusStation = [this] (int station)
    { setFocusStation (station); };
    // The all-six view's onFocusStation and the footer's onLayoutChanged follow here.

    setFocusStation (focusStation);
}

BenchView::~BenchView() = default;

PanelExtents BenchView::panelExtents() const
{
    return { DetailPlate::getPreferredHeight(), allSixWidth(), allSixHeight(), emphasisRowHeight(), closedFooterHeight };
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
    // 1. Header levels.
    header.updateLevels();

    // 2. The preset bar.
    presetBar.refresh();

    // 3. The footer's read-outs join here.

    // 4. By view: the plate (and its pointer, which follows a gliding tile) in focus; the
    // all-six view's refresh joins here for allSix; nothing in emphasis.
    if (view == View::focus)
    {
        plate.refresh();
        plate.setPointerX (strip.focusedTileCentreX());
    }

    // 5. Chain order, in every view, also while the strip is hidden.
    strip.pollOrder();
}

void BenchView::setView (View newView)
{
    if (newView == view)
        return;

    view = newView;
    header.setView (view);

    plate.setVisible (view == View::focus);
    // allSix shows in allSix, emphasisRow in emphasis.
    strip.setVisible (view != View::allSix);

    // The analyser well's chips show outside the emphasis view (setChipsVisible) here.

    resized();
    repaint();

    if (onPreferredSizeChanged)
        onPreferredSizeChanged();
}

void BenchView::setFocusStation (int station)
{
    focusStation = juce::jlimit (0, numStations - 1, station);

    strip.setFocus (focusStation);
    plate.setStation (focusStation);
    // The all-six view's, the emphasis row's and the analyser well's setFocusStation /
    // setStation follow here.
    plate.setPointerX (strip.focusedTileCentreX());
    // The analyser well taps the focused station here (setTap with the station + 1).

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
    const auto layout = currentLayout();

    header.setBounds (layout.header);
    presetBar.setBounds (layout.presetBar);
    // analyserWell takes layout.analyserWell here.

    if (layout.strip.has_value())
        strip.setBounds (*layout.strip);

    if (layout.plate.has_value())
        plate.setBounds (*layout.plate);

    // allSix, emphasisRow and footer take their rectangles here.

    browser.setBounds (layout.overlay);
    saveDialog.setBounds (layout.overlay);

    if (view == View::focus)
        plate.setPointerX (strip.focusedTileCentreX());
}

} // namespace ox::bench
