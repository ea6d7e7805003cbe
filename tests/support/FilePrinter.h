#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{

/** Lets GoogleTest show a file as its path rather than as the bytes of the object. */
inline void PrintTo (const File& file, std::ostream* out)
{
    *out << '"' << file.getFullPathName() << '"';
}

} // namespace juce
