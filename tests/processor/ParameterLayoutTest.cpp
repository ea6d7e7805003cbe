/*
 * Checks the processor's parameter layout as a host would see it: how many ids there are and that
 * they are unique, where chosen ids sit in host order, display names, float ranges with their
 * steps, skews and snapped defaults, choice lists, switch kinds and value texts. It also tests the
 * helpers ox::formatMusicalNote and ox::makeFloatParameter. Each test gets a freshly built
 * processor from the fixture. Parameters are reached either by host index through params or by id
 * through param. Each test checks only the sample values written into it, so a parameter that is
 * not listed there goes unchecked by that test.
 */
#include "processor/LumLumAudioProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct LayoutFixture : ::testing::Test
{
    // Declared before params so it is constructed first; params binds to this processor's own
    // parameter array and stays valid for the fixture's lifetime.
    LumLumAudioProcessor processor;
    const juce::Array<juce::AudioProcessorParameter*>& params = processor.getParameters();

    // Looks the id up in the processor's apvts. A missing id throws, so the test fails with the id
    // in its message instead of dereferencing a null pointer.
    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    // Reads paramID through the with-ID base class, which the plain host-order array type does not
    // expose.
    static juce::String idOf (juce::AudioProcessorParameter* p)
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
    }
};

TEST_F (LayoutFixture, HoldsThreeHundredTwentyThreeUniqueIdsWithVersionHintOne)
{
    // ASSERT first so the loop never runs on a layout of the wrong length; the set then keeps
    // distinct ids only, so any duplicate leaves it smaller than 323.
    ASSERT_EQ (params.size(), 323);
    std::set<juce::String> ids;
    for (auto* p : params)
    {
        ids.insert (idOf (p));
        // Each failure is tagged with the id so a wrong version hint names the parameter.
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getVersionHint(), 1) << idOf (p);
    }
    EXPECT_EQ (ids.size(), 323u);
}

TEST_F (LayoutFixture, HostOrderMatchesTheLayout)
{
    // Each station fills 49 consecutive indices: fast 0..48, slow 49..97, up 98..146, sat
    // 147..195, lim 196..244, clip 245..293. Within a block the model sits at 12 and the emphasis
    // switch at 21, the four EQ bands take five slots each from 22 to 41, and the route closes the
    // block at 48. Globals start at 294, the six emphasis scopes take 303..308, input trim is 309
    // and thirteen spares take 310..322.
    const std::pair<int, const char*> cases[] = {
        { 0, "fast_bypass" },       { 1, "fast_mix" },         { 12, "fast_model" },     { 21, "fast_emph_on" },
        { 22, "fast_eq0_on" },      { 23, "fast_eq0_type" },   { 26, "fast_eq0_q" },     { 41, "fast_eq3_q" },
        { 42, "fast_mus_on" },      { 43, "fast_mus_note" },   { 47, "fast_emph_mir" },  { 48, "fast_emph_route" },
        { 49, "slow_bypass" },      { 97, "slow_emph_route" }, { 98, "up_bypass" },      { 146, "up_emph_route" },
        { 147, "sat_bypass" },      { 195, "sat_emph_route" }, { 196, "lim_bypass" },    { 244, "lim_emph_route" },
        { 245, "clip_bypass" },     { 293, "clip_emph_route" },
        { 294, "push" },            { 295, "bypass" },         { 296, "delta" },         { 297, "latency_class" },
        { 298, "os_factor" },       { 299, "global_mix" },     { 300, "out_ceiling" },   { 301, "autogain_mode" },
        { 302, "out_gain" },        { 303, "fast_emph_scope" },{ 304, "slow_emph_scope" },{ 305, "up_emph_scope" },
        { 306, "sat_emph_scope" },  { 307, "lim_emph_scope" }, { 308, "clip_emph_scope" },{ 309, "in_gain" },
        { 310, "spare_00" },        { 319, "spare_09" },       { 320, "spare_10" },      { 322, "spare_12" },
    };
    for (const auto& [index, id] : cases)
        EXPECT_EQ (idOf (params[index]), juce::String (id)) << "index " << index;
}

