// Every one of the 323 parameters against a table written out by hand: id, name, kind, range,
// step, skew, default, label, choices and host attributes. Nothing here is read from the
// layout's own tables, so a wrong default or range anywhere in the layout fails.

#include "processor/LumLumAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Which JUCE parameter class a row must be; it picks the branch of checks in the host-order test.
enum class Kind
{
    floating,
    boolean,
    choice
};

/** One parameter as the host should see it. */
struct Expected
{
    juce::String id, name;
    Kind kind;
    float start = 0, end = 0, step = 0, skew = 1; // float only; skew 1 is linear
    float defaultValue = 0; // float: plain value; bool: 0 or 1; choice: index
    juce::String label; // float only
    juce::StringArray choices; // choice only
};

// Builds a float row; its choices stay empty.
Expected floatParam (juce::String id, juce::String name, float start, float end, float step, float skew, float def, juce::String label)
{
    return { std::move (id), std::move (name), Kind::floating, start, end, step, skew, def, std::move (label), {} };
}

Expected boolParam (juce::String id, juce::String name, bool def)
{
    // Bools store their default as 1 or 0, matching the raw value the tree reports, and leave the
    // range fields neutral.
    return { std::move (id), std::move (name), Kind::boolean, 0, 0, 0, 1, def ? 1.0f : 0.0f, {}, {} };
}

Expected choiceParam (juce::String id, juce::String name, juce::StringArray choices, int def)
{
    // The default choice index is stored as a float, so the host-order test casts it back to int
    // to index the list.
    return { std::move (id), std::move (name), Kind::choice, 0, 0, 0, 1, (float) def, {}, std::move (choices) };
}

/** What differs from station to station. */
struct StationRow
{
    const char* prefix;
    const char* displayName;
    // Defaults of the detector and drive controls; the other station controls share one default
    // across all stations in expectedLayout.
    float thresh, ratio, attack, release, knee, blend, drive, rmswin;
    bool bypass;
    // Default of the station's _pos parameter, rising by 0.2 from fast at 0 to clip at 1.
    float position;
    juce::StringArray models;
    // Index into models, e.g. 1 for clip selects Hard.
    int defaultModel;
};

// Shared by fast and slow, which differ only in their default index.
const juce::StringArray compressorModels { "Clean VCA", "Smooth Bus", "FET", "Opto", "Vari-Mu" };

// Rows follow the station order of the host layout. The table test also indexes the ox tables by
// the same position, so rows must stay in this order.
const StationRow stationRows[] = {
    // prefix, name, threshold dB, ratio, attack ms, release ms, knee dB, blend, drive dB, RMS window ms,
    // bypassed, position, models, default model
    { "fast", "Fast Comp", -20, 4, 0.3f, 50, 6, 0.15f, 0, 10, true, 0.0f, compressorModels, 0 },
    { "slow", "Slow Comp", -24, 1.8f, 40, 500, 12, 0.75f, 0, 30, true, 0.2f, compressorModels, 1 },
    { "up", "Upward Comp", -18, 2, 60, 400, 9, 1, 0, 250, true, 0.4f, { "Lift", "Parallel", "Inflate" }, 0 },
    { "sat", "Vuravazovi", -20, 4, 1, 100, 6, 0, 0, 10, false, 0.6f, { "Silk", "Glass", "Iron", "Valve", "Pentode", "Fold", "Diode", "Kernel", "Hard" }, 0 },
    { "lim", "Limiter", -20, 4, 1, 100, 6, 0, 0, 10, false, 0.8f, { "Clean", "Punch", "Auto", "Wall" }, 0 },
    { "clip", "Clipper", -20, 4, 1, 100, 6, 0, 0, 10, true, 1.0f, { "Soft", "Hard", "Asymmetric", "Foldback", "Sine" }, 1 },
};

// Whole lists, compared both with each parameter's choices and with the lists the ox functions
// return.
const juce::StringArray bandTypes { "Off", "Bell", "Low Shelf", "High Shelf", "High Pass (no restore)", "Low Pass (no restore)", "Musical" };
const juce::StringArray routes { "Off", "Detector only", "Audio path" };
const juce::StringArray scopes { "This station", "Whole rack" };

