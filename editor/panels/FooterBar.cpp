/*
 * Draws and lays out the footer: a 30-unit toggle strip that is always shown, and an advanced
 * panel of global controls that a click on the strip opens or closes. The controls are built once
 * in the constructor; after that they are only shown, hidden and placed. layoutFor gives their
 * open-state places, and paint uses the same layout for the rule and readouts. updateReadouts is
 * polled to copy the processor's crest and auto-gain atomics, and it repaints only when a shown
 * figure changes. Each toggle calls onLayoutChanged, because getPreferredHeight depends on it.
 */
#include "editor/panels/FooterBar.h"

#include "editor/BenchShared.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    // This is the bar's height while closed and the band at the top that takes toggle clicks.
    constexpr int closedHeight = 30;
    constexpr int knobSize = 46;
    constexpr int controlTop = 42;
    constexpr int stripGap = 12;

    juce::Font toggleFont() { return monoFont (8.0f, 0.2f, true); }
    juce::Font closedReadoutFont() { return monoFont (8.0f, 0.13f, true); }
    juce::Font crestFont() { return monoFont (9.0f, 0.13f, true); }

    int toggleRowHeight() { return (int) std::ceil (toggleFont().getHeight()) + 2; }

    juce::String middleDot() { return juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")); }
    juce::String arrow() { return juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")); }

    // Empty once auto gain has settled; otherwise a separator and SETTLING.
    juce::String settlingSuffix (bool settled) { return settled ? juce::String() : " " + middleDot() + " SETTLING"; }

    // Compares at the one decimal the readouts show: 3.04 and 2.96 both round to 30 and count as
    // equal, while 3.04 and 3.06 do not.
    bool sameTenths (float shown, float now) { return juce::roundToInt (shown * 10.0f) == juce::roundToInt (now * 10.0f); }
} // namespace

FooterBar::FooterBar (LumLumAudioProcessor& p)
    : processor (p)
{
    addCell ("in_gain", "In Trim");
    addCell ("push", "Push");
    addCell ("out_gain", "Volume");

    const auto& pal = palette();
    auto& apvts = processor.apvts;

    globalMix = std::make_unique<Fader> (apvts, "global_mix", "Global Mix");
    globalMix->setAccent (pal.ink, true);
    addAndMakeVisible (*globalMix, -1);

    delta = std::make_unique<Chip> (apvts, "delta", "Delta");
    delta->setAccent (pal.ink);
    addAndMakeVisible (*delta, -1);

    addChoiceStrip (latencyStrip, "latency_class", { { "LIVE" }, { "NORMAL" }, { "MASTERING" } });
    addChoiceStrip (oversamplingStrip, "os_factor", { { "1x" }, { "2x" }, { "4x" }, { "8x" }, { "16x" } });
    addChoiceStrip (autoGainStrip, "autogain_mode", { { "OFF" }, { "STATIC" }, { "PEAK" } });

    // The bar starts closed, so every control stays hidden until the first toggle.
    showControls (false);
}

FooterBar::~FooterBar() = default;

void FooterBar::addCell (const juce::String& parameterId, const juce::String& label)
{
    auto* cell = cells.add (new KnobCell (processor.apvts, parameterId, label, knobSize));
    cell->setAccent (palette().ink, true);
    addAndMakeVisible (cell, -1);
}

void FooterBar::addChoiceStrip (std::unique_ptr<CellStrip>& strip, const juce::String& parameterId, std::vector<CellStrip::Item> items)
{
    strip = std::make_unique<CellStrip>();
    strip->setItems (std::move (items));
    strip->font = monoFont (8.0f, 0.12f, true);
    strip->repaint();
    addAndMakeVisible (*strip, -1);
    // Each link is made after its strip exists and kept in choiceLinks for the bar's lifetime.
    choiceLinks.push_back (linkChoice (processor.apvts, parameterId, *strip));
}

void FooterBar::showControls (bool shouldShow)
{
    for (auto* cell : cells)
        cell->setVisible (shouldShow);
    for (juce::Component* c : { (juce::Component*) globalMix.get(), (juce::Component*) delta.get(), (juce::Component*) latencyStrip.get(), (juce::Component*) oversamplingStrip.get(), (juce::Component*) autoGainStrip.get() })
        c->setVisible (shouldShow);
}

int FooterBar::openHeight()
{
    // The knob cell height, the toggle text height and 74 units of fixed margins.
    return KnobCell::heightFor (knobSize) + (int) std::ceil (toggleFont().getHeight()) + 74;
}

int FooterBar::getPreferredHeight() const
{
    return advancedOpen ? openHeight() : closedHeight;
}

FooterBar::OpenLayout FooterBar::layoutFor (int width, int deltaWidth)
{
    const int ch = KnobCell::heightFor (knobSize);
    OpenLayout l;

    for (int k = 0; k < 3; ++k)
        l.cells[(size_t) k] = { 16 + 74 * k, controlTop, 64, ch };

    const int x = 16 + 74 * 3;
    const int fh = Fader::preferredHeight();
    l.globalMix = { x + 10, controlTop + (ch - fh) / 2, 150, fh };

    // The strips share the room between the fader and the delta chip, centred when they fit.
    const int sx = x + 180;
    const int right = width - deltaWidth - 36;
    // Strip width is held to 120..250, from the room between x 418 and 20 units before the delta
    // chip. At width 1200 with an 80-unit chip, (1084 - 418 - 24) / 3 = 214; the strips then fill
    // the room exactly, so they start at 418. At width 1600, 347 is held to 250; that leaves 292
    // spare, so they start at 418 + 146 = 564.
    const int sw = juce::jlimit (120, 250, (right - sx - 2 * stripGap) / 3);
    // When the strips overflow the room, nothing is centred and they start at sx.
    const int left = sx + juce::jmax (0, right - sx - (3 * sw + 2 * stripGap)) / 2;
    const int sy = controlTop + (ch - 28) / 2;

    for (int k = 0; k < 3; ++k)
        l.strips[(size_t) k] = { left + k * (sw + stripGap), sy, sw, 28 };

    l.delta = { width - deltaWidth - 16, sy, deltaWidth, 28 };
    l.rule = { 16, ch + 50, width - 32, 1 };
    l.crestReadout = { width - 416, ch + 59, 400, toggleRowHeight() };
    l.autoGainReadout = { 16, ch + 59, width - 32, toggleRowHeight() };
    return l;
}

void FooterBar::updateReadouts()
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const float inputCrest = processor.inputCrestDb.load (relaxed);
    const float outputCrest = processor.outputCrestDb.load (relaxed);
    const float autoGain = processor.autoGainDb.load (relaxed);
    const bool settled = processor.autoGainSettled.load (relaxed);

    // Nothing repaints while all three figures keep their shown tenth and the settled flag is
    // unchanged.
    if (sameTenths (shownInputCrestDb, inputCrest) && sameTenths (shownOutputCrestDb, outputCrest)
        && sameTenths (shownAutoGainDb, autoGain) && settled == shownSettled)
        return;

    // The exact values are stored; only the comparison above rounds them.
    shownInputCrestDb = inputCrest;
    shownOutputCrestDb = outputCrest;
    shownAutoGainDb = autoGain;
    shownSettled = settled;
    repaint();
}

