/*
 * Turns a factory preset into the flat list of (parameter id, plain value) pairs that
 * PresetManager applies over the defaults and also uses as the reference for its modified check.
 * Each station's id is its prefix from stationSpecs plus a suffix, so every value goes through
 * makeStationParameterId. factoryPresetValues writes the chain positions first, then each
 * station's block with its emphasis values, then three global values. Switches become 0 or 1, and
 * choices become their index as a float.
 */
#include "presets/FactoryPresetValues.h"

#include "engine/StationType.h"

namespace ox
{
namespace
{
    // This is exactly the count written: 6 positions, 41 each for fast, slow and up (12 own values
    // plus 29 emphasis), 36 for sat, 35 for lim, 37 for clip, and 3 globals, so the one reserve is
    // never outgrown.
    constexpr size_t valuesPerFactoryPreset = 240;

    float flag (bool b) { return b ? 1.0f : 0.0f; }

    // Every station carries a bypass switch, not an on switch.
    float bypassOf (bool on) { return on ? 0.0f : 1.0f; }

    void addStation (ParameterValueList& list, int station, const char* suffix, float value)
    {
        addParameterValue (list, makeStationParameterId (station, suffix), value);
    }

    void appendCompressor (ParameterValueList& list, int station, const CompressorBlock& b)
    {
        addStation (list, station, "_bypass", bypassOf (b.on));
        addStation (list, station, "_model", (float) b.model);
        addStation (list, station, "_thresh", b.thresh);
        addStation (list, station, "_ratio", b.ratio);
        addStation (list, station, "_attack", b.attack);
        addStation (list, station, "_release", b.release);
        addStation (list, station, "_knee", b.knee);
        addStation (list, station, "_blend", b.blend);
        addStation (list, station, "_rmswin", b.rmswin);
        addStation (list, station, "_mix", b.mix);
        addStation (list, station, "_out_gain", b.out_gain);
        addStation (list, station, "_auto_stage", flag (b.auto_stage));
        appendEmphasisValues (list, station, b.emphasis);
    }
} // namespace

juce::String makeStationParameterId (int station, const juce::String& suffix)
{
    // The station indexes stationSpecs directly, so it must be a valid StationType.
    return juce::String (stationSpecs[station].idPrefix) + suffix;
}

void addParameterValue (ParameterValueList& list, const juce::String& id, float value)
{
    list.emplace_back (id, value);
}

void appendEmphasisValues (ParameterValueList& list, int station, const EmphasisSettings& e)
{
    addStation (list, station, "_emph_on", flag (e.emph_on));
    addStation (list, station, "_emph_route", (float) e.emph_route);
    addStation (list, station, "_emph_scope", (float) e.emph_scope);
    addStation (list, station, "_emph_mir", e.emph_mir);

    for (int n = 0; n < 4; ++n)
    {
        const auto& band = e.bands[n];
        // The four bands get ids "_eq0" to "_eq3", so band 2's gain on the sat station is
        // "sat_eq2_g".
        const auto prefix = "_eq" + juce::String (n);
        // A band's own switch stays on; its type alone says whether it acts.
        addParameterValue (list, makeStationParameterId (station, prefix + "_on"), 1.0f);
        addParameterValue (list, makeStationParameterId (station, prefix + "_type"), (float) band.type);
        addParameterValue (list, makeStationParameterId (station, prefix + "_f"), band.f);
        addParameterValue (list, makeStationParameterId (station, prefix + "_g"), band.g);
        addParameterValue (list, makeStationParameterId (station, prefix + "_q"), band.q);
    }

    addStation (list, station, "_mus_on", flag (e.mus_on));
    addStation (list, station, "_mus_note", (float) e.mus_note);
    addStation (list, station, "_mus_g", e.mus_g);
    addStation (list, station, "_mus_q", e.mus_q);
    addStation (list, station, "_mus_h", (float) e.mus_h);
}

// The list holds plain values: applyParameterValues first resets every non-setup parameter to its
// default, skips setup ids, then converts each value here with convertTo0to1. A later entry for
// the same id would win.
ParameterValueList factoryPresetValues (const FactoryPreset& p)
{
    ParameterValueList list;
    list.reserve (valuesPerFactoryPreset);

    // Each position is written to the station that sits there, scaled to 0..1: position 3 gives
    // 0.6 to the station p.order[3].
    for (int position = 0; position < numStations; ++position)
        addStation (list, p.order[position], "_pos", (float) position / 5.0f);

    appendCompressor (list, fast, p.fast);
    appendCompressor (list, slow, p.slow);

    // The upward station has no attack or knee but carries _upmax and _upfloor, so it is written
    // out here rather than through appendCompressor.
    addStation (list, up, "_bypass", bypassOf (p.up.on));
    addStation (list, up, "_model", (float) p.up.model);
    addStation (list, up, "_thresh", p.up.thresh);
    addStation (list, up, "_ratio", p.up.ratio);
    addStation (list, up, "_release", p.up.release);
    addStation (list, up, "_blend", p.up.blend);
    addStation (list, up, "_rmswin", p.up.rmswin);
    addStation (list, up, "_upmax", p.up.upmax);
    addStation (list, up, "_upfloor", p.up.upfloor);
    addStation (list, up, "_mix", p.up.mix);
    addStation (list, up, "_out_gain", p.up.out_gain);
    addStation (list, up, "_auto_stage", flag (p.up.auto_stage));
    appendEmphasisValues (list, up, p.up.emphasis);

    addStation (list, sat, "_bypass", bypassOf (p.sat.on));
    addStation (list, sat, "_model", (float) p.sat.model);
    addStation (list, sat, "_drive", p.sat.drive);
    addStation (list, sat, "_asym", p.sat.asym);
    addStation (list, sat, "_mix", p.sat.mix);
    addStation (list, sat, "_out_gain", p.sat.out_gain);
    addStation (list, sat, "_auto_stage", flag (p.sat.auto_stage));
    appendEmphasisValues (list, sat, p.sat.emphasis);

    // The limiter and the clipper write no _auto_stage value, so that parameter keeps whatever the
    // defaults pass leaves.
    addStation (list, lim, "_bypass", bypassOf (p.lim.on));
    addStation (list, lim, "_model", (float) p.lim.model);
    addStation (list, lim, "_ceiling", p.lim.ceiling);
    addStation (list, lim, "_look", p.lim.look);
    addStation (list, lim, "_mix", p.lim.mix);
    addStation (list, lim, "_out_gain", p.lim.out_gain);
    appendEmphasisValues (list, lim, p.lim.emphasis);

    addStation (list, clip, "_bypass", bypassOf (p.clip.on));
    addStation (list, clip, "_model", (float) p.clip.model);
    addStation (list, clip, "_drive", p.clip.drive);
    addStation (list, clip, "_ceiling", p.clip.ceiling);
    addStation (list, clip, "_hard", p.clip.hard);
    addStation (list, clip, "_asym", p.clip.asym);
    addStation (list, clip, "_mix", p.clip.mix);
    addStation (list, clip, "_out_gain", p.clip.out_gain);
    appendEmphasisValues (list, clip, p.clip.emphasis);

    // Global ids carry no station prefix and go straight to addParameterValue.
    addParameterValue (list, "global_mix", p.global_mix);
    addParameterValue (list, "autogain_mode", (float) p.autogain_mode);
    // Every factory preset resets push to 0.
    addParameterValue (list, "push", 0.0f);
    return list;
}

} // namespace ox
