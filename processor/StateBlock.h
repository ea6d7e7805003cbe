#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ox
{

/** The tree that a state block holds, ready for `replaceState`: an invalid tree unless the
    block is binary-wrapped XML whose root has the parameter tree's own type. Every parameter
    value that is not a finite number is replaced by that parameter's default, so nothing
    read from a damaged block can reach the audio thread as a NaN or an infinity. */
juce::ValueTree readStateBlock (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& state);

/** The current state as a block: the tree with "schemaVersion" 1, as binary-wrapped XML. */
void writeStateBlock (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData);

} // namespace ox
