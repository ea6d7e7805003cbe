#pragma once

// What an app stored as it closed, read back into a processor of its own as a host would.

#include "processor/LumLumAudioProcessor.h"

#include <juce_core/juce_core.h>

namespace testsupport
{

struct ReloadedState
{
    explicit ReloadedState (const juce::MemoryBlock& block) : saved (block.getSize() > 0)
    {
        if (saved)
            processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** A parameter's plain value as the state left it. */
    float operator() (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    const bool saved;
    LumLumAudioProcessor processor;
};

/** The ids of the parameters whose values differ between two processors, with both values. */
inline juce::String differences (const LumLumAudioProcessor& expected, const LumLumAudioProcessor& actual)
{
    juce::StringArray changed;
    const auto& want = expected.getParameters();
    const auto& got = actual.getParameters();
    for (int i = 0; i < want.size(); ++i)
        if (want[i]->getValue() != got[i]->getValue())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (want[i]))
                changed.add (withId->paramID + " " + juce::String (want[i]->getValue()) + " -> " + juce::String (got[i]->getValue()));
    return changed.joinIntoString (", ");
}

} // namespace testsupport