/** The whole layout in host order, composed from the rows above by the id and name scheme. */
std::vector<Expected> expectedLayout()
{
    // Pushed strictly in host order; entry i is compared with parameter i, so moving any push
    // shifts the expected index of everything after it.
    std::vector<Expected> all;
    for (const auto& s : stationRows)
    {
        const juce::String p (s.prefix), n (s.displayName);
        // Adds the station's id prefix and display name, so "_mix" under fast becomes fast_mix,
        // named "Fast Comp Mix".
        auto f = [&] (const char* id, const char* name, float a, float b, float step, float skew, float def, const char* label)
        {
            all.push_back (floatParam (p + id, n + name, a, b, step, skew, def, label));
        };
        all.push_back (boolParam (p + "_bypass", n + " Bypass", s.bypass));
        f ("_mix", " Mix", 0, 100, 0.1f, 1, 100, "%");
        f ("_pos", " Position", 0, 1, 0.01f, 1, s.position, "");
        f ("_thresh", " Threshold", -60, 0, 0.1f, 1, s.thresh, "dB");
        f ("_ratio", " Ratio", 1, 20, 0.1f, 0.407813f, s.ratio, ":1");
        f ("_attack", " Attack", 0.02f, 200, 0.1f, 0.150190f, s.attack, "ms");
        f ("_release", " Release", 5, 3000, 0.1f, 0.214035f, s.release, "ms");
        f ("_knee", " Knee", 0, 24, 0.1f, 1, s.knee, "dB");
        f ("_blend", " Peak/RMS", 0, 1, 0.01f, 1, s.blend, "");
        f ("_rmswin", " RMS Window", 1, 1000, 0.1f, 0.198894f, s.rmswin, "ms");
        f ("_upmax", " Max Up Gain", 0, 24, 0.1f, 1, 12, "dB");
        f ("_upfloor", " Floor", -90, -20, 0.1f, 1, -55, "dB");
        all.push_back (choiceParam (p + "_model", n + " Model", s.models, s.defaultModel));
        f ("_drive", " Drive", -12, 36, 0.1f, 1, s.drive, "dB");
        f ("_hard", " Hardness", 0, 1, 0.01f, 1, 0.5f, "");
        f ("_asym", " Asymmetry", 0, 1, 0.01f, 1, 0, "");
        f ("_ceiling", " Ceiling", -24, 0, 0.1f, 1, -1, "dB");
        f ("_look", " Lookahead", 0.1f, 5, 0.01f, 1, 1.5f, "ms");
        f ("_nbox", " Attack Shape", 1, 4, 1, 1, 2, "");
        f ("_out_gain", " Output", -24, 24, 0.1f, 1, 0, "dB");
        all.push_back (boolParam (p + "_auto_stage", n + " Auto Stage", false));
        all.push_back (boolParam (p + "_emph_on", n + " Emphasis", false));

        // Defaults by band index; only band 0 starts as a Bell at -6 dB, while the others start
        // Off at 0 dB.
        const float bandFreqs[] = { 1000, 120, 3000, 8000 };
        for (int b = 0; b < 4; ++b)
        {
            // Ids count bands from 0 and names from 1, e.g. fast_eq0_f is "Fast Comp EQ1 Freq".
            const juce::String bp = p + "_eq" + juce::String (b), bn = n + " EQ" + juce::String (b + 1) + " ";
            all.push_back (boolParam (bp + "_on", bn + "On", true));
            all.push_back (choiceParam (bp + "_type", bn + "Type", bandTypes, b == 0 ? 1 : 0));
            all.push_back (floatParam (bp + "_f", bn + "Freq", 20, 20000, 0.1f, 0.198894f, bandFreqs[b], "Hz"));
            all.push_back (floatParam (bp + "_g", bn + "Gain", -30, 30, 0.1f, 1, b == 0 ? -6.0f : 0.0f, "dB"));
            // 0.707 is the written default; on the 0.01 grid counted from 0.1 it reads 0.71.
            all.push_back (floatParam (bp + "_q", bn + "Q", 0.1f, 20, 0.01f, 0.255070f, 0.707f, ""));
        }

        all.push_back (boolParam (p + "_mus_on", n + " Musical", false));
        f ("_mus_note", " Musical Note", 12, 108, 1, 1, 45, "");
        f ("_mus_g", " Musical Gain", -30, 30, 0.1f, 1, -6, "dB");
        f ("_mus_q", " Musical Q", 0.5f, 20, 0.01f, 0.348100f, 6, "");
        f ("_mus_h", " Musical Partials", 1, 16, 1, 1, 8, "");
        f ("_emph_mir", " Mirror", 0, 1.2f, 0.01f, 1, 1, "");
        all.push_back (choiceParam (p + "_emph_route", n + " Emph Route", routes, 2));
    }

    // Globals follow the six station blocks of 49 parameters each, starting at index 294.
    all.push_back (floatParam ("push", "Push", 0, 1, 0.01f, 1, 0, ""));
    all.push_back (boolParam ("bypass", "Bypass", false));
    all.push_back (boolParam ("delta", "Delta Listen", false));
    all.push_back (choiceParam ("latency_class", "Latency", { "Live", "Normal", "Mastering" }, 1));
    all.push_back (choiceParam ("os_factor", "Oversampling", { "1x", "2x", "4x", "8x", "16x" }, 2));
    all.push_back (floatParam ("global_mix", "Global Mix", 0, 100, 0.1f, 1, 100, "%"));
    all.push_back (floatParam ("out_ceiling", "Output Ceiling (retired)", -24, 0, 0.1f, 1, -1, "dB"));
    all.push_back (choiceParam ("autogain_mode", "Auto Gain", { "Off", "Auto (Static)", "Live Peak Match" }, 1));
    all.push_back (floatParam ("out_gain", "Output Volume", -24, 24, 0.1f, 1, 0, "dB"));

    // Every station's emphasis scope sits here, after the globals, not inside its station block.
    for (const auto& s : stationRows)
        all.push_back (choiceParam (juce::String (s.prefix) + "_emph_scope", juce::String (s.displayName) + " Emph Scope", scopes, 1));

    all.push_back (floatParam ("in_gain", "Input Trim", -24, 24, 0.1f, 1, 0, "dB"));

    const char* spareIds[] = { "spare_00", "spare_01", "spare_02", "spare_03", "spare_04", "spare_05", "spare_06", "spare_07", "spare_08", "spare_09", "spare_10", "spare_11", "spare_12" };
    // Thirteen spares close the layout: 6 * 49 + 9 + 6 + 1 + 13 = 323.
    for (int i = 0; i < 13; ++i)
        all.push_back (floatParam (spareIds[i], "Spare " + juce::String (i), 0, 1, 0.01f, 1, 0, ""));

    return all;
}

