/*
 * Checks how category indices map to names, with the tested out-of-range indices -1, 13 and
 * INT_MIN falling back to "Tone". It also checks that the category order is 0 to 12 and is one
 * shared vector.
 */
#include "presets/PresetCategories.h"

#include <gtest/gtest.h>

namespace
{
TEST (PresetCategories, NamesByIndexWithToneForAnythingElse)
{
    const std::vector<std::pair<int, const char*>> rows {
        { 0, "Kick" },
        { 1, "Snare" },
        { 2, "Drums" },
        { 3, "Bass" },
        { 4, "Vocal" },
        { 5, "Guitar" },
        { 6, "Keys" },
        { 7, "Mix Bus" },
        { 8, "Emphasis EQ" },
        { 9, "Vuravazovi" },
        { 10, "Clipper" },
        { 11, "Tone" },
        { 12, "User" },
        { -1, "Tone" },
        { 13, "Tone" },
        { std::numeric_limits<int>::min(), "Tone" },
    };
    for (const auto& [index, name] : rows)
        EXPECT_EQ (ox::presetCategoryName (index), name) << index;
}

TEST (PresetCategories, OrderIsZeroToTwelveAndBuiltOnce)
{
    const auto& order = ox::presetCategoryOrder();
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
    // The same address on a second call shows that the order is built once and handed out by
    // reference, not rebuilt on each call.
    EXPECT_EQ (&order, &ox::presetCategoryOrder());
}
} // namespace
