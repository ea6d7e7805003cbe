#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{

/** Listens to one parameter and counts what a host would see of it. */
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    int begins = 0;
    int ends = 0;
    int changes = 0;
    int changesOutsideGesture = 0; // value changes a host would record without a gesture around them
    int misnested = 0; // a begin while a gesture is open, or an end without one

private:
    void parameterValueChanged (int, float) override
    {
        ++changes;
        if (begins == ends)
            ++changesOutsideGesture;
    }

    void parameterGestureChanged (int, bool starting) override
    {
        if (starting ? begins != ends : begins == ends)
            ++misnested;
        starting ? ++begins : ++ends;
    }

    juce::AudioProcessorParameter& parameter;
};

} // namespace testsupport
