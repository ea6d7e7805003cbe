/*
 * Checks that each station parameter in the processor's value tree is wired to the right field of
 * the record `readStationSettings` builds, and how raw values turn into settings. One helper
 * flattens a record into a name-to-value map and another names the field each slot should feed, so
 * a test can move one parameter and see exactly which field changed. The fixture owns one
 * processor and reaches a parameter either through the tree by its id or as the atomic float in
 * the station's pointer table. Writing that atomic directly skips the parameter's range, which
 * lets the later tests feed percentages, fractions, NaN, infinities and far out-of-range numbers.
 */
#include "processor/LumLumAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using ox::StationParamPointers;
using Fields = std::map<std::string, double>;

// Every field of a settings record by name, so a test can tell which one changed.
Fields fieldsOf (const ox::StationSettings& s)
{
    // Bools and whole numbers are widened to double so every field can be compared the same exact
    // way, by value and by name.
    Fields f {
        { "bypass", s.bypass },           { "mix", s.mix },
        { "model", s.model },             { "thresholdDb", s.thresholdDb },
        { "ratio", s.ratio },             { "attackMs", s.attackMs },
        { "releaseMs", s.releaseMs },     { "kneeDb", s.kneeDb },
        { "blend", s.blend },             { "rmsWindowMs", s.rmsWindowMs },
        { "upMaxDb", s.upMaxDb },         { "upFloorDb", s.upFloorDb },
        { "driveDb", s.driveDb },         { "hardness", s.hardness },
        { "asymmetry", s.asymmetry },     { "ceilingDb", s.ceilingDb },
        { "lookaheadMs", s.lookaheadMs }, { "attackShape", s.attackShape },
        { "outputGainDb", s.outputGainDb }, { "autoStage", s.autoStage },
        { "emphasisOn", s.emphasisOn },   { "emphasisRoute", s.emphasisRoute },
        { "emphasisScope", s.emphasisScope },
        { "musicalOn", s.emphasis.musicalOn }, { "musicalNote", s.emphasis.musicalNote },
        { "musicalGain", s.emphasis.musicalGain }, { "musicalQ", s.emphasis.musicalQ },
        { "partials", s.emphasis.partials }, { "mirror", s.emphasis.mirror },
    };
    // Band keys take the form "band<n>.<field>", the same spelling `fieldOfSlot` builds, so the
    // two maps line up key for key.
    for (int n = 0; n < 4; ++n)
    {
        const auto& b = s.emphasis.bands[n];
        const std::string p = "band" + std::to_string (n) + ".";
        f[p + "type"] = b.type;
        f[p + "freq"] = b.freq;
        f[p + "gain"] = b.gain;
        f[p + "q"] = b.q;
        f[p + "on"] = b.on;
    }
    return f;
}

// The field that each slot feeds ("" for the position, which the record does not carry).
std::string fieldOfSlot (int slot)
{
    // The order must follow the slot numbering below `firstBand`; slot 2 (the position) maps to
    // "", and `mirror` sits among these rather than with the musical fields.
    static const char* const plain[] = { "bypass", "mix", "", "thresholdDb", "ratio", "attackMs", "releaseMs", "kneeDb",
                                         "blend", "rmsWindowMs", "upMaxDb", "upFloorDb", "model", "driveDb", "hardness",
                                         "asymmetry", "ceilingDb", "lookaheadMs", "attackShape", "outputGainDb",
                                         "autoStage", "emphasisOn", "mirror", "emphasisRoute", "emphasisScope" };
    static const char* const band[] = { "type", "freq", "gain", "q", "on" };
    static const char* const musical[] = { "musicalOn", "musicalNote", "musicalGain", "musicalQ", "partials" };
    if (slot < StationParamPointers::firstBand)
        return plain[slot];
    // Band slots come in fives per band: for example, slot `firstBand + 7` gives band 7 / 5 = 1
    // and field 7 % 5 = 2, so "band1.gain".
    if (slot < StationParamPointers::musOn)
        return "band" + std::to_string ((slot - StationParamPointers::firstBand) / 5) + "." + band[(slot - StationParamPointers::firstBand) % 5];
    // Whatever follows the last band slot indexes the musical names from `musOn`.
    return musical[slot - StationParamPointers::musOn];
}

