/*
 * A toggle tag bound to a bool parameter through a ParameterAttachment. A click asks for the
 * opposite value, and only the attachment's callback changes `on` and repaints, so the drawn state
 * follows the parameter. Layout width is measured on the upper-cased label in the same font that
 * paint uses.
 */
#include "editor/controls/Chip.h"

#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    juce::Font chipFont() { return monoFont (9.0f, 0.08f, true); }
} // namespace

Chip::Chip (juce::AudioProcessorValueTreeState& tree, const juce::String& id, juce::String text)
    : apvts (tree), parameterId (id), label (std::move (text))
{
    setComponentID (parameterId);

    if (auto* parameter = apvts.getParameter (parameterId))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this] (float value)
            {
                // Any value above one half reads as on.
                on = value > 0.5f;
                repaint();
            },
            nullptr);
        attachment->sendInitialUpdate();
    }
}

Chip::~Chip() = default;

void Chip::setAccent (juce::Colour newAccent)
{
    if (newAccent == accent)
        return;

    accent = newAccent;
    repaint();
}

void Chip::setOnDark (bool shouldBeOnDark)
{
    if (shouldBeOnDark == onDark)
        return;

    onDark = shouldBeOnDark;
    repaint();
}

int Chip::getPreferredWidth() const
{
    // The label is measured upper-cased because that is how paint draws it.
    return (int) std::ceil (textWidth (label.toUpperCase(), chipFont())) + 16;
}

void Chip::mouseDown (const juce::MouseEvent&)
{
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);
}

void Chip::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const auto fill = on ? accent : juce::Colours::transparentBlack;
    // When off on the dark well, the outline is paper at 35% and the text is paper at 75%. When
    // on, the text takes the ink that inkFor pairs with the accent.
    const auto outline = on ? accent : (onDark ? pal.paper.withAlpha (0.35f) : pal.rule);
    const auto text = on ? inkFor (accent).ink : (onDark ? pal.paper.withAlpha (0.75f) : pal.ink);

    fillAndFrame (g, getLocalBounds(), fill, outline);
    drawLabel (g, label.toUpperCase(), getLocalBounds(), text, chipFont(), juce::Justification::centred);
}

} // namespace ox::bench
