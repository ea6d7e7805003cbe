/*
 * Mirrors the "bypass" parameter inverted: engaged means bypass is off. Only the attachment's
 * callback changes the state. A click asks for the opposite value and waits for that callback,
 * which repaints and fires onStateChanged only on a real change, so the owner can re-lay out for
 * the new word's width.
 */
#include "editor/controls/MasterSwitch.h"

#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    juce::Font wordFont() { return monoFont (10.0f, 0.18f, true); }

    juce::String wordFor (bool engaged) { return engaged ? "ENGAGED" : "BYPASSED"; }
} // namespace

MasterSwitch::MasterSwitch (juce::AudioProcessorValueTreeState& tree)
    : apvts (tree)
{
    setComponentID ("bypass");

    if (auto* parameter = apvts.getParameter ("bypass"))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this] (float value)
            {
                // A value above one half means bypassed, so engaged is its negation.
                const bool nowEngaged = ! (value > 0.5f);
                const bool changed = nowEngaged != engaged;
                engaged = nowEngaged;
                repaint();

                // During sendInitialUpdate in the constructor, onStateChanged is still unset, so
                // starting bypassed fires nothing.
                if (changed && onStateChanged != nullptr)
                    onStateChanged();
            },
            nullptr);
        attachment->sendInitialUpdate();
    }
}

MasterSwitch::~MasterSwitch() = default;

int MasterSwitch::getPreferredWidth() const
{
    return (int) std::ceil (textWidth (wordFor (engaged), wordFont())) + 47;
}

void MasterSwitch::mouseDown (const juce::MouseEvent&)
{
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (engaged ? 1.0f : 0.0f);
}

void MasterSwitch::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const auto w = getWidth(), h = getHeight();

    g.setColour (pal.ink.withAlpha (engaged ? 1.0f : 0.5f));
    g.fillRect (getLocalBounds());

    // The word's box starts 14 in and stops 33 short of the right edge, leaving room for the lamp.
    drawLabel (g, wordFor (engaged), { 14, 0, w - 47, h }, pal.surface.withAlpha (engaged ? 1.0f : 0.6f), wordFont(), juce::Justification::centredLeft);

    g.setColour (engaged ? accentColour : juce::Colour (0xffefe9d8).withAlpha (0.22f));
    // The 11-unit lamp ends 12 from the right edge and is centred vertically, from h/2 - 5 to h/2
    // + 6.
    g.fillRect (w - 23, h / 2 - 5, 11, 11);
}

} // namespace ox::bench
