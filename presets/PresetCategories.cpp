/*
 * Maps category indices to tab names and gives the tab order; the names are what the preset state
 * stores, so getCurrentCategory maps a name back by scanning that order.
 */
#include "presets/PresetCategories.h"

namespace ox
{

namespace presetProperty
{
    const juce::Identifier presetName { "presetName" };
    const juce::Identifier presetCategory { "presetCategory" };
    const juce::Identifier presetNote { "presetNote" };
    const juce::Identifier designPeakDb { "designPeakDb" };
    const juce::Identifier presetFile { "presetFile" };
} // namespace presetProperty

juce::String presetCategoryName (int index)
{
    static constexpr const char* names[] = { "Kick", "Snare", "Drums", "Bass", "Vocal", "Guitar", "Keys", "Mix Bus", "Emphasis EQ", "Vuravazovi", "Clipper", "Tone", "User" };
    // An index out of range, such as 13 or -1, falls back to "Tone".
    if (index < 0 || index > userCategory)
        return "Tone";
    return names[index];
}

const std::vector<int>& presetCategoryOrder()
{
    static const std::vector<int> order { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    return order;
}

} // namespace ox