struct BindingFixture : ::testing::Test
{
    LumLumAudioProcessor processor;

    juce::RangedAudioParameter& param (int station, int slot)
    {
        // The id is the station's prefix plus the slot's suffix; the pointer is dereferenced
        // unchecked, so a suffix with no parameter crashes here.
        return *processor.apvts.getParameter (juce::String (ox::stationSpecs[station].idPrefix) + ox::stationSlotSuffix (slot));
    }

    // This is the atomic that `readStationSettings` reads for this station and slot.
    std::atomic<float>& raw (int station, int slot) { return *processor.stationParams[(size_t) station].values[(size_t) slot]; }
};

TEST_F (BindingFixture, EverySlotIsBound)
{
    for (int s = 0; s < ox::numStations; ++s)
        for (int slot = 0; slot < StationParamPointers::numSlots; ++slot)
            ASSERT_NE (processor.stationParams[(size_t) s].values[(size_t) slot], nullptr) << s << " " << slot;
    for (auto* p : processor.globalParams.values)
        ASSERT_NE (p, nullptr);
}

TEST_F (BindingFixture, EachOfTheThreeHundredStationParametersFeedsExactlyItsOwnField)
{
    for (int s = 0; s < ox::numStations; ++s)
    {
        for (int slot = 0; slot < StationParamPointers::numSlots; ++slot)
        {
            // The snapshot is retaken for every slot, relying on the restore at the end of the
            // previous pass.
            const auto before = fieldsOf (ox::readStationSettings (processor.stationParams, s));
            auto& p = param (s, slot);
            const float old = p.getValue();
            // A distinctive value: away from the current one, on the parameter's own grid.
            const float target = old < 0.5f ? 0.8f : 0.15f;
            // The new normalised value is always at least 0.3 away from the old one (below 0.5
            // goes to 0.8, otherwise to 0.15), so even a stepped or boolean parameter lands on a
            // different value.
            p.setValueNotifyingHost (target);
            // This is the plain value after the framework's conversion, used below to check that a
            // float field carries it unchanged.
            const float plain = raw (s, slot).load();

            const auto after = fieldsOf (ox::readStationSettings (processor.stationParams, s));
            const auto expected = fieldOfSlot (slot);
            // For the position slot the expected name is "", so the loop demands that no field
            // change at all.
            for (const auto& [name, value] : after)
            {
                if (name == expected)
                    EXPECT_NE (value, before.at (name)) << "station " << s << " slot " << slot << " did not reach " << name;
                else
                    EXPECT_EQ (value, before.at (name)) << "station " << s << " slot " << slot << " changed " << name;
            }
            // Mix is left out because the record holds a fraction while the parameter holds a
            // percentage (50 reads as 0.5), and choice or bool parameters fail the cast.
            if (! expected.empty() && expected != "mix" && dynamic_cast<juce::AudioParameterFloat*> (&p) != nullptr)
                EXPECT_FLOAT_EQ ((float) after.at (expected), plain) << expected;

            // Restoring keeps one moved parameter from leaking into the next slot's
            // before-and-after comparison.
            p.setValueNotifyingHost (old);
        }
    }
}

