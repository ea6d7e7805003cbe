#pragma once

#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ox::bench
{

/** True while the station (0..5) runs: its "_bypass" value is at most 0.5. A station whose
    parameter the tree lacks, or an index outside 0..5, counts as off. */
bool isStationOn (LumLumAudioProcessor& processor, int station);

/** The plain (not normalised) value of a parameter, read without a lock, or the fallback when
    the tree holds no parameter of that id. */
float rawParameterValue (LumLumAudioProcessor& processor, const juce::String& parameterId, float fallback);

/** The chain order that the stations' "_pos" values give, as the engine sorts them: station
    indices by ascending position, equal positions in station order, a position that is no
    number counted as the station's default. Every panel that follows the chain reads it
    here, so they agree at once after a drop, a preset, automation or a loaded state, with or
    without audio running (the processor publishes its order only from an audio block). */
void orderFromPositions (LumLumAudioProcessor& processor, int order[numStations]);

/** The station number as shown on the bench: index + 1, at least two digits ("01" ... "06"). */
juce::String stationNumberText (int station);

/** The box of one line of text at (x, y), width wide: the font's height rounded up, plus 2. */
juce::Rectangle<int> textRowBounds (int x, int y, int width, const juce::Font& font);

} // namespace ox::bench
