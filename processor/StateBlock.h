#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ox
{

/** The most XML text a state block may hold: a real one, with every parameter away from its
    default and the longest identity, every character of it written as a reference, is about
    20 KB; this leaves twelve times that, and a block four times a real one restores. A longer
    one is refused unread, so that any block is read or refused in milliseconds. */
inline constexpr int maxStateBlockTextBytes = 256 * 1024;

/** The tree that a state block holds, ready for `replaceState`: an invalid tree unless the
    block is binary-wrapped XML of at most maxStateBlockTextBytes whose root has the parameter
    tree's own type. Every parameter value becomes the number that the parameter will hold, its
    range and step applied; one that is no finite number becomes that parameter's default, so
    nothing read from a damaged block can reach the audio thread as a NaN or an infinity, and
    the next block holds the values in force. */
juce::ValueTree readStateBlock (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& state);

/** The current state as a block: the tree with "schemaVersion" 1, as binary-wrapped XML. */
void writeStateBlock (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData);

} // namespace ox
