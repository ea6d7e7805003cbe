/*
 * Builds the full parameter layout and the default tables that readStationSettings also uses as
 * fallbacks. addStationParameters gives each station 49 parameters, added in station order. After
 * them come the globals, one emphasis-scope choice per station, the input trim and thirteen
 * spares; this is the order hosts see. Float parameters go through makeFloatParameter, which
 * supplies a step when a range has none. Skewed ranges come from geometricCentreRange. Every id is
 * registered at version 1.
 */
#include "processor/ParameterLayout.h"

#include <cmath>
#include <limits>

namespace ox
{

// Row i belongs to station i. readStationSettings falls back to the same row, so editing a value
// moves both the default and the fallback.
const StationParameterDefaults stationParameterDefaults[numStations] = {
    // thresh, ratio, attack, release, knee, blend, drive, rmswin, bypassed
    { -20.0f, 4.0f, 0.3f, 50.0f, 6.0f, 0.15f, 0.0f, 10.0f, true },    // fast
    { -24.0f, 1.8f, 40.0f, 500.0f, 12.0f, 0.75f, 0.0f, 30.0f, true }, // slow
    { -18.0f, 2.0f, 60.0f, 400.0f, 9.0f, 1.0f, 0.0f, 250.0f, true },  // up
    { -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 0.0f, 10.0f, false },   // sat
    { -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 0.0f, 10.0f, false },   // lim
    { -20.0f, 4.0f, 1.0f, 100.0f, 6.0f, 0.0f, 0.0f, 10.0f, true },    // clip
};

// Each entry must stay below numModels for its station, e.g. 1 < 5 for the last one.
const int defaultModelIndex[numStations] = { 0, 1, 0, 0, 0, 1 };

const float bandFrequencyDefaults[4] = { 1000.0f, 120.0f, 3000.0f, 8000.0f };

const char* const noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// The enumerators are station types. numModels has to return these same list lengths.
juce::StringArray modelChoices (int stationType)
{
    switch (stationType)
    {
        case fast:
        case slow: return { "Clean VCA", "Smooth Bus", "FET", "Opto", "Vari-Mu" };
        case up: return { "Lift", "Parallel", "Inflate" };
        case sat: return { "Silk", "Glass", "Iron", "Valve", "Pentode", "Fold", "Diode", "Kernel", "Hard" };
        case lim: return { "Clean", "Punch", "Auto", "Wall" };
        case clip: return { "Soft", "Hard", "Asymmetric", "Foldback", "Sine" };
        default: return {};
    }
}

int numModels (int stationType)
{
    // These must equal the lengths modelChoices returns, in station-type order.
    static constexpr int counts[numStations] = { 5, 5, 3, 9, 4, 5 };
    return stationType >= 0 && stationType < numStations ? counts[stationType] : 0;
}

juce::StringArray bandTypeChoices()
{
    // Seven entries, matching numBandTypes, which bounds the band type read back.
    return { "Off", "Bell", "Low Shelf", "High Shelf", "High Pass (no restore)", "Low Pass (no restore)", "Musical" };
}

// createParameterLayout picks these defaults: route 2 (Audio path), scope 1 (Whole rack), latency
// 1 (Normal), oversampling 2 (4x) and auto gain 1 (Auto (Static)).
juce::StringArray emphasisRouteChoices() { return { "Off", "Detector only", "Audio path" }; }
juce::StringArray emphasisScopeChoices() { return { "This station", "Whole rack" }; }
juce::StringArray latencyClassChoices() { return { "Live", "Normal", "Mastering" }; }
juce::StringArray oversamplingChoices() { return { "1x", "2x", "4x", "8x", "16x" }; }
juce::StringArray autoGainModeChoices() { return { "Off", "Auto (Static)", "Live Peak Match" }; }

// Only a zero step is replaced. A span of 20 or more gets 0.1 and a smaller span gets 0.01. So
// attack 0.02..200 gets 0.1, and band Q 0.1..20 gets 0.01.
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               juce::NormalisableRange<float> range,
                                                               float defaultValue,
                                                               const juce::String& label)
{
    // A range without a step gets one fine enough for its span.
    if (std::abs (range.interval) <= std::numeric_limits<float>::min())
        range.interval = (range.end - range.start) >= 20.0f ? 0.1f : 0.01f;

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                        name,
                                                        range,
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (label));
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id,
                                                                 const juce::String& name,
                                                                 const juce::StringArray& choices,
                                                                 int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