/** Plain value of a normalised position on a skewed range, without snapping. */
double plainOf (const Expected& e, double normalised)
{
    // Same one-sided mapping as the range: start + span * p^(1/skew); p = 0.5 with skew 1 gives
    // the arithmetic middle.
    return e.start + (e.end - e.start) * std::pow (normalised, 1.0 / e.skew);
}

/** Where the framework snaps a plain value: the nearest point of the grid counted from the start. */
double onGrid (const Expected& e, double plain)
{
    // Halves round up. An attack of 0.3 on the grid from 0.02 with step 0.1 gives 0.28 / 0.1 + 0.5
    // = 3.3, floored to 3, so it reads 0.32.
    return e.start + e.step * std::floor ((plain - e.start) / e.step + 0.5);
}

int decimalsOfStep (float step)
{
    // A step of 1 or more gives 0 decimals, from 0.1 gives 1, and anything smaller gives 2; the
    // table uses only steps of 1, 0.1 and 0.01.
    return step >= 1.0f ? 0 : (step >= 0.1f ? 1 : 2);
}

struct ParameterTable : ::testing::Test
{
    LumLumAudioProcessor processor;
    // Built fresh for each test from the hand-written rows alone.
    const std::vector<Expected> expected = expectedLayout();
};

TEST_F (ParameterTable, EveryParameterInHostOrderMatchesTheTable)
{
    const auto& params = processor.getParameters();
    // Both sizes are asserted before the loop so expected[i] and params[i] always exist.
    ASSERT_EQ (expected.size(), 323u);
    ASSERT_EQ (params.size(), 323);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[(size_t) i];
        // Every parameter must be ranged; a failed cast ends the test at this index.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr) << "index " << i;
        SCOPED_TRACE (e.id.toStdString() + " at index " + std::to_string (i));

        // ASSERT because a wrong id at one index means every later host-order comparison is off
        // too.
        ASSERT_EQ (p->paramID, e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        // The plain value the audio side reads: 0 or 1 for a bool, the index for a choice and the
        // snapped value for a float.
        const float raw = processor.apvts.getRawParameterValue (e.id)->load();

        if (e.kind == Kind::boolean)
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
            EXPECT_EQ (p->getDefaultValue(), e.defaultValue);
            EXPECT_EQ (raw, e.defaultValue);
            EXPECT_EQ (p->getLabel(), "");
        }
        else if (e.kind == Kind::choice)
        {
            auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (c, nullptr);
            EXPECT_EQ (c->choices, e.choices);
            EXPECT_EQ (c->getIndex(), (int) e.defaultValue);
            // The normalised default is index / (count - 1); scaling it back, os_factor gives 0.5
            // * 4 = 2.
            EXPECT_NEAR (p->getDefaultValue() * (float) (e.choices.size() - 1), e.defaultValue, 1.0e-5);
            EXPECT_EQ (raw, e.defaultValue);
            EXPECT_EQ (c->getCurrentValueAsText(), e.choices[(int) e.defaultValue]);
            EXPECT_EQ (p->getLabel(), "");
        }
        else
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
            const auto& r = p->getNormalisableRange();
            EXPECT_EQ (r.start, e.start);
            EXPECT_EQ (r.end, e.end);
            EXPECT_FLOAT_EQ (r.interval, e.step);
            EXPECT_NEAR (r.skew, e.skew, 1.0e-6);
            EXPECT_FALSE (r.symmetricSkew);
            EXPECT_EQ (p->getLabel(), e.label);

            // The default as hosts and the audio side see it: on the grid (an attack of 0.3 ms
            // reads 0.32, a band Q of 0.707 reads 0.71).
            const double tolerance = 1.0e-4 * std::max (1.0f, std::abs (e.defaultValue));
            // Maps the host's normalised default back to plain without snapping, so the stored
            // default itself must already sit on the grid.
            EXPECT_NEAR (plainOf (e, p->getDefaultValue()), onGrid (e, e.defaultValue), tolerance);
            EXPECT_NEAR (raw, onGrid (e, e.defaultValue), tolerance);

            // Mid-travel: the geometric mean on the geometric ranges, the middle on the linear ones.
            const double middle = e.skew == 1.0f ? 0.5 * (e.start + e.end) : std::sqrt ((double) e.start * e.end);
            // Taken from the range's own skew without snapping, since snapping would move the
            // ratio's 4.472 to 4.5.
            const float unsnappedMiddle = r.start + (r.end - r.start) * std::pow (0.5f, 1.0f / r.skew);
            EXPECT_NEAR (unsnappedMiddle, middle, 1.0e-4 * std::abs (middle) + 1.0e-5);

            // Texts show as many decimals as the step has; the note number shows as a note.
            const auto text = p->getText (p->getDefaultValue(), 100);
            if (e.id.endsWith ("_mus_note"))
                EXPECT_EQ (text, "A2 (110.0 Hz)");
            else
                EXPECT_EQ (text.containsChar ('.') ? text.length() - text.indexOfChar ('.') - 1 : 0, decimalsOfStep (e.step)) << text;
        }
    }
}

