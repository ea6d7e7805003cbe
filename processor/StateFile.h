#pragma once

#include "processor/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ox
{

/** The processor's state block in a file that the user chose: what the standalone app's
    "Save current state..." writes and "Load a saved state..." reads. */
struct StateFile
{
    /** The longest file that can hold a state block the processor takes: the block's 8-byte
        header, its text and the text's closing zero byte. */
    static constexpr juce::int64 maxFileBytes = 8 + maxStateBlockTextBytes + 1;

    /** Writes the processor's state block to the file through the checked writer. On failure
        the error text becomes "Could not write " followed by the file's full path, and the
        file is left as it was. */
    static bool save (juce::AudioProcessor& processor, const juce::File& file, juce::String& error);

    /** Hands the file's bytes to the processor, whose own reader takes the state or refuses
        it. False, with the processor untouched, when the file cannot be read: missing, no
        regular file, or longer than any state block the processor takes. */
    static bool load (juce::AudioProcessor& processor, const juce::File& file);
};

} // namespace ox
