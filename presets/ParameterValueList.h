#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace ox
{

/** The (parameter id, plain value) pairs that one preset sets, in the order of setting.
    Values are in each parameter's own units: a choice as its index, a switch as 0 or 1. */
using ParameterValueList = std::vector<std::pair<juce::String, float>>;

} // namespace ox
