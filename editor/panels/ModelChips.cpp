/*
 * Shows the circuit models of one station as wrapping chips, lights the selected one and links the
 * selection to that station's model parameter. setStation swaps the parameter attachment, whose
 * callback modelValueChanged turns the parameter's value into a chip index and reports changes
 * through onModelChanged. chipBounds is the one layout routine that paint, mouseDown and heightFor
 * all ask where a chip lies.
 */
#include "editor/panels/ModelChips.h"

#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "editor/style/StationDescriptors.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    juce::Font chipFont() { return monoFont (9.0f, 0.08f, true); }

    constexpr int chipHeight = 28;
    constexpr int chipGap = 5;
    constexpr int rowPitch = 33;
} // namespace

ModelChips::ModelChips (LumLumAudioProcessor& p)
    : processor (p)
{
    setStation (3);
}

ModelChips::~ModelChips() = default;

int ModelChips::modelCount() const
{
    return (int) circuitModelsFor (station).size();
}

void ModelChips::setStation (int newStation)
{
    station = newStation;

    const auto id = juce::String (stationSpecs[juce::jlimit (0, numStations - 1, station)].idPrefix) + "_model";
    setComponentID (id);

    // The old attachment goes first, so the previous station's parameter stops calling back into
    // this component.
    attachment.reset();

    if (auto* parameter = processor.apvts.getParameter (id))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value)
            { modelValueChanged (value); },
            nullptr);
        // This reports the new parameter's current value at once, so selected follows the new
        // station before the clamp below.
        attachment->sendInitialUpdate();
    }

    // Without a parameter to report the new station's model, the old one may lie beyond the
    // new station's models: keep the lit chip one of them. (Clamped before the report, a chip
    // that moved would look unchanged and go unreported.)
    const auto clamped = juce::jlimit (0, modelCount() - 1, selected);
    if (clamped != selected)
    {
        selected = clamped;
        if (onModelChanged != nullptr)
            onModelChanged();
    }

    repaint();
}

void ModelChips::modelValueChanged (float value)
{
    // A NaN or infinite value counts as 0, and a finite one is bounded before rounding so the cast
    // to int cannot overflow. For example, 2.6 with three models rounds to 3 and is clamped to
    // chip 2.
    const auto rounded = std::isfinite (value) ? (int) std::round (juce::jlimit (-1.0e6f, 1.0e6f, value)) : 0;
    const auto index = juce::jlimit (0, modelCount() - 1, rounded);
    if (index == selected)
        return;

    selected = index;
    repaint();

    if (onModelChanged != nullptr)
        onModelChanged();
}

juce::Rectangle<int> ModelChips::chipBounds (int index, int width) const
{
    const auto& models = circuitModelsFor (station);
    const auto font = chipFont();
    int x = 0, y = 0;

    for (int i = 0; i < (int) models.size(); ++i)
    {
        const auto w = (int) std::ceil (textWidth (juce::String (models[(size_t) i].name).toUpperCase(), font)) + 16;
        // A chip wraps only when it is not first in its row, so a chip wider than the component
        // still gets a row of its own at x 0. With width 200 and chips 90, 90 and 60 wide, the
        // second starts at 95 and the third wraps to y 33.
        if (x > 0 && x + w > width)
        {
            x = 0;
            y += rowPitch;
        }

        if (i == index)
            return { x, y, w, chipHeight };

        x += w + chipGap;
    }

    // An index past the last chip, or below 0, gives an empty rectangle, so heightFor gives 0 when
    // there are no models.
    return {};
}

int ModelChips::heightFor (int width) const
{
    return chipBounds (modelCount() - 1, width).getBottom();
}

void ModelChips::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    for (int i = 0; i < modelCount(); ++i)
    {
        if (chipBounds (i, getWidth()).contains (pos))
        {
            if (attachment != nullptr)
                attachment->setValueAsCompleteGesture ((float) i);
            return;
        }
    }
}

void ModelChips::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const auto& models = circuitModelsFor (station);
    const auto colour = stationColour (station);
    const auto font = chipFont();

    for (int i = 0; i < (int) models.size(); ++i)
    {
        const auto chip = chipBounds (i, getWidth());
        const bool lit = i == selected;

        if (lit)
            fillAndFrame (g, chip, colour, colour);
        else
            fillAndFrame (g, chip, juce::Colours::transparentBlack, pal.rule);

        drawLabel (g, juce::String (models[(size_t) i].name).toUpperCase(), chip, lit ? inkFor (colour).ink : pal.ink, font, juce::Justification::centred);
    }
}

} // namespace ox::bench
