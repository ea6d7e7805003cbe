#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace ox
{

/** How much XML from outside may hold before JUCE's parser sees it. */
struct XmlLimits
{
    int maxDepth; // element nesting
    int maxElements; // elements in all
    int maxAttributes; // attributes in all
};

/** A parameter tree of ours, alone (a state block) or inside a preset file, with a wide margin:
    a real one is three levels deep with about 330 elements and 660 attributes. The parser
    pools every tag and attribute name, one sorted insert per new name, so a text of many
    thousand distinct names would cost seconds to minutes; at these counts any text costs
    about a millisecond. */
inline constexpr XmlLimits parameterTreeLimits { 32, 4096, 8192 };

/** True when the bytes are well-formed UTF-8: every multi-byte character complete, none
    written in more bytes than it needs, none beyond U+10FFFF. Reads no byte beyond numBytes. */
bool isValidUtf8 (const void* data, size_t numBytes);

/** The deepest element nesting in an XML text (comments, declarations and quoted attribute
    values skipped), up to the end of its first element. */
int xmlElementDepth (const juce::String& xmlText);

/** Parses XML that came from outside (a preset file, a host's state block) without letting it
    crash or stall the reader: a text that is no valid UTF-8, stops before its first element is
    closed, goes beyond the limits or declares a document type gives nullptr, and text elements
    are dropped from the result. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, const XmlLimits& limits);

} // namespace ox
