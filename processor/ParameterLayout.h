#pragma once

#include "engine/StationType.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ox
{

/** The values that differ between stations. */
struct StationParameterDefaults
{
    float thresholdDb;
    float ratio;
    float attackMs;
    float releaseMs;
    float kneeDb;
    float blend;
    float driveDb;
    float rmsWindowMs;
    bool bypassed;
};

extern const StationParameterDefaults stationParameterDefaults[numStations];
extern const int defaultModelIndex[numStations];
extern const float bandFrequencyDefaults[4];
extern const char* const noteNames[12];

constexpr int numParameters = 323;
constexpr int numStationParameters = 49;
constexpr int numBandTypes = 7;

/** The circuit models of a station's "_model" parameter, in choice order. */
juce::StringArray modelChoices (int stationType);
int numModels (int stationType);

juce::StringArray bandTypeChoices();
juce::StringArray emphasisRouteChoices();
juce::StringArray emphasisScopeChoices();
juce::StringArray latencyClassChoices();
juce::StringArray oversamplingChoices();
juce::StringArray autoGainModeChoices();

/** Every parameter of the system, in the order hosts see them. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               juce::NormalisableRange<float> range,
                                                               float defaultValue,
                                                               const juce::String& label);
std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& name, bool defaultValue);
std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id,
                                                                 const juce::String& name,
                                                                 const juce::StringArray& choices,
                                                                 int defaultIndex);

/** A range whose normalised middle sits at the geometric mean of start and end; interval 0. */
juce::NormalisableRange<float> geometricCentreRange (float start, float end);

/** "A2 (110.0 Hz)": the text of a MIDI note number. The length argument is ignored. */
juce::String formatMusicalNote (float value, int maximumLength);

} // namespace ox
