#pragma once

#include <algorithm>
#include <string>

namespace ox::test
{

/** count empty elements with distinct tags, as a crafted file or state block holds them: every
    new name costs JUCE's parser an insert into its pooled-name table. */
inline std::string distinctTags (int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "<t" + std::to_string (i) + "/>";
    return out;
}

/** count attributes with distinct names, to put inside a start tag. */
inline std::string distinctAttributes (int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += " a" + std::to_string (i) + "=\"1\"";
    return out;
}

/** count character references in a row, for an attribute value: JUCE's reader grows the value
    by one character per reference, reallocating it each time. */
inline std::string characterReferences (int count, const std::string& reference = "&#x10FFFF;")
{
    std::string out;
    out.reserve (reference.size() * (size_t) count);
    for (int i = 0; i < count; ++i)
        out += reference;
    return out;
}

/** count character references spread evenly through an attribute value of about totalBytes:
    the reader copies the whole value so far at each of them, so few references in a long value
    cost as much as many in a row. */
inline std::string spreadReferences (int count, int totalBytes)
{
    const std::string reference = "&#233;";
    const auto gap = (size_t) std::max (0, totalBytes / count - (int) reference.size());
    std::string out;
    out.reserve ((gap + reference.size()) * (size_t) count);
    for (int i = 0; i < count; ++i)
        out += std::string (gap, 'x') + reference;
    return out;
}

/** A real value with one byte flipped: an exponent of ten digits, which JUCE 7's own number
    reader accumulates in a signed int until it overflows. */
inline const char* const longExponent = "1.01999E9980926514";

} // namespace ox::test
