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

    /** The name and extension that a state file gets unless the user types another. */
    static inline const juce::String defaultFileName { "Lum Lum Vuravazovi state.oxstate" };

    enum class Choice
    {
        save,
        load
    };

    /** What the file chooser proposes, given the "lastStateFile" setting (the full path of the
        state file last chosen, or empty) and the user's documents and home folders as they are
        on disk. Always a file or a folder that exists, or a file in a folder that exists:

        - The last file, when its folder still stands: saving proposes it again; loading too
          while it is there, else its folder. A last "file" that is a folder stands for that
          folder.
        - Otherwise the default file: defaultFileName in the documents folder, or in the home
          when the documents folder is not a folder. Loading proposes it while it is there,
          else its folder.

        Nothing else comes into it: the documents folder's own name is never proposed as a
        file, and the loader takes any file that the user picks. */
    static juce::File proposedFile (Choice choice, const juce::String& lastStateFile, const juce::File& documents, const juce::File& home);
};

} // namespace ox
