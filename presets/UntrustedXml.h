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
    int maxNames; // distinct tag and attribute names
};

/** A parameter tree of ours, alone (a state block) or inside a preset file, with a wide
    margin: a real one is three levels deep with 325 elements, 654 attributes and no more than
    16 distinct names, six times fewer elements and attributes and four times fewer names than
    these bounds allow. The parser pools every tag and attribute name, one sorted insert per
    name that the pool does not hold yet, and the pool keeps them for half a minute, so that
    each new name costs more than the one before: a text of 300,000 distinct names took 38 s,
    and a step over a folder of such files paid it for each. At these bounds the costliest
    text parses in about a millisecond. */
inline constexpr XmlLimits parameterTreeLimits { 32, 2048, 4096, 64 };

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

/** The first element with its attributes alone, from a text that may go on in any way after
    its start tag (the start of a file), with the same guards applied up to that tag. */
std::unique_ptr<juce::XmlElement> parseUntrustedRootTag (const juce::String& text, const XmlLimits& limits);

} // namespace ox
