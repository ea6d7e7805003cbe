/*
 * Lays out and paints the bench's top band: a wordmark and subtitle on the left, and on the right
 * the master switch, the view tabs and the output and input level read-outs, all resting on the
 * bottom edge. resized places the two child controls from measured text widths. paint then draws
 * the read-outs leftwards from wherever the tabs ended up, so a wider switch word pushes
 * everything across. updateLevels is polled from outside and repaints only when a shown tenth
 * changes.
 */
#include "editor/panels/HeaderBar.h"

#include "editor/BenchShared.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    juce::Font tabFont() { return monoFont (9.0f, 0.15f, true); }
    juce::Font switchFont() { return monoFont (10.0f, 0.18f, true); }
    juce::Font readoutLabelFont() { return monoFont (8.0f, 0.2f, true); }
    juce::Font readoutValueFont() { return sansFontStretched (30.0f, 72.0f); }

    int ceilHeight (const juce::Font& font) { return (int) std::ceil (font.getHeight()); }
    int ceilWidth (const juce::String& text, const juce::Font& font) { return (int) std::ceil (textWidth (text, font)); }

    // A level in whole tenths of a dB, rounded: -12.34 gives -123 and -12.36 gives -124, so those
    // two differ, but -12.31 and -12.34 do not.
    int tenths (float db) { return juce::roundToInt (db * 10.0f); }

    const char* const tabTexts[] = { "FOCUS", "ALL SIX", "EMPHASIS" };
} // namespace

HeaderBar::HeaderBar (LumLumAudioProcessor& p)
    : processor (p), masterSwitch (p.apvts)
{
    std::vector<CellStrip::Item> items;
    for (const auto* text : tabTexts)
        items.push_back ({ text });
    tabs.setItems (std::move (items));

    tabs.font = tabFont();
    tabs.repaint();

    tabs.onSelect = [this] (int index)
    {
        // The tab index is clamped to the three views before the cast, so an index outside 0 to 2
        // still names a View.
        if (onViewChosen != nullptr)
            onViewChosen (static_cast<View> (juce::jlimit (0, 2, index)));
    };

    // The switch's word, and with it its width, changes with its state: "BYPASSED" needs more
    // room than "ENGAGED", and the tabs and read-outs move along with it.
    masterSwitch.onStateChanged = [this]
    {
        resized();
        repaint();
    };

    addAndMakeVisible (tabs, -1);
    addAndMakeVisible (masterSwitch, -1);
}

HeaderBar::~HeaderBar() = default;

void HeaderBar::setView (View view)
{
    tabs.setSelected (static_cast<int> (view));
}

void HeaderBar::updateLevels()
{
    const auto in = processor.inputLevelDb.load (std::memory_order_relaxed);
    const auto out = processor.outputLevelDb.load (std::memory_order_relaxed);

    if (tenths (in) == tenths (shownInputDb) && tenths (out) == tenths (shownOutputDb))
        return;

    shownInputDb = in;
    shownOutputDb = out;
    repaint();
}

void HeaderBar::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto th = ceilHeight (tabFont());

    // Each tab is its text's width plus 24 units of padding, and S is the whole strip's width.
    int S = 0;
    for (const auto* text : tabTexts)
        S += ceilWidth (text, tabFont()) + 24;

    const auto sw = masterSwitch.getPreferredWidth();
    const auto sh = ceilHeight (switchFont()) + 18;

    // The switch sits in the bottom-right corner and the tabs end 26 units to its left. With W
    // 1000, a 90-wide switch and S 200, the switch starts at 910 and the tabs at 684.
    masterSwitch.setBounds (W - sw, H - sh, sw, sh);
    tabs.setBounds (W - sw - S - 26, H - th - 18, S, th + 18);
}

void HeaderBar::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const auto W = getWidth(), H = getHeight();

    // Wordmark: "Lum", a red middle dot, "Lum".
    const auto F = serifFont (42.0f);
    const auto w1 = textWidth ("Lum", F);
    const auto w2 = textWidth (juce::CharPointer_UTF8 ("\xc2\xb7"), F);
    const auto h = ceilHeight (F);
    // Each piece starts where the previous one's measured width ends, so the three read as one
    // word.
    drawLabel (g, "Lum", { 0, 0, W, h + 2 }, pal.ink, F, juce::Justification::centredLeft);
    drawLabel (g, juce::CharPointer_UTF8 ("\xc2\xb7"), { juce::roundToInt (w1), 0, W, h + 2 }, signalColour, F, juce::Justification::centredLeft);
    drawLabel (g, "Lum", { juce::roundToInt (w1 + w2), 0, W, h + 2 }, pal.ink, F, juce::Justification::centredLeft);

    const auto subtitleFont = monoFont (9.0f, 0.24f, true);
    drawLabel (g,
               juce::String ("VURAVAZOVI BENCH ") + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + " SIX STATIONS",
               textRowBounds (0, h + 5, W, subtitleFont),
               pal.inkSoft,
               subtitleFont,
               juce::Justification::centredLeft);

    // Read-outs, right to left from the tabs.
    int x = tabs.getX() - 26;
    drawReadout (g, "OUTPUT", shownOutputDb, x);
    // drawReadout moved x to the output read-out's left edge; the rule stands 26 units beyond it
    // and the input read-out 26 beyond the rule.
    x -= 26;
    g.setColour (pal.rule);
    g.fillRect (x, H - 34, 1, 34);
    x -= 26;
    drawReadout (g, "INPUT", shownInputDb, x);
}

void HeaderBar::drawReadout (juce::Graphics& g, const juce::String& label, float value, int& x) const
{
    const auto& pal = palette();
    const auto H = getHeight();
    const auto L = readoutLabelFont();
    const auto V = readoutValueFont();
    const auto lh = ceilHeight (L) + 2;
    const auto vh = ceilHeight (V) + 2;

    const auto text = formatValue (value, 1);
    // Label and value share one right-aligned column as wide as the wider of the two, so they line
    // up on their right edge.
    const auto b = juce::jmax (ceilWidth (label, L), ceilWidth (text, V)) + 2;
    const auto left = x - b;

    drawLabel (g, label, { left, H - vh - lh - 5, b, lh }, pal.inkSoft, L, juce::Justification::centredRight);
    drawLabel (g, text, { left, H - vh, b, vh }, pal.ink, V, juce::Justification::centredRight);
    // Handing back the left edge lets the caller place the next item to the left of this one.
    x = left;
}

} // namespace ox::bench
