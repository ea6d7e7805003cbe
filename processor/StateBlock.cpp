#include "processor/StateBlock.h"

#include "presets/UntrustedXml.h"

#include <cmath>

namespace ox
{

namespace
{
    // Block layout shared with juce::AudioProcessor::copyXmlToBinary.
    constexpr juce::uint32 xmlMagic = 0x21324356;

    bool isFiniteNumber (const juce::var& value)
    {
        if (value.isInt() || value.isInt64() || value.isBool())
            return true;
        if (value.isDouble())
            return std::isfinite ((double) value);
        if (! value.isString())
            return false;

        // XML hands every attribute over as text: "nan", "inf" and "1e999" all read as
        // something that is not a usable number.
        const auto text = value.toString().trim();
        if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
            return false;
        return std::isfinite (text.getDoubleValue());
    }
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
    if (textLength <= 0)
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

    static const juce::Identifier idKey ("id"), valueKey ("value");
    for (auto child : tree)
    {
        auto* parameter = state.getParameter (child.getProperty (idKey).toString());
        if (parameter == nullptr || ! child.hasProperty (valueKey))
            continue;

        if (! isFiniteNumber (child.getProperty (valueKey)))
            child.setProperty (valueKey, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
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
