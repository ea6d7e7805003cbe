#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace ox
{

/** The deepest element nesting in an XML text (comments, declarations and quoted attribute
    values skipped). */
int xmlElementDepth (const juce::String& xmlText);

/** Parses XML that came from outside (a preset file, a host's state block) without letting it
    crash the reader: a text nested deeper than maxDepth or declaring a document type gives
    nullptr, and text elements are dropped from the result. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxDepth);

} // namespace ox
