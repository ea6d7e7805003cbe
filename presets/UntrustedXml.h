#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace ox
{

/** True when the bytes are well-formed UTF-8: every multi-byte character complete, none
    written in more bytes than it needs, none beyond U+10FFFF. */
bool isValidUtf8 (const void* data, size_t numBytes);

/** The deepest element nesting in an XML text (comments, declarations and quoted attribute
    values skipped), up to the end of its first element. */
int xmlElementDepth (const juce::String& xmlText);

/** Parses XML that came from outside (a preset file, a host's state block) without letting it
    crash the reader: a text that is no valid UTF-8, stops before its first element is closed,
    is nested deeper than maxDepth or declares a document type gives nullptr, and text
    elements are dropped from the result. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxDepth);

} // namespace ox
