#pragma once

#include "presets/FactoryPreset.h"
#include "presets/ParameterValueList.h"

namespace ox
{

/** The 240 values that a factory preset sets: the six positions in chain order, every
    station's block with its emphasis, then "global_mix", "autogain_mode" and "push".
    Setup parameters are never part of it. */
ParameterValueList factoryPresetValues (const FactoryPreset& preset);

/** Appends the 29 values of one station's emphasis block. station: a StationType, 0..5. */
void appendEmphasisValues (ParameterValueList& list, int station, const EmphasisSettings& emphasis);

/** The station's id prefix followed by the suffix: (3, "_drive") gives "sat_drive". */
juce::String makeStationParameterId (int station, const juce::String& suffix);

void addParameterValue (ParameterValueList& list, const juce::String& id, float value);

} // namespace ox
