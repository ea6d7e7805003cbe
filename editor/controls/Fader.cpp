#include "editor/controls/Fader.h"

#include "editor/controls/SliderTravel.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    juce::Font labelFont() { return monoFont (8.0f, 0.12f, true); }

    int labelLineHeight() { return (int) std::ceil (labelFont().getHeight()) + 2; }
} // namespace

Fader::Fader (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId, juce::String text)
    : label (std::move (text))
{
    setComponentID (parameterId);
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (true);

    if (apvts.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, parameterId, *this);

    onValueChange = [this]
    { repaint(); };
}

Fader::~Fader() = default;

int Fader::preferredHeight()
{
    return labelLineHeight() + 4 + 7;
}

void Fader::setAccent (juce::Colour newAccent, bool shouldBeLit)
{
    if (newAccent == accent && shouldBeLit == lit)
        return;

    accent = newAccent;
    lit = shouldBeLit;
    repaint();
}

juce::Rectangle<int> Fader::barBounds() const
{
    const auto h = getHeight();
    const auto lineH = juce::jmin (h, labelLineHeight());
    const auto gap = juce::jmin (4, h - lineH);
    const auto y = lineH + gap;
    return { 0, y, getWidth(), juce::jmin (7, h - y) };
}

juce::String Fader::getValueText() const
{
    // Always a percentage, whatever unit the parameter itself carries. A value that is no
    // number reads as the start of the travel, where the bar draws it.
    const auto value = std::isfinite (getValue()) ? getValue() : getMinimum();
    return juce::String ((int) std::nearbyint (value)) + " %";
}

void Fader::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const auto w = getWidth();
    const auto line = juce::Rectangle<int> (0, 0, w, juce::jmin (getHeight(), labelLineHeight()));
    const auto p = drawnProportion (*this);

    drawLabel (g, label.toUpperCase(), line, pal.inkSoft, labelFont(), juce::Justification::centredLeft);

    // The keys' mark: the read-out that the arrow keys move, inverted on the accent. A mark on
    // or around the bar would vanish into a full fill of the same colour, and there is no room
    // outside it.
    const auto valueText = getValueText();
    const auto valueFont = monoFont (8.0f, 0.0f, true);
    if (hasKeyboardFocus (false))
    {
        const auto boxWidth = juce::jmin (w, (int) std::ceil (textWidth (valueText, valueFont)) + 6);
        const auto box = line.withLeft (w - boxWidth);
        g.setColour (accent);
        g.fillRect (box);
        drawLabel (g, valueText, box, inkFor (accent).ink, valueFont, juce::Justification::centred);
    }
    else
    {
        drawLabel (g, valueText, line, pal.ink, valueFont, juce::Justification::centredRight);
    }

    const auto bar = barBounds();
    if (bar.getHeight() <= 0)
        return;

    g.setColour (pal.ruleFaint);
    g.fillRect (bar);

    const auto filled = juce::jmax ((int) std::nearbyint ((double) w * p), 0);
    g.setColour (lit ? accent : pal.inkSoft);
    g.fillRect (bar.withWidth (filled));

    frameBox (g, bar, pal.rule);
}

void Fader::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (onSliderTrack (e));
}

void Fader::mouseDrag (const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag (onSliderTrack (e));
}

bool Fader::keyPressed (const juce::KeyPress& key)
{
    // JUCE's slider steps by the parameter's resolution, a tenth of a percent, and the read-out
    // shows whole percent: most presses would show nothing. A press moves the shown figure one
    // up or down instead, landing on a whole percent.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    int step = 0;
    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey))
        step = 1;
    else if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::leftKey))
        step = -1;
    else
        return false;

    const auto shown = std::nearbyint (std::isfinite (getValue()) ? getValue() : getMinimum());
    setValue (juce::jlimit (getMinimum(), getMaximum(), shown + step), juce::sendNotificationSync);
    return true;
}

juce::MouseEvent Fader::onSliderTrack (const juce::MouseEvent& e) const
{
    // JUCE measures a linear slider between thumb insets at both ends, but the bar is drawn
    // edge to edge: carry the pointer's share of the drawn width over to JUCE's track.
    const auto start = getPositionOfValue (getMinimum());
    const auto end = getPositionOfValue (getMaximum());
    const auto share = e.position.x / (float) juce::jmax (1, getWidth());
    return e.withNewPosition (juce::Point<float> (start + (end - start) * share, e.position.y));
}

} // namespace ox::bench
