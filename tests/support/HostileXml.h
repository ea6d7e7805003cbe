#pragma once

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

} // namespace ox::test
