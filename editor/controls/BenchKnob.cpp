#include "editor/controls/BenchKnob.h"

#include "editor/controls/SliderTravel.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    constexpr float dialSize = 80.0f;
    constexpr float dialCentre = 40.0f;

    // Knob angles: degrees from twelve o'clock, clockwise, in the 80 x 80 dial.
    juce::Point<float> dialPoint (float angleDegrees, float radius)
    {
        const auto a = juce::degreesToRadians (angleDegrees - 90.0f);
        return { dialCentre + radius * std::cos (a), dialCentre + radius * std::sin (a) };
    }
} // namespace

BenchKnob::BenchKnob()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRotaryParameters (juce::MathConstants<float>::pi / 4.0f, juce::MathConstants<float>::pi * 7.0f / 4.0f, true);
    // A 170-unit drag sweeps the whole range.
    setMouseDragSensitivity (170);
    setWantsKeyboardFocus (true);
}

BenchKnob::~BenchKnob() = default;

void BenchKnob::setAccent (juce::Colour newAccent, bool shouldBeLit)
{
    if (newAccent == accent && shouldBeLit == lit)
        return;

    accent = newAccent;
    lit = shouldBeLit;
    repaint();
}

void BenchKnob::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const auto width = (float) getWidth(), height = (float) getHeight();
    const auto s = juce::jmin (width, height);
    if (s <= 0.0f)
        return;

    // The keys' mark: brackets in the accent at the corners of the dial's square, outside
    // the ticks, where nothing else is drawn, 2 units thick whatever the dial's size.
    if (hasKeyboardFocus (false))
        fillCornerBrackets (g, { (width - s) / 2.0f, (height - s) / 2.0f, s, s }, std::round (s * 0.2f), accent);

    // Everything below is drawn in dial units; the transform scales strokes with the dial.
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (s / dialSize).translated ((width - s) / 2.0f, (height - s) / 2.0f));

    const auto p = (float) drawnProportion (*this);
    const auto valueAngle = 270.0f * p - 135.0f;

    for (int i = 0; i <= 10; ++i)
    {
        const auto major = i % 5 == 0;
        const auto angle = 27.0f * (float) i - 135.0f;
        g.setColour (pal.ink.withAlpha (major ? 0.75f : 0.4f));
        g.drawLine ({ dialPoint (angle, major ? 30.0f : 33.0f), dialPoint (angle, 38.0f) }, major ? 2.0f : 1.0f);
    }

    if (p > 0.005f)
    {
        juce::Path arc;
        arc.addCentredArc (dialCentre, dialCentre, 34.0f, 34.0f, 0.0f, -2.3561945f, juce::degreesToRadians (valueAngle), true);
        g.setColour (lit ? accent : pal.inkSoft);
        g.strokePath (arc, juce::PathStrokeType (4.0f));
    }

    if (lit)
    {
        g.setColour (accent);
        g.fillEllipse (14.0f, 14.0f, 52.0f, 52.0f);
    }

    g.setColour (pal.ink);
    g.drawEllipse (15.0f, 15.0f, 50.0f, 50.0f, 2.0f);

    juce::Path pointer;
    pointer.addRectangle (-1.5f, -21.84f, 3.0f, 17.16f);
    pointer.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians (valueAngle)).translated (dialCentre, dialCentre));
    g.setColour (lit ? inkFor (accent).ink : pal.ink);
    g.fillPath (pointer);
}

} // namespace ox::bench
