/*
 * Writes the processor's state block to a chosen file, reads one back with a size cap, and works
 * out what the file chooser proposes. save and load only touch the given file; proposedFile only
 * reads the disk.
 */
#include "processor/StateFile.h"

#include "presets/CheckedFile.h"

namespace ox
{

bool StateFile::save (juce::AudioProcessor& processor, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // An empty block counts as a failure and short-circuits the write, so an existing file is left
    // alone.
    if (block.isEmpty() || ! CheckedFile::replaceWithData (file, block.getData(), block.getSize()))
    {
        error = "Could not write " + file.getFullPathName();
        return false;
    }
    return true;
}

bool StateFile::load (juce::AudioProcessor& processor, const juce::File& file)
{
    // A file over maxFileBytes, or one that cannot be read, gives no value, and the processor is
    // left untouched.
    const auto block = CheckedFile::readRegular (file, maxFileBytes);
    if (! block.has_value())
        return false;

    // True only means the bytes were handed over; the processor's own reader still decides whether
    // to take them.
    processor.setStateInformation (block->getData(), (int) block->getSize());
    return true;
}

juce::File StateFile::proposedFile (Choice choice, const juce::String& lastStateFile, const juce::File& documents, const juce::File& home)
{
    // Saving proposes the file itself; loading proposes it only while it exists, else its folder.
    const auto propose = [choice] (const juce::File& file)
    { return choice == Choice::save || file.existsAsFile() ? file : file.getParentDirectory(); };

    // A setting that names no absolute path (hand-edited, or from another system) is no
    // file at all.
    if (juce::File::isAbsolutePath (lastStateFile))
    {
        const juce::File last (lastStateFile);
        if (last.isDirectory())
            return propose (last.getChildFile (defaultFileName));
        if (last.getParentDirectory().isDirectory())
            return propose (last);
    }

    const auto folder = documents.isDirectory() ? documents : home;
    return propose (folder.getChildFile (defaultFileName));
}

} // namespace ox