TEST_F (LayoutFixture, NamesFollowTheStationAndBandScheme)
{
    // Names join the station's display name and the control name; EQ bands count from 1 in names
    // but from 0 in ids, so fast_eq0_on reads EQ1.
    const std::pair<const char*, const char*> cases[] = {
        { "fast_thresh", "Fast Comp Threshold" },   { "slow_blend", "Slow Comp Peak/RMS" },
        { "up_upfloor", "Upward Comp Floor" },      { "sat_drive", "Vuravazovi Drive" },
        { "lim_nbox", "Limiter Attack Shape" },     { "clip_out_gain", "Clipper Output" },
        { "fast_eq0_on", "Fast Comp EQ1 On" },      { "fast_eq3_f", "Fast Comp EQ4 Freq" },
        { "lim_eq2_q", "Limiter EQ3 Q" },           { "clip_mus_h", "Clipper Musical Partials" },
        { "sat_emph_mir", "Vuravazovi Mirror" },    { "up_emph_route", "Upward Comp Emph Route" },
        { "up_emph_scope", "Upward Comp Emph Scope" }, { "out_ceiling", "Output Ceiling (retired)" },
        { "in_gain", "Input Trim" },                { "spare_00", "Spare 0" },
        { "spare_12", "Spare 12" },                 { "delta", "Delta Listen" },
        { "os_factor", "Oversampling" },            { "out_gain", "Output Volume" },
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ (param (id).getName (100), juce::String (name)) << id;
}

// One float parameter's expected range, step, skew, snapped default and unit label.
struct FloatAttributes
{
    const char* id;
    float start, end, interval, skew, defaultValue;
    const char* label;
};

// The grid counts steps from the range start, so slow_attack's 40 ms default reads 40.02: (40 -
// 0.02) / 0.1 = 399.8 rounds to 400 steps, giving 0.02 + 40.0.
TEST_F (LayoutFixture, FloatRangesStepsSkewsDefaultsAndLabels)
{
    // Defaults are the values read after construction: the framework snaps them onto the step grid.
    const FloatAttributes cases[] = {
        { "fast_mix", 0, 100, 0.1f, 1, 100, "%" },
        { "slow_pos", 0, 1, 0.01f, 1, 0.2f, "" },
        { "clip_pos", 0, 1, 0.01f, 1, 1.0f, "" },
        { "fast_thresh", -60, 0, 0.1f, 1, -20, "dB" },
        { "slow_thresh", -60, 0, 0.1f, 1, -24, "dB" },
        { "up_thresh", -60, 0, 0.1f, 1, -18, "dB" },
        { "slow_ratio", 1, 20, 0.1f, 0.407813f, 1.8f, ":1" },
        { "fast_attack", 0.02f, 200, 0.1f, 0.150190f, 0.32f, "ms" },
        { "slow_attack", 0.02f, 200, 0.1f, 0.150190f, 40.02f, "ms" },
        { "sat_attack", 0.02f, 200, 0.1f, 0.150190f, 1.02f, "ms" },
        { "fast_release", 5, 3000, 0.1f, 0.214035f, 50, "ms" },
        { "up_release", 5, 3000, 0.1f, 0.214035f, 400, "ms" },
        { "slow_knee", 0, 24, 0.1f, 1, 12, "dB" },
        { "fast_blend", 0, 1, 0.01f, 1, 0.15f, "" },
        { "up_blend", 0, 1, 0.01f, 1, 1.0f, "" },
        { "up_rmswin", 1, 1000, 0.1f, 0.198894f, 250, "ms" },
        { "fast_upmax", 0, 24, 0.1f, 1, 12, "dB" },
        { "fast_upfloor", -90, -20, 0.1f, 1, -55, "dB" },
        { "sat_drive", -12, 36, 0.1f, 1, 0, "dB" },
        { "clip_hard", 0, 1, 0.01f, 1, 0.5f, "" },
        { "sat_asym", 0, 1, 0.01f, 1, 0, "" },
        { "lim_ceiling", -24, 0, 0.1f, 1, -1, "dB" },
        { "lim_look", 0.1f, 5, 0.01f, 1, 1.5f, "ms" },
        { "lim_nbox", 1, 4, 1, 1, 2, "" },
        { "fast_out_gain", -24, 24, 0.1f, 1, 0, "dB" },
        { "fast_eq0_f", 20, 20000, 0.1f, 0.198894f, 1000, "Hz" },
        { "fast_eq1_f", 20, 20000, 0.1f, 0.198894f, 120, "Hz" },
        { "fast_eq2_f", 20, 20000, 0.1f, 0.198894f, 3000, "Hz" },
        { "fast_eq3_f", 20, 20000, 0.1f, 0.198894f, 8000, "Hz" },
        { "fast_eq0_g", -30, 30, 0.1f, 1, -6, "dB" },
        { "fast_eq1_g", -30, 30, 0.1f, 1, 0, "dB" },
        { "fast_eq0_q", 0.1f, 20, 0.01f, 0.255070f, 0.71f, "" },
        { "fast_mus_note", 12, 108, 1, 1, 45, "" },
        { "fast_mus_g", -30, 30, 0.1f, 1, -6, "dB" },
        { "fast_mus_q", 0.5f, 20, 0.01f, 0.348100f, 6, "" },
        { "fast_mus_h", 1, 16, 1, 1, 8, "" },
        { "fast_emph_mir", 0, 1.2f, 0.01f, 1, 1, "" },
        { "push", 0, 1, 0.01f, 1, 0, "" },
        { "global_mix", 0, 100, 0.1f, 1, 100, "%" },
        { "out_ceiling", -24, 0, 0.1f, 1, -1, "dB" },
        { "out_gain", -24, 24, 0.1f, 1, 0, "dB" },
        { "in_gain", -24, 24, 0.1f, 1, 0, "dB" },
        { "spare_07", 0, 1, 0.01f, 1, 0, "" },
    };
    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        // ASSERT ends the whole test on a non-float, because the range checks below only make
        // sense for AudioParameterFloat.
        ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (&p), nullptr) << c.id;
        const auto& r = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (r.start, c.start) << c.id;
        EXPECT_FLOAT_EQ (r.end, c.end) << c.id;
        EXPECT_FLOAT_EQ (r.interval, c.interval) << c.id;
        // Absolute tolerance because the listed skews are rounded to six decimals.
        EXPECT_NEAR (r.skew, c.skew, 1e-5) << c.id;
        // The skew must act one-sidedly from the start; the geometric-centre checks below rely on
        // that mapping.
        EXPECT_FALSE (r.symmetricSkew) << c.id;
        // Reads the raw atomic value, the plain value the audio side sees, rather than the
        // normalised host value.
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.id)->load(), c.defaultValue, 1e-4) << c.id;
        EXPECT_EQ (p.getLabel(), juce::String (c.label)) << c.id;
    }
}