TEST_F (BindingFixture, ConversionsOfBoolsMixAndWholeNumbers)
{
    using P = StationParamPointers;
    // These are plain values written straight into the atomics; 0.5 for bypass still reads as
    // false.
    raw (ox::lim, P::bypass) = 0.5f;
    raw (ox::lim, P::mix) = 50.0f;
    // The `nbox` slot feeds `attackShape`: 2.5 reads as 3, while a model of 1.9 reads as 1, so the
    // two whole-number conversions differ.
    raw (ox::lim, P::nbox) = 2.5f;
    raw (ox::lim, P::model) = 1.9f;
    auto s = ox::readStationSettings (processor.stationParams, ox::lim);
    EXPECT_FALSE (s.bypass);
    EXPECT_FLOAT_EQ (s.mix, 0.5f);
    EXPECT_EQ (s.attackShape, 3);
    EXPECT_EQ (s.model, 1);

    // Both ends of the percentage map exactly, 100 to 1.0 and 0 to 0.0, with no rounding slack
    // allowed.
    raw (ox::lim, P::mix) = 100.0f;
    EXPECT_EQ (ox::readStationSettings (processor.stationParams, ox::lim).mix, 1.0f);
    raw (ox::lim, P::mix) = 0.0f;
    EXPECT_EQ (ox::readStationSettings (processor.stationParams, ox::lim).mix, 0.0f);
}

TEST_F (BindingFixture, AFreshFastStationReadsItsParameterDefaults)
{
    const auto s = ox::readStationSettings (processor.stationParams, ox::fast);
    EXPECT_TRUE (s.bypass);
    EXPECT_EQ (s.mix, 1.0f);
    EXPECT_EQ (s.model, 0);
    EXPECT_FLOAT_EQ (s.thresholdDb, -20.0f);
    EXPECT_FLOAT_EQ (s.ratio, 4.0f);
    EXPECT_NEAR (s.attackMs, 0.32f, 1e-5f); // the framework snaps 0.3 onto the 0.1 grid counted from 0.02
    EXPECT_FLOAT_EQ (s.releaseMs, 50.0f);
    EXPECT_FLOAT_EQ (s.kneeDb, 6.0f);
    EXPECT_FLOAT_EQ (s.blend, 0.15f);
    EXPECT_FLOAT_EQ (s.rmsWindowMs, 10.0f);
    EXPECT_FLOAT_EQ (s.upMaxDb, 12.0f);
    EXPECT_FLOAT_EQ (s.upFloorDb, -55.0f);
    EXPECT_FLOAT_EQ (s.driveDb, 0.0f);
    EXPECT_FLOAT_EQ (s.hardness, 0.5f);
    EXPECT_FLOAT_EQ (s.asymmetry, 0.0f);
    EXPECT_FLOAT_EQ (s.ceilingDb, -1.0f);
    EXPECT_FLOAT_EQ (s.lookaheadMs, 1.5f);
    EXPECT_EQ (s.attackShape, 2);
    EXPECT_FALSE (s.autoStage);
    EXPECT_FALSE (s.emphasisOn);
    EXPECT_EQ (s.emphasisRoute, 2);
    EXPECT_EQ (s.emphasisScope, 1);
    // Band 0 defaults to type 1 at -6 dB, and bands 1 to 3 to type 0 at 0 dB, all switched on.
    const float freqs[] = { 1000, 120, 3000, 8000 };
    for (int n = 0; n < 4; ++n)
    {
        const auto& b = s.emphasis.bands[n];
        EXPECT_EQ (b.type, n == 0 ? 1 : 0);
        EXPECT_FLOAT_EQ (b.freq, freqs[n]);
        EXPECT_FLOAT_EQ (b.gain, n == 0 ? -6.0f : 0.0f);
        EXPECT_NEAR (b.q, 0.71f, 1e-5f); // 0.707 snapped onto the 0.01 grid counted from 0.1
        EXPECT_TRUE (b.on);
    }
    EXPECT_FALSE (s.emphasis.musicalOn);
    EXPECT_EQ (s.emphasis.musicalNote, 45);
    EXPECT_FLOAT_EQ (s.emphasis.musicalGain, -6.0f);
    EXPECT_FLOAT_EQ (s.emphasis.musicalQ, 6.0f);
    EXPECT_EQ (s.emphasis.partials, 8);
    EXPECT_FLOAT_EQ (s.emphasis.mirror, 1.0f);
}

