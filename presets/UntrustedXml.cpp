#include "presets/UntrustedXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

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
        int references = 0; // '&' in attribute values and text: each reference starts with one
        juce::int64 referenceWork = 0; // each attribute value's references times its bytes, summed
        std::unordered_set<std::string_view> names; // tag and attribute names, as far as counted
        bool complete = false; // the first element was closed, and everything before it

        // A real tree repeats a few names: the last ones met are checked before the set.
        void addName (const char* start, const char* end)
        {
            const std::string_view name (start, (size_t) (end - start));
            for (const auto& recent : recentNames)
                if (recent == name)
                    return;
            names.insert (name);
            recentNames[nextRecent++ % std::size (recentNames)] = name;
        }

    private:
        std::string_view recentNames[4];
        size_t nextRecent = 0;
    };

    // The characters that XML allows: of the controls only tab, line feed and return, no
    // surrogate half, neither U+FFFE nor U+FFFF, nothing beyond U+10FFFF.
    bool isXmlCharacter (juce::uint64 c)
    {
        return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff)
               || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
    }

    int digitValue (char c, bool hex)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            return (c | 0x20) - 'a' + 10;
        return -1;
    }

    // A reference by number at the '&' must give a character that XML allows, in digits that
    // JUCE's reader takes whole: it appends any number it reads (a surrogate half, a value
    // beyond Unicode, zero) as text that is no valid UTF-8, reads no more than 8 hex or 12
    // decimal digits and then goes on inside the reference, and reads a decimal one's letters
    // as digits. Named references are left to the reader. Stops at the terminating zero.
    bool isAllowedReference (const char* p)
    {
        if (p[1] != '#')
            return true;

        p += 2;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;

        const int maxDigits = hex ? 8 : 12;
        juce::uint64 code = 0; // at most 12 decimal digits: never overflows
        int digits = 0;
        for (; *p != ';'; ++p)
        {
            const int value = digitValue (*p, hex);
            if (value < 0 || ++digits > maxDigits)
                return false;
            code = code * (hex ? 16u : 10u) + (juce::uint64) value;
        }

        return digits > 0 && isXmlCharacter (code);
    }

    // The same characters written as they are: JUCE would write any of them back as a reference
    // that no reader takes. The text is valid UTF-8, so a lead byte is followed by its
    // continuation bytes and never by the terminating zero.
    bool holdsOnlyXmlCharacters (const char* p)
    {
        for (; *p != 0; ++p)
        {
            const auto byte = (juce::uint8) *p;
            if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
                return false;
            if (byte == 0xed && (juce::uint8) p[1] >= 0xa0) // U+D800 to U+DFFF
                return false;
            if (byte == 0xef && (juce::uint8) p[1] == 0xbf && ((juce::uint8) p[2] & 0xfe) == 0xbe) // U+FFFE, U+FFFF
                return false;
        }
        return true;
    }

    // XML allows an attribute once in a tag. JUCE's reader keeps both: a lookup finds the first,
    // and a value tree built from the element takes the last, so a state would play one value
    // and save the other. Sorted, so that a tag of thousands of attributes costs no more than
    // its sort.
    bool repeatsAName (std::vector<std::string_view>& names)
    {
        if (names.size() < 2)
            return false;
        if (names.size() == 2)
            return names[0] == names[1];
        std::sort (names.begin(), names.end());
        return std::adjacent_find (names.begin(), names.end()) != names.end();
    }

    // In any case of ASCII letters; stops at the terminating zero, which matches no letter.
    bool startsWithDoctype (const char* p)
    {
        for (const char letter : { 'D', 'O', 'C', 'T', 'Y', 'P', 'E' })
            if ((*p++ & ~0x20) != letter)
                return false;
        return true;
    }

    bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool endsName (char c) { return c == 0 || isSpace (c) || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'' || c == '<'; }

    // Walks the text byte by byte: every delimiter is ASCII, and no byte of a multi-byte
    // character is one, so nothing here can step over the terminating zero. Stops, with the
    // outline incomplete, as soon as the text goes beyond the limits; with firstTagOnly, the
    // outline is complete once the first start tag is closed.
    XmlOutline outlineXml (const char* p, const XmlLimits& limits, bool firstTagOnly = false)
    {
        XmlOutline outline;
        int depth = 0;
        std::vector<std::string_view> tagAttributes; // the names in the start tag being read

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

        auto beyondLimits = [&outline, &limits]
        {
            return outline.deepest > limits.maxDepth || outline.elements > limits.maxElements
                   || outline.attributes > limits.maxAttributes || (int) outline.names.size() > limits.maxNames
                   || outline.references > limits.maxReferences || outline.referenceWork > limits.maxReferenceWork;
        };

        while (*p != 0)
        {
            if (*p != '<')
            {
                // A reference in text is read into a stream that grows by doubling: only its
                // count matters.
                if (*p == '&' && (++outline.references > limits.maxReferences || ! isAllowedReference (p)))
                    return outline;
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

                // The tag's name: the reader allows blanks after the '<'.
                const char* const tagStart = p + 1;
                const char* name = tagStart;
                while (isSpace (*name))
                    ++name;
                const char* nameEnd = name;
                while (! endsName (*nameEnd))
                    ++nameEnd;
                outline.addName (name, nameEnd);

                char quote = 0, previous = 0;
                const char* valueStart = nullptr;
                tagAttributes.clear();
                int valueReferences = 0;
                closed = false;
                for (++p; *p != 0; ++p)
                {
                    const char c = *p;
                    if (quote != 0)
                    {
                        if (c == quote)
                        {
                            // The reader copies the value so far at each of its references.
                            quote = 0;
                            outline.referenceWork += (juce::int64) valueReferences * (p - valueStart);
                            if (outline.referenceWork > limits.maxReferenceWork)
                                return outline;
                        }
                        else if (c == '&')
                        {
                            ++valueReferences;
                            if (++outline.references > limits.maxReferences || ! isAllowedReference (p))
                                return outline;
                        }
                    }
                    else if (c == '"' || c == '\'')
                    {
                        quote = c;
                        valueStart = p + 1;
                        valueReferences = 0;
                    }
                    else if (c == '=')
                    {
                        // The attribute's name: the word before the '=', blanks allowed between.
                        ++outline.attributes;
                        const char* end = p;
                        while (end > tagStart && isSpace (end[-1]))
                            --end;
                        const char* start = end;
                        while (start > tagStart && ! endsName (start[-1]))
                            --start;
                        outline.addName (start, end);
                        tagAttributes.emplace_back (start, (size_t) (end - start));

                        // One start tag may hold any number: stop counting at the limits.
                        if (outline.attributes > limits.maxAttributes || (int) outline.names.size() > limits.maxNames)
                            return outline;
                    }
                    else if (c == '>')
                    {
                        if (repeatsAName (tagAttributes))
                            return outline;
                        if (previous == '/')
                            --depth;
                        ++p;
                        closed = true;
                        break;
                    }
                    previous = c;
                }
            }

            if (! closed || beyondLimits())
                return outline;

            // The reader takes the first element and ignores whatever follows it.
            if ((depth == 0 || firstTagOnly) && outline.deepest > 0)
            {
                outline.complete = true;
                return outline;
            }
        }

        return outline;
    }
} // namespace