TEST_F (LayoutFixture, PerStationDefaultsOfAFreshInstance)
{
    // Per station: whether its bypass switch starts on, and which model text its choice shows.
    struct Row { const char* prefix; bool bypassed; const char* model; };
    const Row rows[] = {
        { "fast", true, "Clean VCA" }, { "slow", true, "Smooth Bus" }, { "up", true, "Lift" },
        { "sat", false, "Silk" },      { "lim", false, "Clean" },      { "clip", true, "Hard" },
    };
    for (const auto& row : rows)
    {
        const juce::String p (row.prefix);
        // A bool's raw value is 0 or 1, so > 0.5 turns it into the switch state.
        EXPECT_EQ (processor.apvts.getRawParameterValue (p + "_bypass")->load() > 0.5f, row.bypassed) << row.prefix;
        EXPECT_EQ (param (p + "_model").getCurrentValueAsText(), juce::String (row.model)) << row.prefix;
        EXPECT_EQ (param (p + "_emph_on").getValue(), 0.0f) << row.prefix;
        EXPECT_EQ (param (p + "_emph_route").getCurrentValueAsText(), "Audio path") << row.prefix;
        EXPECT_EQ (param (p + "_emph_scope").getCurrentValueAsText(), "Whole rack") << row.prefix;
        // Only the first EQ band starts active, as a Bell; bands 1 to 3 start Off.
        EXPECT_EQ (param (p + "_eq0_type").getCurrentValueAsText(), "Bell") << row.prefix;
        for (int n = 1; n < 4; ++n)
            EXPECT_EQ (param (p + "_eq" + juce::String (n) + "_type").getCurrentValueAsText(), "Off") << row.prefix;
    }
    EXPECT_EQ (param ("latency_class").getCurrentValueAsText(), "Normal");
    EXPECT_EQ (param ("os_factor").getCurrentValueAsText(), "4x");
    EXPECT_EQ (param ("autogain_mode").getCurrentValueAsText(), "Auto (Static)");
}

