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

} // namespace testsupport
