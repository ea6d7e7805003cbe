/*
 * Checks the id and value list that ox::factoryPresetValues builds from a factory preset record:
 * its length, order and legal ranges for every preset, then exact blocks taken from single presets
 * looked up by name. The processor is built only so that each parameter's range can be read from
 * its apvts; no values are applied to it. The preset helper throws when no name matches, so a
 * renamed preset fails the test that uses it instead of reading another record.
 */
#include "presets/FactoryPresetValues.h"
#include "presets/PresetManager.h"
#include "processor/LumLumAudioProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using Pair = std::pair<juce::String, float>;

const ox::FactoryPreset& preset (const char* name)
{
    for (const auto& p : ox::factoryPresets())
        if (juce::String (p.name) == name)
            return p;
    throw std::runtime_error (name);
}

TEST (FactoryPresetValues, EveryPresetSetsTwoHundredFortyLegalValues)
{
    LumLumAudioProcessor processor;
    for (const auto& p : ox::factoryPresets())
    {
        SCOPED_TRACE (p.name);
        const auto values = ox::factoryPresetValues (p);
        // ASSERT ends this preset's checks on a wrong length, because values[6] and values.back()
        // below would otherwise read past the end of a short list.
        ASSERT_EQ (values.size(), 240u);
        // Index 6 comes right after the six station position entries that lead the list.
        EXPECT_EQ (values[6].first, "fast_bypass");
        EXPECT_EQ (values.back(), Pair ("push", 0.0f));

        std::set<juce::String> ids;
        for (const auto& [id, value] : values)
        {
            // insert returns false for an id it already holds, so each extra copy of an id fails
            // once.
            EXPECT_TRUE (ids.insert (id).second) << "twice: " << id;
            EXPECT_FALSE (ox::isSetupParameter (id)) << id;
            auto* param = processor.apvts.getParameter (id);
            // This is fatal because the range is read through param on the next line.
            ASSERT_NE (param, nullptr) << id;
            const auto& range = param->getNormalisableRange();
            // Both bounds are inclusive, so a value equal to range.start or range.end passes.
            EXPECT_GE (value, range.start) << id;
            EXPECT_LE (value, range.end) << id;
        }
    }
}

TEST (FactoryPresetValues, TightPunchBeginsWithPositionsInChainOrder)
{
    const auto values = ox::factoryPresetValues (preset ("Tight Punch"));
    const std::vector<Pair> head { { "clip_pos", 0.0f }, { "fast_pos", 0.2f }, { "sat_pos", 0.4f }, { "slow_pos", 0.6f }, { "up_pos", 0.8f }, { "lim_pos", 1.0f }, { "fast_bypass", 0.0f }, { "fast_model", 0.0f }, { "fast_thresh", -16.0f }, { "fast_ratio", 4.0f }, { "fast_attack", 18.0f }, { "fast_release", 70.0f } };
    // head.size() is 12, so the first 12 pairs are compared in order. The cast gives the iterator
    // offset a signed type.
    EXPECT_EQ (std::vector<Pair> (values.begin(), values.begin() + (long) head.size()), head);

    const std::vector<Pair> tail { { "global_mix", 100.0f }, { "autogain_mode", 1.0f }, { "push", 0.0f } };
    EXPECT_EQ (std::vector<Pair> (values.end() - 3, values.end()), tail);

    // An off station still yields all its values, with its bypass set.
    auto find = [&values] (const char* id)
    {
        for (const auto& v : values)
            if (v.first == id)
                return v.second;
        throw std::runtime_error (id);
    };
    // slow is switched off, yet its threshold is still listed next to the bypass.
    EXPECT_EQ (find ("slow_bypass"), 1.0f);
    EXPECT_EQ (find ("slow_thresh"), -20.0f);
    EXPECT_EQ (find ("clip_ceiling"), -9.0f);
    EXPECT_EQ (find ("clip_hard"), 0.75f);
}

TEST (FactoryPresetValues, EmphasisBlockOfDeRing)
{
    const auto values = ox::factoryPresetValues (preset ("De-Ring D3"));
    auto start = std::find_if (values.begin(), values.end(), [] (const Pair& v)
                               { return v.first == "sat_emph_on"; });
    ASSERT_NE (start, values.end());
    // 29 entries are the 4 emphasis switches, 4 bands of 5 values and 5 note values. This check
    // keeps start + 29 within the list.
    ASSERT_GE (values.end() - start, 29);

    std::vector<Pair> expected { { "sat_emph_on", 1.0f }, { "sat_emph_route", 2.0f }, { "sat_emph_scope", 0.0f }, { "sat_emph_mir", 0.7f } };
    for (int n = 0; n < 4; ++n)
    {
        const auto band = "sat_eq" + juce::String (n);
        expected.insert (expected.end(), { { band + "_on", 1.0f }, { band + "_type", 0.0f }, { band + "_f", 1000.0f }, { band + "_g", 0.0f }, { band + "_q", 0.707f } });
    }
    expected.insert (expected.end(), { { "sat_mus_on", 1.0f }, { "sat_mus_note", 50.0f }, { "sat_mus_g", -10.0f }, { "sat_mus_q", 8.0f }, { "sat_mus_h", 6.0f } });
    EXPECT_EQ (std::vector<Pair> (start, start + 29), expected);
}

TEST (FactoryPresetValues, StationCountsAndNoAutoStageForLimiterOrClipper)
{
    const auto values = ox::factoryPresetValues (preset ("Loud Kick"));
    // The prefix is the text before the first underscore, so "sat_eq0_f" counts for sat. The
    // counts add up to 3*41 + 36 + 35 + 37 = 231. Adding the 6 _pos ids and the 3 tail ids
    // (global_mix, autogain_mode, push) gives the 240 checked above.
    const std::map<juce::String, int> wanted { { "fast", 41 }, { "slow", 41 }, { "up", 41 }, { "sat", 36 }, { "lim", 35 }, { "clip", 37 } };
    std::map<juce::String, int> counts;
    for (const auto& [id, value] : values)
    {
        EXPECT_NE (id, "lim_auto_stage");
        EXPECT_NE (id, "clip_auto_stage");
        const auto prefix = id.upToFirstOccurrenceOf ("_", false, false);
        if (wanted.count (prefix) > 0 && ! id.endsWith ("_pos"))
            ++counts[prefix];
    }
    EXPECT_EQ (counts, wanted);
    // Station index 3 yields the sat prefix, and the suffix is appended with its leading
    // underscore as given.
    EXPECT_EQ (ox::makeStationParameterId (3, "_drive"), "sat_drive");
}
} // namespace