TEST (StationSettingsRecord, AFreshProcessorHandsEveryStationTheDefaultsOfItsParameters)
{
    // What the engine is handed before anyone touches a control: the six stations differ only
    // in the defaults that are set per station, and every other field carries the parameter's
    // default, which is not the record's own (the record's up gain is 8 dB, every band Off).
    // The framework keeps a default on the parameter's step counted from the range's start:
    // an attack on the 0.1 grid from 0.02 ms, a band Q on the 0.01 grid from 0.1.
    const auto onGrid = [] (double value, double start, double step)
    { return (float) (start + std::round ((value - start) / step) * step); };

    // Holds only the fields whose defaults differ between stations; the rest are filled in
    // identically below.
    struct PerStation
    {
        bool bypass;
        int model;
        float thresholdDb, ratio, attackMs, releaseMs, kneeDb, blend, rmsWindowMs;
    };
    // The rows must follow the station order used to index `stationSpecs` and the pointer tables.
    const PerStation perStation[ox::numStations] = {
        { true, 0, -20.0f, 4.0f, 0.3f, 50.0f, 6.0f, 0.15f, 10.0f }, // fast, "Clean VCA"
        { true, 1, -24.0f, 1.8f, 40.0f, 500.0f, 12.0f, 0.75f, 30.0f }, // slow, "Smooth Bus"
        { true, 0, -18.0f, 2.0f, 60.0f, 400.0f, 9.0f, 1.0f, 250.0f }, // up, "Lift"
        { false, 0, -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 10.0f }, // sat, "Silk"
        { false, 0, -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 10.0f }, // lim, "Clean"
        { true, 1, -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 10.0f }, // clip, "Hard"
    };

    LumLumAudioProcessor processor;
    for (int s = 0; s < ox::numStations; ++s)
    {
        const auto& d = perStation[s];
        ox::StationSettings expected;
        expected.bypass = d.bypass;
        expected.mix = 1.0f;
        expected.model = d.model;
        expected.thresholdDb = d.thresholdDb;
        expected.ratio = d.ratio;
        // Worked example: for 40 ms, 0.02 + round(399.8) × 0.1 = 40.02, and 1.0 ms gives 1.02.
        expected.attackMs = onGrid (d.attackMs, 0.02, 0.1);
        expected.releaseMs = d.releaseMs;
        expected.kneeDb = d.kneeDb;
        expected.blend = d.blend;
        expected.rmsWindowMs = d.rmsWindowMs;
        expected.upMaxDb = 12.0f;
        expected.upFloorDb = -55.0f;
        expected.driveDb = 0.0f;
        expected.hardness = 0.5f;
        expected.asymmetry = 0.0f;
        expected.ceilingDb = -1.0f;
        expected.lookaheadMs = 1.5f;
        expected.attackShape = 2;
        expected.outputGainDb = 0.0f;
        expected.autoStage = false;
        expected.emphasisOn = false;
        expected.emphasisRoute = 2;
        expected.emphasisScope = 1;
        const float bandFrequencies[] = { 1000.0f, 120.0f, 3000.0f, 8000.0f };
        // The Q works out to 0.1 + round(60.7) × 0.01 = 0.71.
        for (int n = 0; n < 4; ++n)
            expected.emphasis.bands[n] = { n == 0 ? 1 : 0, bandFrequencies[n], n == 0 ? -6.0f : 0.0f, onGrid (0.707, 0.1, 0.01), true };
        expected.emphasis.musicalOn = false;
        expected.emphasis.musicalNote = 45;
        expected.emphasis.musicalGain = -6.0f;
        expected.emphasis.musicalQ = 6.0f;
        expected.emphasis.partials = 8;
        expected.emphasis.mirror = 1.0f;

        const auto read = fieldsOf (ox::readStationSettings (processor.stationParams, s));
        // Comparing the flattened maps within 1e-5 tolerates float rounding, and each failure
        // names the station and field.
        for (const auto& [name, value] : fieldsOf (expected))
            EXPECT_NEAR (read.at (name), value, 1.0e-5) << ox::stationSpecs[s].idPrefix << " " << name;
    }
}