juce::NormalisableRange<float> geometricCentreRange (float start, float end)
{
    const float centre = std::sqrt (start * end);
    // JUCE maps proportion p to start + (end − start)·p^(1/skew), so this skew puts p = 0.5 at the
    // geometric mean. For 20..20000 Hz, the centre is about 632.5, the ratio about 0.0307 and the
    // skew about 0.199. This needs 0 < start < end for the logarithms to be finite.
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    return juce::NormalisableRange<float> (start, end, 0.0f, skew, false);
}

juce::String formatMusicalNote (float value, int)
{
    // Hosts may hand any float to a text function: keep the note a sane whole number.
    const double v = std::isfinite (value) ? juce::jlimit (-1000.0, 1000.0, (double) value) : 0.0;
    // For 45: 440·2^(−24/12) = 110 Hz, octave 45 / 12 − 1 = 2 and pitch class 9, which gives "A2
    // (110.0 Hz)".
    const int n = (int) std::lround (v);
    const double hz = 440.0 * std::pow (2.0, (n - 69) / 12.0);
    const int octave = n / 12 - 1;
    // Adding 12 before the second modulo keeps the class in 0..11 for negative n; −1 gives 11.
    const int pitchClass = ((n % 12) + 12) % 12;
    return juce::String (noteNames[pitchClass]) + juce::String (octave) + " (" + juce::String (hz, 1) + " Hz)";
}

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using Range = juce::NormalisableRange<float>;

    Range linear (float start, float end, float step) { return Range (start, end, step); }

    // The step is set after the skew, so makeFloatParameter keeps it. For ratio 1..20 the knob's
    // middle sits near 4.47:1.
    Range geometric (float start, float end, float step)
    {
        auto r = geometricCentreRange (start, end);
        r.interval = step;
        return r;
    }

    // Each id is the station prefix plus a suffix that stationSlotSuffix must also produce, or
    // bindParameterPointers finds no pointer for it.
    void addStationParameters (Layout& layout, int s)
    {
        const juce::String id (stationSpecs[s].idPrefix);
        const juce::String name (stationSpecs[s].displayName);
        const auto& d = stationParameterDefaults[s];

        auto addFloat = [&] (const char* idSuffix, const char* nameSuffix, Range range, float def, const char* label) {
            layout.add (makeFloatParameter (id + idSuffix, name + nameSuffix, range, def, label));
        };
        auto addBool = [&] (const char* idSuffix, const char* nameSuffix, bool def) {
            layout.add (makeBoolParameter (id + idSuffix, name + nameSuffix, def));
        };

        addBool ("_bypass", " Bypass", d.bypassed);
        addFloat ("_mix", " Mix", linear (0, 100, 0.1f), 100.0f, "%");
        // Station 0 defaults to 0, station 1 to 0.2, and so on in steps of 0.2.
        addFloat ("_pos", " Position", linear (0, 1, 0.01f), (float) s / 5.0f, "");
        addFloat ("_thresh", " Threshold", linear (-60, 0, 0.1f), d.thresholdDb, "dB");
        addFloat ("_ratio", " Ratio", geometric (1, 20, 0.1f), d.ratio, ":1");
        // These ranges have no step, and every span exceeds 20, so makeFloatParameter gives each
        // one 0.1.
        layout.add (makeFloatParameter (id + "_attack", name + " Attack", geometricCentreRange (0.02f, 200.0f), d.attackMs, "ms"));
        layout.add (makeFloatParameter (id + "_release", name + " Release", geometricCentreRange (5.0f, 3000.0f), d.releaseMs, "ms"));
        addFloat ("_knee", " Knee", linear (0, 24, 0.1f), d.kneeDb, "dB");
        addFloat ("_blend", " Peak/RMS", linear (0, 1, 0.01f), d.blend, "");
        layout.add (makeFloatParameter (id + "_rmswin", name + " RMS Window", geometricCentreRange (1.0f, 1000.0f), d.rmsWindowMs, "ms"));
        addFloat ("_upmax", " Max Up Gain", linear (0, 24, 0.1f), 12.0f, "dB");
        addFloat ("_upfloor", " Floor", linear (-90, -20, 0.1f), -55.0f, "dB");
        layout.add (makeChoiceParameter (id + "_model", name + " Model", modelChoices (s), defaultModelIndex[s]));
        addFloat ("_drive", " Drive", linear (-12, 36, 0.1f), d.driveDb, "dB");
        addFloat ("_hard", " Hardness", linear (0, 1, 0.01f), 0.5f, "");
        addFloat ("_asym", " Asymmetry", linear (0, 1, 0.01f), 0.0f, "");
        addFloat ("_ceiling", " Ceiling", linear (-24, 0, 0.1f), -1.0f, "dB");
        addFloat ("_look", " Lookahead", linear (0.1f, 5.0f, 0.01f), 1.5f, "ms");
        // Whole steps 1..4; readStationSettings rounds the raw value into the same range.
        addFloat ("_nbox", " Attack Shape", linear (1, 4, 1.0f), 2.0f, "");
        addFloat ("_out_gain", " Output", linear (-24, 24, 0.1f), 0.0f, "dB");
        addBool ("_auto_stage", " Auto Stage", false);
        addBool ("_emph_on", " Emphasis", false);

        // Ids number bands from 0 and names number them from 1, so "_eq0" is shown as "EQ1". Bands
        // are created in on, type, f, g, q order, unlike slot order; binding looks each one up by
        // id.
        for (int n = 0; n < 4; ++n)
        {
            const juce::String bandId = id + "_eq" + juce::String (n);
            const juce::String bandName = name + " EQ" + juce::String (n + 1) + " ";
            layout.add (makeBoolParameter (bandId + "_on", bandName + "On", true));
            layout.add (makeChoiceParameter (bandId + "_type", bandName + "Type", bandTypeChoices(), n == 0 ? 1 : 0));
            layout.add (makeFloatParameter (bandId + "_f", bandName + "Freq", geometricCentreRange (20.0f, 20000.0f), bandFrequencyDefaults[n], "Hz"));
            layout.add (makeFloatParameter (bandId + "_g", bandName + "Gain", linear (-30, 30, 0.1f), n == 0 ? -6.0f : 0.0f, "dB"));
            layout.add (makeFloatParameter (bandId + "_q", bandName + "Q", geometricCentreRange (0.1f, 20.0f), 0.707f, ""));
        }

        addBool ("_mus_on", " Musical", false);
        // Built directly so it can carry formatMusicalNote as its text function.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id + "_mus_note", 1 },
                                                                 name + " Musical Note",
                                                                 linear (12, 108, 1.0f),
                                                                 45.0f,
                                                                 juce::AudioParameterFloatAttributes().withStringFromValueFunction (formatMusicalNote)));
        addFloat ("_mus_g", " Musical Gain", linear (-30, 30, 0.1f), -6.0f, "dB");
        layout.add (makeFloatParameter (id + "_mus_q", name + " Musical Q", geometricCentreRange (0.5f, 20.0f), 6.0f, ""));
        addFloat ("_mus_h", " Musical Partials", linear (1, 16, 1.0f), 8.0f, "");
        addFloat ("_emph_mir", " Mirror", linear (0, 1.2f, 0.01f), 1.0f, "");
        layout.add (makeChoiceParameter (id + "_emph_route", name + " Emph Route", emphasisRouteChoices(), 2));
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    for (int s = 0; s < numStations; ++s)
        addStationParameters (layout, s);

    layout.add (makeFloatParameter ("push", "Push", Range (0, 1, 0.01f), 0.0f, ""));
    layout.add (makeBoolParameter ("bypass", "Bypass", false));
    layout.add (makeBoolParameter ("delta", "Delta Listen", false));
    layout.add (makeChoiceParameter ("latency_class", "Latency", latencyClassChoices(), 1));
    layout.add (makeChoiceParameter ("os_factor", "Oversampling", oversamplingChoices(), 2));
    layout.add (makeFloatParameter ("global_mix", "Global Mix", Range (0, 100, 0.1f), 100.0f, "%"));
    layout.add (makeFloatParameter ("out_ceiling", "Output Ceiling (retired)", Range (-24, 0, 0.1f), -1.0f, "dB"));
    layout.add (makeChoiceParameter ("autogain_mode", "Auto Gain", autoGainModeChoices(), 1));
    layout.add (makeFloatParameter ("out_gain", "Output Volume", Range (-24, 24, 0.1f), 0.0f, "dB"));

    // Each station's emphasis scope is created after the globals, away from its other parameters.
    // Its id still uses the station prefix, so binding finds it like any other slot.
    for (int s = 0; s < numStations; ++s)
        layout.add (makeChoiceParameter (juce::String (stationSpecs[s].idPrefix) + "_emph_scope",
                                         juce::String (stationSpecs[s].displayName) + " Emph Scope",
                                         emphasisScopeChoices(),
                                         1));

    layout.add (makeFloatParameter ("in_gain", "Input Trim", Range (-24, 24, 0.1f), 0.0f, "dB"));

    // Two-digit padding gives spare_00 … spare_12. Neither pointer block binds them.
    for (int n = 0; n <= 12; ++n)
        layout.add (makeFloatParameter ("spare_" + juce::String (n).paddedLeft ('0', 2), "Spare " + juce::String (n), Range (0, 1, 0.01f), 0.0f, ""));

    return layout;
}

} // namespace ox