std::optional<double> finiteNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        const auto d = (double) value;
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }

    if (! value.isString())
        return std::nullopt;

    const auto text = value.toString().trim();
    const char* start = text.toRawUTF8();
    const char* const end = start + text.getNumBytesAsUTF8();

    // from_chars reads no plus sign, and nothing but the number may follow it.
    if (end - start > 1 && *start == '+' && start[1] != '-')
        ++start;

    double d = 0.0;
    const auto [stop, error] = std::from_chars (start, end, d, std::chars_format::general);
    if (error != std::errc() || stop != end || ! std::isfinite (d))
        return std::nullopt;
    return d;
}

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

juce::String withoutNonXmlCharacters (const juce::String& text)
{
    const auto allowed = [] (juce::juce_wchar c) { return isXmlCharacter ((juce::uint32) c); };
    auto p = text.getCharPointer();
    while (! p.isEmpty() && allowed (*p))
        ++p;
    if (p.isEmpty())
        return text;

    std::u32string kept;
    for (auto q = text.getCharPointer(); ! q.isEmpty();)
        if (const auto c = q.getAndAdvance(); allowed (c))
            kept += (char32_t) c;
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (kept.c_str())));
}

int xmlElementDepth (const juce::String& xmlText)
{
    constexpr int unlimited = std::numeric_limits<int>::max();
    return outlineXml (xmlText.toRawUTF8(), { unlimited, unlimited, unlimited, unlimited, unlimited, std::numeric_limits<juce::int64>::max() }).deepest;
}

namespace
{
    // The checks that come before JUCE's reader, for the whole first element or its start tag.
    bool passesGuards (const juce::String& text, const XmlLimits& limits, bool firstTagOnly)
    {
        // JUCE's reader steps through multi-byte characters without looking: a character cut
        // short at the end takes it past the end of the text.
        const auto* utf8 = text.toRawUTF8();
        if (! isValidUtf8 (utf8, std::strlen (utf8)) || ! holdsOnlyXmlCharacters (utf8))
            return false;

        // JUCE's reader recurses once per element level: a deep enough document runs the
        // stack out. It takes a text that stops inside an element for a complete one, so a
        // cut-off state would read as a state without parameters. And it pools each new tag
        // and attribute name, so the cost of many distinct names grows with their square.
        if (! outlineXml (utf8, limits, firstTagOnly).complete)
            return false;

        // Neither presets nor states declare a document type, and JUCE's reader expands the
        // entities of one without any bound: an entity whose text leads back to itself
        // recurses until the stack runs out, so a single shared file could crash the program.
        for (const char* at = std::strstr (utf8, "<!"); at != nullptr; at = std::strstr (at + 2, "<!"))
            if (startsWithDoctype (at + 2))
                return false;

        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedRootTag (const juce::String& text, const XmlLimits& limits)
{
    if (! passesGuards (text, limits, true))
        return nullptr;

    return juce::XmlDocument (text).getDocumentElement (true);
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, const XmlLimits& limits)
{
    if (! passesGuards (text, limits, false))
        return nullptr;

    auto xml = juce::parseXML (text);
    if (xml != nullptr)
        removeTextElements (*xml);
    return xml;
}

} // namespace ox
