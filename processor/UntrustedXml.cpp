#include "processor/UntrustedXml.h"

#include <algorithm>
#include <cstring>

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
} // namespace

int xmlElementDepth (const juce::String& xmlText)
{
    int depth = 0, deepest = 0;
    auto p = xmlText.getCharPointer();

    auto skipPast = [&p] (const char* terminator)
    {
        const auto at = juce::CharacterFunctions::find (p, juce::CharPointer_ASCII (terminator));
        p = at.isEmpty() ? at : at + (int) std::strlen (terminator);
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        const auto next = p[1];
        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
            skipPast ("-->");
        else if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
            skipPast ("]]>");
        else if (next == '?')
            skipPast ("?>");
        else if (next == '!')
            skipPast (">");
        else if (next == '/')
        {
            --depth;
            skipPast (">");
        }
        else
        {
            deepest = std::max (deepest, ++depth);
            juce::juce_wchar quote = 0, previous = 0;
            for (++p; ! p.isEmpty(); ++p)
            {
                const auto c = *p;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                {
                    if (previous == '/')
                        --depth;
                    ++p;
                    break;
                }
                previous = c;
            }
        }
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxDepth)
{
    // JUCE's reader recurses once per element level: a deep enough document runs the stack out.
    if (xmlElementDepth (text) > maxDepth)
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
