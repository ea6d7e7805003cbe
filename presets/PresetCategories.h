#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace ox
{

constexpr int numFactoryCategories = 12; // "Kick" .. "Tone"
constexpr int userCategory = 12; // "User": every user preset file

/** "Kick", "Snare", ... "Tone" for 0..11, "User" for 12, and "Tone" for any other index. */
juce::String presetCategoryName (int index);

/** The order of the category tabs: 0, 1, ..., 12. Built once. */
const std::vector<int>& presetCategoryOrder();

/** The current preset's identity, kept as properties of the parameter tree's state so
    that it travels with the processor state. */
namespace presetProperty
{
    extern const juce::Identifier presetName; // String
    extern const juce::Identifier presetCategory; // the category's name, not its index
    extern const juce::Identifier presetNote; // String
    extern const juce::Identifier designPeakDb; // double, dBFS; -10 when absent
    extern const juce::Identifier presetFile; // a user preset's file name in the preset folder; absent otherwise
} // namespace presetProperty

} // namespace ox