TEST_F (BindingFixture, NonFiniteAndOutOfRangeRawValuesGiveValidSettings)
{
    using P = StationParamPointers;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (int s = 0; s < ox::numStations; ++s)
    {
        // Even slots get NaN and odd slots negative infinity, so each slot is checked with one
        // kind of non-finite value.
        for (int slot = 0; slot < P::numSlots; ++slot)
            raw (s, slot) = (slot % 2 == 0) ? nan : -inf;

        const auto set = ox::readStationSettings (processor.stationParams, s);
        for (const auto& [name, value] : fieldsOf (set))
            EXPECT_TRUE (std::isfinite (value)) << s << " " << name;
        // Non-finite whole-number fields fall back to their parameter defaults, the model to the
        // station's own default, and a threshold to that station's default.
        EXPECT_EQ (set.model, ox::defaultModelIndex[s]);
        EXPECT_EQ (set.attackShape, 2);
        EXPECT_EQ (set.emphasisRoute, 2);
        EXPECT_EQ (set.emphasisScope, 1);
        EXPECT_EQ (set.emphasis.musicalNote, 45);
        EXPECT_EQ (set.emphasis.partials, 8);
        EXPECT_EQ (set.mix, 1.0f);
        EXPECT_EQ (set.emphasis.bands[0].type, 1);
        EXPECT_EQ (set.emphasis.bands[0].freq, 1000.0f);
        EXPECT_EQ (set.thresholdDb, ox::stationParameterDefaults[s].thresholdDb);
    }

    // Whole numbers far outside their ranges are held at the nearest end.
    struct Case { int slot; float rawValue; int (*field) (const ox::StationSettings&); int expected; };
    // Each case pairs a raw value with the whole-number field it should land in and the range end
    // it should clamp to.
    const Case cases[] = {
        { P::model, 99.0f, [] (const ox::StationSettings& s) { return s.model; }, 4 },
        { P::model, -3.0f, [] (const ox::StationSettings& s) { return s.model; }, 0 },
        { P::nbox, 17.0f, [] (const ox::StationSettings& s) { return s.attackShape; }, 4 },
        { P::nbox, -1.0e9f, [] (const ox::StationSettings& s) { return s.attackShape; }, 1 },
        { P::emphRoute, 7.0f, [] (const ox::StationSettings& s) { return s.emphasisRoute; }, 2 },
        { P::emphScope, -1.0f, [] (const ox::StationSettings& s) { return s.emphasisScope; }, 0 },
        { P::bandSlot (2, P::bandType), 1.0e30f, [] (const ox::StationSettings& s) { return s.emphasis.bands[2].type; }, 6 },
        { P::musNote, 1.0e9f, [] (const ox::StationSettings& s) { return s.emphasis.musicalNote; }, 108 },
        { P::musH, 0.0f, [] (const ox::StationSettings& s) { return s.emphasis.partials; }, 1 },
    };
    // Writes pile up on the clip station without being reset, which is harmless because each case
    // reads only its own field and the second model write replaces the first.
    for (const auto& c : cases)
    {
        raw (ox::clip, c.slot) = c.rawValue;
        EXPECT_EQ (c.field (ox::readStationSettings (processor.stationParams, ox::clip)), c.expected) << "slot " << c.slot;
    }
    // The model's upper end depends on the station: 50 clamps to 2 for up, 8 for sat and 4 for
    // clip.
    raw (ox::up, P::model) = 50.0f;
    EXPECT_EQ (ox::readStationSettings (processor.stationParams, ox::up).model, 2);
    raw (ox::sat, P::model) = 50.0f;
    EXPECT_EQ (ox::readStationSettings (processor.stationParams, ox::sat).model, 8);
}
} // namespace