TEST_F (LayoutFixture, ChoiceTexts)
{
    // Lists are compared as whole arrays, so texts and their order must both match; defaults
    // checked elsewhere are indices into these lists, e.g. os_factor index 2 is 4x.
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "fast_model", { "Clean VCA", "Smooth Bus", "FET", "Opto", "Vari-Mu" } },
        { "slow_model", { "Clean VCA", "Smooth Bus", "FET", "Opto", "Vari-Mu" } },
        { "up_model", { "Lift", "Parallel", "Inflate" } },
        { "sat_model", { "Silk", "Glass", "Iron", "Valve", "Pentode", "Fold", "Diode", "Kernel", "Hard" } },
        { "lim_model", { "Clean", "Punch", "Auto", "Wall" } },
        { "clip_model", { "Soft", "Hard", "Asymmetric", "Foldback", "Sine" } },
        { "sat_eq2_type", { "Off", "Bell", "Low Shelf", "High Shelf", "High Pass (no restore)", "Low Pass (no restore)", "Musical" } },
        { "lim_emph_route", { "Off", "Detector only", "Audio path" } },
        { "clip_emph_scope", { "This station", "Whole rack" } },
        { "latency_class", { "Live", "Normal", "Mastering" } },
        { "os_factor", { "1x", "2x", "4x", "8x", "16x" } },
        { "autogain_mode", { "Off", "Auto (Static)", "Live Peak Match" } },
    };
    for (const auto& [id, choices] : cases)
    {
        // The cast gives null when the id is not a choice parameter, and ASSERT then ends the
        // test.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param (id));
        ASSERT_NE (choice, nullptr) << id;
        EXPECT_EQ (choice->choices, choices) << id;
    }
}

TEST_F (LayoutFixture, KindsOfTheSwitches)
{
    // Each id must be an AudioParameterBool, covering station switches, an EQ band switch, a
    // musical switch and the two global switches.
    for (const char* id : { "fast_bypass", "sat_auto_stage", "lim_emph_on", "clip_eq3_on", "up_mus_on", "bypass", "delta" })
        EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&param (id)), nullptr) << id;
}

TEST_F (LayoutFixture, ValueTextsFollowTheStep)
{
    // Values are plain. The step sets the decimals shown: 0.1 gives one, 0.01 gives two and 1
    // gives none. A note number shows as a note name with its frequency.
    const std::tuple<const char*, float, const char*> cases[] = {
        { "fast_thresh", -20.0f, "-20.0" }, { "fast_blend", 0.15f, "0.15" }, { "lim_nbox", 2.0f, "2" },
        { "fast_mus_note", 45.0f, "A2 (110.0 Hz)" }, { "fast_mus_note", 60.0f, "C4 (261.6 Hz)" },
        { "in_gain", 3.0f, "3.0" },
    };
    for (const auto& [id, value, text] : cases)
    {
        auto& p = param (id);
        // getText takes a normalised value, so each plain value is converted first.
        EXPECT_EQ (p.getText (p.convertTo0to1 (value), 100), juce::String (text)) << id;
    }
}

