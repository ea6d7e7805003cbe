/*
 * Places a BenchKnob centred at the top of the cell, with the name and then a value line below it,
 * every position derived from the knob's size. updateValueText reads the text from the parameter
 * and runs on each knob value change. It splits off the unit so that paint can set the value and
 * unit in different fonts, squeezing both sideways when the line is too wide. heightFor adds up
 * the same pieces that paint places.
 */
#include "editor/controls/KnobCell.h"

#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    // A size of 72 uses the large type and 71 the small.
    bool usesSmallType (int size) { return size < 72; }

    juce::Font unitFont (int size) { return monoFont (usesSmallType (size) ? 8.0f : 9.0f, 0.0f, true); }

    int ceilToInt (float v) { return (int) std::ceil (v); }

    constexpr float fitMargin = 2.0f; // kept free at each side of a value line that had to be fitted
} // namespace

KnobCell::KnobCell (juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& name, int knobSize)
    : apvts (tree), parameterId (id), label (name), size (knobSize)
{
    addAndMakeVisible (knob, -1);
    knob.setTitle (label);
    setComponentID (parameterId);

    // The attachment is made only for a parameter the tree holds; otherwise the knob turns freely.
    if (apvts.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, parameterId, knob);

    // The texts are refreshed before the repaint, so paint draws the new value.
    knob.onValueChange = [this]
    {
        updateValueText();
        repaint();
    };
    // The attachment above has already synced the knob, so the first texts match the parameter.
    updateValueText();
}

KnobCell::~KnobCell() = default;

int KnobCell::heightFor (int size)
{
    // This matches paint's bottom edge, which is size + gap + (label height + 2) + 5 + (value
    // height + 2). The fixed part is the gap plus 9: 7 + 9 = 16 for small type and 9 + 9 = 18 for
    // large.
    return size + ceilToInt (labelFont (size).getHeight()) + ceilToInt (valueFont (size).getHeight()) + (usesSmallType (size) ? 16 : 18);
}

juce::Font KnobCell::labelFont (int size)
{
    return monoFont (usesSmallType (size) ? 8.0f : 9.0f, 0.1f, true);
}

juce::Font KnobCell::valueFont (int size)
{
    return sansFontStretched (usesSmallType (size) ? 13.0f : 16.0f, 78.0f);
}

void KnobCell::setAccent (juce::Colour accent, bool lit)
{
    knob.setAccent (accent, lit);
}

void KnobCell::setOnDark (bool shouldBeOnDark)
{
    if (shouldBeOnDark == onDark)
        return;

    onDark = shouldBeOnDark;
    repaint();
}

void KnobCell::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const auto small = usesSmallType (size);
    const auto lf = labelFont (size);
    auto vf = valueFont (size), uf = unitFont (size);
    const auto labelH = ceilToInt (lf.getHeight()) + 2;
    const auto valueH = ceilToInt (vf.getHeight()) + 2;
    const auto gap = small ? 7 : 9;
    const auto strong = onDark ? pal.paper : pal.ink;
    const auto soft = onDark ? pal.paper.withAlpha (0.62f) : pal.inkSoft;

    drawLabel (g, label.toUpperCase(), { 0, size + gap, getWidth(), labelH }, soft, lf, juce::Justification::centred);

    // Value and unit are centred together as one line.
    const auto y = size + gap + labelH + 5;
    const auto unitText = " " + unitString;
    auto vw = textWidth (valueString, vf);
    auto uw = unitString.isEmpty() ? 0.0f : textWidth (unitText, uf);

    // A line wider than the cell (a note with its frequency in a narrow cell) is set narrower
    // to fit, rather than running off both sides.
    const auto room = (float) getWidth() - 2.0f * fitMargin;
    if (room > 0.0f && vw + uw > room)
    {
        const auto squeeze = room / (vw + uw);
        vf.setHorizontalScale (vf.getHorizontalScale() * squeeze);
        uf.setHorizontalScale (uf.getHorizontalScale() * squeeze);
        vw = textWidth (valueString, vf);
        uw = unitString.isEmpty() ? 0.0f : textWidth (unitText, uf);
    }

    // This centres the value and unit as one line, using the widths after any squeeze.
    const auto x0 = juce::roundToInt (((float) getWidth() - vw - uw) / 2.0f);

    // Each box is 2 units wider than its rounded-up text so the glyphs are not clipped. The unit
    // box starts where the value's rounded width ends.
    drawLabel (g, valueString, { x0, y, ceilToInt (vw) + 2, valueH }, strong, vf, juce::Justification::centredLeft);

    if (unitString.isNotEmpty())
        drawLabel (g, unitText, { x0 + ceilToInt (vw), y, ceilToInt (uw) + 2, valueH }, soft, uf, juce::Justification::centredLeft);
}

void KnobCell::resized()
{
    knob.setBounds ((getWidth() - size) / 2, 0, size, size);
}

void KnobCell::updateValueText()
{
    auto* parameter = apvts.getParameter (parameterId);
    // An unbound cell keeps empty value and unit strings.
    if (parameter == nullptr)
        return;

    // The text is capped at 16 characters and trimmed so the endsWith test below sees no trailing
    // spaces.
    auto text = parameter->getText (parameter->getValue(), 16).trim();
    const auto unit = parameter->getLabel().trim();

    // Some parameters already write their unit; it is drawn separately, in the unit font.
    if (unit.isNotEmpty() && text.endsWith (unit))
        text = text.dropLastCharacters (unit.length()).trim();

    // A value that reads as zero carries no sign, as in formatValue.
    if (text.startsWithChar ('-'))
    {
        // A magnitude made only of zeros and points drops the sign: "-0.00" becomes "0.00".
        // Otherwise the hyphen is replaced by the UTF-8 character spelled out here, so "-3.5"
        // keeps its 3.5.
        const auto magnitude = text.substring (1);
        text = magnitude.containsOnly ("0.") ? magnitude : juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + magnitude;
    }

    // paint and the getters read these stored strings. They change only through this method.
    valueString = text;
    unitString = unit;
}

} // namespace ox::bench
