#include "presets/UntrustedXml.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ox
{
namespace
{
    // A value tree has no text elements: dropping them keeps foreign XML from tripping it.
    void removeTextElements (juce::XmlElement& element)
    {
        element.deleteAllTextElements();
        for (auto* child : element.getChildIterator())
            removeTextElements (*child);
    }

    struct XmlOutline
    {
        int deepest = 0; // deepest element nesting
        int elements = 0; // start tags
        int attributes = 0; // '=' signs inside start tags, outside quotes: each attribute has one
        bool complete = false; // the first element was closed, and everything before it
    };

    // Walks the text byte by byte: every delimiter is ASCII, and no byte of a multi-byte
    // character is one, so nothing here can step over the terminating zero. Stops, with the
    // outline incomplete, as soon as the text goes beyond the limits.
    XmlOutline outlineXml (const char* p, const XmlLimits& limits)
    {
        XmlOutline outline;
        int depth = 0;

        auto skipPast = [&p] (const char* terminator)
        {
            const char* at = std::strstr (p, terminator);
            if (at == nullptr)
            {
                p += std::strlen (p);
                return false;
            }
            p = at + std::strlen (terminator);
            return true;
        };

        while (*p != 0)
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            bool closed = true;
            if (std::strncmp (p, "<!--", 4) == 0)
            {
                p += 4;
                closed = skipPast ("-->");
            }
            else if (std::strncmp (p, "<![CDATA[", 9) == 0)
            {
                p += 9;
                closed = skipPast ("]]>");
            }
            else if (p[1] == '?')
            {
                p += 2;
                closed = skipPast ("?>");
            }
            else if (p[1] == '!')
                closed = skipPast (">");
            else if (p[1] == '/')
            {
                if (--depth < 0)
                    return outline;
                closed = skipPast (">");
            }
            else
            {
                outline.deepest = std::max (outline.deepest, ++depth);
                ++outline.elements;
                char quote = 0, previous = 0;
                closed = false;
                for (++p; *p != 0; ++p)
                {
                    const char c = *p;
                    if (quote != 0)
                    {
                        if (c == quote)
                            quote = 0;
                    }
                    else if (c == '"' || c == '\'')
                        quote = c;
                    else if (c == '=')
                        ++outline.attributes;
                    else if (c == '>')
                    {
                        if (previous == '/')
                            --depth;
                        ++p;
                        closed = true;
                        break;
                    }
                    previous = c;
                }
            }

            if (! closed || outline.deepest > limits.maxDepth || outline.elements > limits.maxElements
                || outline.attributes > limits.maxAttributes)
                return outline;

            // The reader takes the first element and ignores whatever follows it.
            if (depth == 0 && outline.deepest > 0)
            {
                outline.complete = true;
                return outline;
            }
        }

        return outline;
    }
} // namespace

bool isValidUtf8 (const void* data, size_t numBytes)
{
    const auto* p = static_cast<const juce::uint8*> (data);
    const auto* const end = p + numBytes;

    while (p < end)
    {
        const juce::uint32 lead = *p++;
        if (lead < 0x80)
            continue;

        int extra = 0;
        juce::uint32 codePoint = 0, smallest = 0;
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            codePoint = lead & 0x1f;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            codePoint = lead & 0x0f;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            codePoint = lead & 0x07;
            smallest = 0x10000;
        }
        else
        {
            return false; // a continuation byte, or no UTF-8 byte at all, where a character starts
        }

        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (*p & 0x3fu);
        }

        // Surrogate halves pass: JUCE writes a UTF-16 file's characters into a string
        // half by half, and reads them back the same way.
        if (codePoint < smallest || codePoint > 0x10ffff)
            return false;
    }

    return true;
}

int xmlElementDepth (const juce::String& xmlText)
{
    constexpr int unlimited = std::numeric_limits<int>::max();
    return outlineXml (xmlText.toRawUTF8(), { unlimited, unlimited, unlimited }).deepest;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, const XmlLimits& limits)
{
    // JUCE's reader steps through multi-byte characters without looking: a character cut
    // short at the end takes it past the end of the text.
    const auto* utf8 = text.toRawUTF8();
    if (! isValidUtf8 (utf8, std::strlen (utf8)))
        return nullptr;

    // JUCE's reader recurses once per element level: a deep enough document runs the stack
    // out. It takes a text that stops inside an element for a complete one, so a cut-off
    // state would read as a state without parameters. And it pools each new tag and
    // attribute name, so the cost of many distinct names grows with their square.
    if (! outlineXml (utf8, limits).complete)
        return nullptr;

    // Neither presets nor states declare a document type, and JUCE's reader expands the
    // entities of one without any bound: an entity whose text leads back to itself recurses
    // until the stack runs out, so a single shared file could crash the program.
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return nullptr;

    auto xml = juce::parseXML (text);
    if (xml != nullptr)
        removeTextElements (*xml);
    return xml;
}

} // namespace ox
