/*
 * Editor helpers that read the processor's parameter tree without a lock: whether a station runs,
 * which comes from its "_bypass" value, and the chain order, which comes from the "_pos" values
 * sorted by the engine's own sorter. Also station labels and text row boxes.
 */
#include "editor/BenchShared.h"

#include "engine/RackLayout.h"

#include <algorithm>
#include <cmath>

namespace ox::bench
{

bool isStationOn (LumLumAudioProcessor& processor, int station)
{
    if (station < 0 || station >= numStations)
        return false;

    const auto id = juce::String (stationSpecs[station].idPrefix) + "_bypass";
    // The fallback 1.0 makes a missing parameter count as bypassed.
    return rawParameterValue (processor, id, 1.0f) <= 0.5f;
}

float rawParameterValue (LumLumAudioProcessor& processor, const juce::String& parameterId, float fallback)
{
    if (auto* value = processor.apvts.getRawParameterValue (parameterId))
        return value->load (std::memory_order_relaxed);

    return fallback;
}

void orderFromPositions (LumLumAudioProcessor& processor, int order[numStations])
{
    float positions[numStations];
    // Every station is passed as not bypassed.
    const bool bypass[numStations] {};
    for (int i = 0; i < numStations; ++i)
    {
        // Default positions spread stations evenly, for example station 0 at 0.0, station 2 at 0.4
        // and station 5 at 1.0.
        const auto fallback = (float) i / 5.0f;
        const auto value = rawParameterValue (processor, juce::String (stationSpecs[i].idPrefix) + "_pos", fallback);
        positions[i] = std::isfinite (value) ? value : fallback;
    }

    const auto layout = sortStagesByPosition (positions, bypass);
    std::copy (std::begin (layout.order), std::end (layout.order), order);
}

juce::String stationNumberText (int station)
{
    // For example, station 0 gives "01" and station 9 gives "10".
    return juce::String (station + 1).paddedLeft ('0', 2);
}

juce::Rectangle<int> textRowBounds (int x, int y, int width, const juce::Font& font)
{
    // For example, a font height of 13.2 gives a row 14 + 2 = 16 units tall.
    return { x, y, width, (int) std::ceil (font.getHeight()) + 2 };
}

} // namespace ox::bench
