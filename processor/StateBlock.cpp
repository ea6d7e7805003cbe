#include "processor/StateBlock.h"

#include "presets/UntrustedXml.h"

#include <cmath>
#include <limits>

namespace ox
{

namespace
{
    // Block layout shared with juce::AudioProcessor::copyXmlToBinary.
    constexpr juce::uint32 xmlMagic = 0x21324356;
} // namespace

juce::ValueTree readStateBlock (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& state)
{
    if (data == nullptr || sizeInBytes <= 8
        || juce::ByteOrder::littleEndianInt (data) != xmlMagic)
        return {};

    // The same text that juce::AudioProcessor::getXmlFromBinary would read, parsed without
    // letting a crafted block (a self-referencing entity, absurd nesting, thousands of distinct
    // names) crash or stall the reader.
    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (textLength <= 0 || textLength > maxStateBlockTextBytes)
        return {};

    // Checked before it becomes a string: JUCE's conversion steps through a multi-byte
    // character cut short at the end of the block and reads past the block.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto numBytes = juce::jmin (sizeInBytes - 8, textLength);
    if (! isValidUtf8 (text, (size_t) numBytes))
        return {};

    const auto xml = parseUntrustedXml (juce::String::fromUTF8 (text, numBytes), parameterTreeLimits);
    if (xml == nullptr || ! xml->hasTagName (state.state.getType().toString()))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return {};

    // Every value becomes the number that its parameter will hold (range and step applied),
    // so that JUCE never reads the text itself and the next block saves what plays. A value
    // that is no finite number, or none that a float can hold, gives way to the default.
    static const juce::Identifier idKey ("id"), valueKey ("value");
    for (auto child : tree)
    {
        auto* parameter = state.getParameter (child.getProperty (idKey).toString());
        if (parameter == nullptr || ! child.hasProperty (valueKey))
            continue;

        const auto number = finiteNumber (child.getProperty (valueKey));
        const auto normalised = number.has_value() && std::abs (*number) <= (double) std::numeric_limits<float>::max()
                                    ? parameter->convertTo0to1 ((float) *number)
                                    : parameter->getDefaultValue();
        child.setProperty (valueKey, (double) parameter->convertFrom0to1 (normalised), nullptr);
    }
    return tree;
}

void writeStateBlock (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData)
{
    auto copy = state.copyState();
    copy.setProperty ("schemaVersion", 1, nullptr);
    if (auto xml = copy.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

} // namespace ox
