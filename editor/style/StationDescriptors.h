#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ox::bench
{

/** One knob cell of a station: the parameter id is the station's prefix plus idSuffix. */
struct KnobCellSpec
{
    const char* idSuffix; // "_thresh", "_drive", ...
    const char* label; // "Thresh", "Drive", ...
};

/** One circuit model of a station, in the choice order of its "_model" parameter. */
struct CircuitModelSpec
{
    const char* name; // equal to the model's choice text
    juce::CharPointer_UTF8 caption; // upper case, parts separated by a middle dot
    int glyph; // pictogram number 0..9
};

/** A station's display texts. */
struct StationLabelSet
{
    const char* line1; // the name over two lines on a station tile
    const char* line2; // may be empty
    const char* fullName; // the name on one line
    const char* tagline;
};

/** The knob cells of a station type: 2 up, 3 sat, 4 lim, 5 clip, any other value the
    compressor cells. */
const std::vector<KnobCellSpec>& knobCellsFor (int stationType);

/** The circuit models of a station type, chosen as for knobCellsFor. */
const std::vector<CircuitModelSpec>& circuitModelsFor (int stationType);

/** Eight relative levels (0..1) of harmonics 2 to 9 of a model of the sat, lim or clip
    station (model clamped to that station's models); zeros for every other station. */
const float* harmonicPrintFor (int stationType, int model);

/** The display texts of a station, index clamped to 0..5. */
const StationLabelSet& stationLabels (int station);

} // namespace ox::bench
