#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace ox
{

/** How much XML from outside may hold before JUCE's parser sees it. */
struct XmlLimits
{
    int maxDepth; // element nesting
    int maxElements; // elements in all
    int maxAttributes; // attributes in all
    int maxNames; // distinct tag and attribute names
    int maxReferences; // character and entity references ("&...;") in all
    juce::int64 maxReferenceWork; // each attribute value's references times its bytes, summed
};

/** A parameter tree of ours, alone (a state block) or inside a preset file, with a wide
    margin: a real one is three levels deep with 325 elements, 654 attributes and no more than
    16 distinct names, six times fewer elements and attributes and four times fewer names than
    these bounds allow. The parser pools every tag and attribute name, one sorted insert per
    name that the pool does not hold yet, and the pool keeps them for half a minute, so that
    each new name costs more than the one before: a text of 300,000 distinct names took 38 s,
    and a step over a folder of such files paid it for each. At these bounds the costliest
    text parses in about a millisecond.

    References: JUCE writes every character beyond plain ASCII (and & < > ") as one, and its
    reader adds each one's character to the attribute value on its own, copying the whole value
    so far every time: 100,000 references in a name held the message thread for 19 s, and a
    few hundred spread through a long value cost as much as thousands in a row. So both the
    count and, for each value, its references times its length are bounded. A real tree holds
    no more references than its identity's texts have characters: a name as long as it is shown
    and read back (128), a note (300), a file name (at most 230 characters before its
    extension), and in a preset file the name once more: about 800, a fifth of the bound. Their
    work, with every character one beyond the Basic Plane ("&#128512;") and the file name all
    '&', is below 1.4 million, a sixth of the bound. At the bounds the costliest text parses in
    milliseconds. */
inline constexpr XmlLimits parameterTreeLimits { 32, 2048, 4096, 64, 4096, 8 * 1024 * 1024 };

/** The finite number that a value from outside holds: a number, or text that is a decimal
    number alone (blanks around it allowed) within double's range. Anything else (no number,
    NaN, an infinity, a number too large or too small for a double) gives nothing. Text is read
    by a checked parser, never by JUCE's: JUCE 7's reader overflows a signed int on an exponent
    of ten digits or more. */
std::optional<double> finiteNumber (const juce::var& value);

/** True when the bytes are well-formed UTF-8: every multi-byte character complete, none
    written in more bytes than it needs, none beyond U+10FFFF. Reads no byte beyond numBytes. */
bool isValidUtf8 (const void* data, size_t numBytes);

/** The text without the characters that XML does not allow (control characters other than
    tab, line feed and return, surrogate halves, U+FFFE and U+FFFF): JUCE writes them as
    references that no reader takes back, parseUntrustedXml included. */
juce::String withoutNonXmlCharacters (const juce::String& text);

/** The deepest element nesting in an XML text (comments, declarations and quoted attribute
    values skipped), up to the end of its first element. */
int xmlElementDepth (const juce::String& xmlText);

/** Parses XML that came from outside (a preset file, a host's state block) without letting it
    crash or stall the reader: a text that is no valid UTF-8, holds a character that XML does not
    allow (as it is or as a reference by number), gives an attribute twice in one tag, stops
    before its first element is closed, goes beyond the limits or declares a document type gives
    nullptr, and text elements are dropped from the result. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, const XmlLimits& limits);

/** The first element with its attributes alone, from a text that may go on in any way after
    its start tag (the start of a file), with the same guards applied up to that tag. */
std::unique_ptr<juce::XmlElement> parseUntrustedRootTag (const juce::String& text, const XmlLimits& limits);

} // namespace ox