TEST_F (LayoutFixture, GeometricCentresSitAtNormalisedHalf)
{
    const auto& ratio = param ("fast_ratio").getNormalisableRange();
    // fast_ratio spans 1 to 20 with a skew that maps normalised 0.5 onto the geometric mean
    // sqrt(20) ≈ 4.472.
    EXPECT_NEAR (ratio.convertFrom0to1 (0.5f), std::sqrt (20.0f), 1e-4);
    // On the 0.1 grid counted from 1, 4.472 snaps to 4.5.
    EXPECT_NEAR (ratio.snapToLegalValue (ratio.convertFrom0to1 (0.5f)), 4.5f, 1e-4);
    // The helper must reach the same centre for 1..20 directly.
    EXPECT_NEAR (ox::geometricCentreRange (1, 20).convertFrom0to1 (0.5f), std::sqrt (20.0f), 1e-3);
    // 20 Hz to 20 kHz centres at sqrt(20 * 20000) ≈ 632.46 Hz.
    EXPECT_NEAR (param ("fast_eq0_f").getNormalisableRange().convertFrom0to1 (0.5f), 632.46f, 0.06f);
}

TEST (MusicalNoteText, EdgeValues)
{
    // Middle C reads C4 and A4 is 440 Hz, so 45 is A2 at 110 Hz. 44.5 still reads A2 while 44.49
    // reads G#2, so values round to the nearest note with halves going up.
    const std::pair<float, const char*> cases[] = {
        { 45.0f, "A2 (110.0 Hz)" },  { 60.0f, "C4 (261.6 Hz)" }, { 69.0f, "A4 (440.0 Hz)" },
        { 12.0f, "C0 (16.4 Hz)" },   { 108.0f, "C8 (4186.0 Hz)" }, { 44.5f, "A2 (110.0 Hz)" },
        { 44.49f, "G#2 (103.8 Hz)" }, { 61.0f, "C#4 (277.2 Hz)" }, { 71.0f, "B4 (493.9 Hz)" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (ox::formatMusicalNote (value, 0), juce::String (text)) << value;

    // Whatever a host hands over, the text is harmless.
    EXPECT_FALSE (ox::formatMusicalNote (std::numeric_limits<float>::quiet_NaN(), 0).isEmpty());
    // A value far above the top note 108 must still produce some text.
    EXPECT_FALSE (ox::formatMusicalNote (1.0e30f, 0).isEmpty());
}

TEST (FloatCreator, PicksAStepForRangesWithoutOne)
{
    // Each range is built with no interval, so the creator must choose one: 0..20 and 5..3000 get
    // 0.1, while the ranges starting at 0.1 or 0.5 get 0.01.
    const std::tuple<float, float, float> cases[] = { { 0, 20, 0.1f }, { 0.1f, 20, 0.01f }, { 0.5f, 20, 0.01f }, { 5, 3000, 0.1f } };
    for (const auto& [start, end, step] : cases)
    {
        auto p = ox::makeFloatParameter ("x", "X", juce::NormalisableRange<float> (start, end), start, "");
        EXPECT_FLOAT_EQ (p->range.interval, step) << start << ".." << end;
    }
    // An interval that is already given is kept unchanged.
    auto kept = ox::makeFloatParameter ("x", "X", juce::NormalisableRange<float> (0, 100, 0.5f), 0, "");
    EXPECT_FLOAT_EQ (kept->range.interval, 0.5f);
}
} // namespace