// Compares the ox tables with the same hand-written rows, so those tables and the layout must
// agree on every default.
TEST_F (ParameterTable, TablesThatOtherPartsReadHoldTheSameDefaults)
{
    // The parameter binding falls back on these tables, and the editor lists the model names.
    for (int s = 0; s < ox::numStations; ++s)
    {
        const auto& row = stationRows[s];
        const auto& d = ox::stationParameterDefaults[s];
        SCOPED_TRACE (row.prefix);
        EXPECT_EQ (juce::String (ox::stationSpecs[s].idPrefix), row.prefix);
        EXPECT_EQ (juce::String (ox::stationSpecs[s].displayName), row.displayName);
        EXPECT_EQ (d.thresholdDb, row.thresh);
        EXPECT_EQ (d.ratio, row.ratio);
        EXPECT_EQ (d.attackMs, row.attack);
        EXPECT_EQ (d.releaseMs, row.release);
        EXPECT_EQ (d.kneeDb, row.knee);
        EXPECT_EQ (d.blend, row.blend);
        EXPECT_EQ (d.driveDb, row.drive);
        EXPECT_EQ (d.rmsWindowMs, row.rmswin);
        EXPECT_EQ (d.bypassed, row.bypass);
        // Together with the model list, this index fixes the default model text, e.g. clip's index
        // 1 reads Hard.
        EXPECT_EQ (ox::defaultModelIndex[s], row.defaultModel);
        EXPECT_EQ (ox::modelChoices (s), row.models);
        EXPECT_EQ (ox::numModels (s), row.models.size());
    }
    const float bandFreqs[] = { 1000, 120, 3000, 8000 };
    // Band frequency defaults in band order, the same values expectedLayout gives the _f
    // parameters.
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (ox::bandFrequencyDefaults[b], bandFreqs[b]) << b;

    EXPECT_EQ (ox::bandTypeChoices(), bandTypes);
    EXPECT_EQ (ox::emphasisRouteChoices(), routes);
    EXPECT_EQ (ox::emphasisScopeChoices(), scopes);

    // Twelve sharp-spelled names, starting at C for index 0.
    const char* notes[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (juce::String (ox::noteNames[i]), notes[i]) << i;
}
} // namespace
