#include "processor/StateFile.h"

#include "presets/CheckedFile.h"

namespace ox
{

bool StateFile::save (juce::AudioProcessor& processor, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    if (block.isEmpty() || ! CheckedFile::replaceWithData (file, block.getData(), block.getSize()))
    {
        error = "Could not write " + file.getFullPathName();
        return false;
    }
    return true;
}

bool StateFile::load (juce::AudioProcessor& processor, const juce::File& file)
{
    const auto block = CheckedFile::readRegular (file, maxFileBytes);
    if (! block.has_value())
        return false;

    processor.setStateInformation (block->getData(), (int) block->getSize());
    return true;
}

} // namespace ox