juce::String FooterBar::crestText (float inputCrestDb, float outputCrestDb)
{
    return "CREST " + juce::String (inputCrestDb, 1) + " " + arrow() + " " + juce::String (outputCrestDb, 1) + " dB";
}

juce::String FooterBar::autoGainText (float autoGainDb, bool settled)
{
    return "AUTO GAIN " + formatValue (autoGainDb, 1) + " dB" + settlingSuffix (settled);
}

void FooterBar::mouseDown (const juce::MouseEvent& e)
{
    // Only clicks inside the toggle strip toggle; clicks on the open panel's background below it
    // are ignored.
    if (e.getPosition().y > closedHeight)
        return;

    advancedOpen = ! advancedOpen;
    showControls (advancedOpen);
    resized();
    repaint();

    // The preferred height has just changed, so the owner is told and can resize the bar.
    if (onLayoutChanged)
        onLayoutChanged();
}

void FooterBar::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const int w = getWidth();

    g.fillAll (pal.ruleFaint);
    frameBox (g, getLocalBounds(), pal.rule);

    const auto tf = toggleFont();
    const int th = toggleRowHeight();
    const auto toggleColour = advancedOpen ? pal.ink : pal.inkSoft;
    const auto toggleText = "ADVANCED " + middleDot() + (advancedOpen ? " HIDE" : " MASTER, OVERSAMPLING, LATENCY, AUTO GAIN");
    drawLabel (g, toggleText, { 16, 9, w - 32, th }, toggleColour, tf, juce::Justification::centredLeft);

    // Chevron: up while open, down while closed.
    const float cx = (float) w - 22.0f, cy = (float) th * 0.5f + 9.0f;
    // When open, tip is -2: the chevron's ends sit below its centre and its middle above, so it
    // points up. When closed, +2 reverses it.
    const float tip = advancedOpen ? -2.0f : 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.0f, cy - tip);
    chevron.lineTo (cx, cy + tip);
    chevron.lineTo (cx + 4.0f, cy - tip);
    g.setColour (toggleColour);
    g.strokePath (chevron, juce::PathStrokeType (1.6f));

    const auto crest = crestText (shownInputCrestDb, shownOutputCrestDb);
    const auto gain = autoGainText (shownAutoGainDb, shownSettled);

    // While closed, both readouts share one right-aligned line that ends at w - 56, left of the
    // chevron.
    if (! advancedOpen)
    {
        const auto line = crest + "   " + middleDot() + "   " + gain;
        drawLabel (g, line, { w - 476, 9, 420, th }, pal.inkSoft, closedReadoutFont(), juce::Justification::centredRight);
        return;
    }

    const auto l = layoutFor (w, delta->getPreferredWidth());
    g.setColour (pal.rule);
    g.fillRect (l.rule);
    drawLabel (g, crest, l.crestReadout, pal.ink, crestFont(), juce::Justification::centredRight);
    drawLabel (g, gain, l.autoGainReadout, pal.inkSoft, tf, juce::Justification::centred);
}

void FooterBar::resized()
{
    // While closed, the hidden controls keep whatever bounds they last had.
    if (! advancedOpen)
        return;

    const auto l = layoutFor (getWidth(), delta->getPreferredWidth());
    for (int k = 0; k < cells.size(); ++k)
        cells[k]->setBounds (l.cells[(size_t) k]);
    globalMix->setBounds (l.globalMix);
    latencyStrip->setBounds (l.strips[0]);
    oversamplingStrip->setBounds (l.strips[1]);
    autoGainStrip->setBounds (l.strips[2]);
    delta->setBounds (l.delta);
}

} // namespace ox::bench
