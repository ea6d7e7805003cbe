/*
 * Maps each station and global parameter slot to its id in the parameter tree, caches the tree's
 * raw value pointers in slot order, and turns one station's cached values into a StationSettings
 * snapshot. bindParameterPointers has to run once the tree exists. After that, readStationSettings
 * reads only through those pointers. Each fallback it uses equals the default the layout gives
 * that parameter, and each integer range equals the layout's range.
 */
#include "processor/ParameterBinding.h"

#include "processor/ParameterLayout.h"

#include <cmath>

namespace ox
{

// Picks a table by slot range: 0..24 use the plain suffixes, 25..44 split into band and field, and
// 45..49 use the musical suffixes. Any other slot gives an empty string. Each table's order has to
// follow StationParamPointers::Slot.
juce::String stationSlotSuffix (int slot)
{
    static const char* const plain[] = { "_bypass", "_mix",   "_pos",     "_thresh",  "_ratio",   "_attack",     "_release",
                                         "_knee",   "_blend", "_rmswin",  "_upmax",   "_upfloor", "_model",      "_drive",
                                         "_hard",   "_asym",  "_ceiling", "_look",    "_nbox",    "_out_gain",   "_auto_stage",
                                         "_emph_on", "_emph_mir", "_emph_route", "_emph_scope" };
    static const char* const bandFields[] = { "_type", "_f", "_g", "_q", "_on" };
    static const char* const musical[] = { "_mus_on", "_mus_note", "_mus_g", "_mus_q", "_mus_h" };

    using P = StationParamPointers;
    if (slot >= 0 && slot < P::firstBand)
        return plain[slot];
    // There are five fields per band. Slot 37 gives band (37 − 25) / 5 = 2 and field 12 % 5 = 2,
    // so "_eq2_g".
    if (slot >= P::firstBand && slot < P::musOn)
        return "_eq" + juce::String ((slot - P::firstBand) / 5) + bandFields[(slot - P::firstBand) % 5];
    if (slot >= P::musOn && slot < P::numSlots)
        return musical[slot - P::musOn];
    return {};
}

const char* globalSlotId (int slot)
{
    static const char* const ids[] = { "latency_class", "os_factor", "global_mix", "out_ceiling", "autogain_mode",
                                       "out_gain",      "in_gain",   "push",       "bypass",      "delta" };
    // Ids follow GlobalParamPointers::Slot order; a slot outside the table gives an empty id,
    // which the layout never creates.
    return slot >= 0 && slot < GlobalParamPointers::numSlots ? ids[slot] : "";
}

void bindParameterPointers (StationParamBlocks& stations, GlobalParamPointers& globals, juce::AudioProcessorValueTreeState& state)
{
    for (int s = 0; s < numStations; ++s)
    {
        const juce::String prefix (stationSpecs[s].idPrefix);
        for (int slot = 0; slot < StationParamPointers::numSlots; ++slot)
        {
            // An id that addStationParameters does not create comes back as a null pointer, which
            // the jassert catches in debug builds.
            stations[(size_t) s].values[(size_t) slot] = state.getRawParameterValue (prefix + stationSlotSuffix (slot));
            jassert (stations[(size_t) s].values[(size_t) slot] != nullptr);
        }
    }

    for (int slot = 0; slot < GlobalParamPointers::numSlots; ++slot)
    {
        globals.values[(size_t) slot] = state.getRawParameterValue (globalSlotId (slot));
        jassert (globals.values[(size_t) slot] != nullptr);
    }
}

namespace
{
    // Wraps one station's cached values. Each accessor turns a NaN or infinity into the caller's
    // fallback, so such a value never reaches the settings.
    struct Reader
    {
        const StationParamPointers& p;

        float raw (int slot) const noexcept { return p.values[(size_t) slot]->load (std::memory_order_relaxed); }

        float real (int slot, float fallback) const noexcept
        {
            const float v = raw (slot);
            return std::isfinite (v) ? v : fallback;
        }

        bool flag (int slot, bool fallback) const noexcept
        {
            const float v = raw (slot);
            return std::isfinite (v) ? v > 0.5f : fallback;
        }

        // Truncated toward zero, then kept in lo..hi; a non-finite value reads as the fallback.
        int whole (int slot, int fallback, int lo, int hi) const noexcept
        {
            const float v = raw (slot);
            if (! std::isfinite (v))
                return fallback;
            // With lo 0 and hi 4, a raw 2.9 gives 2 and a raw 7.0 gives 4.
            return (int) juce::jlimit ((float) lo, (float) hi, std::trunc (v));
        }
    };
} // namespace

// station must be in 0..numStations − 1. It indexes the blocks, the defaults tables and numModels
// without a check.
StationSettings readStationSettings (const StationParamBlocks& stations, int station) noexcept
{
    using P = StationParamPointers;
    const Reader r { stations[(size_t) station] };
    const auto& d = stationParameterDefaults[station];

    StationSettings s;
    s.bypass = r.flag (P::bypass, d.bypassed);
    // The parameter stores percent, so 50 becomes 0.5.
    s.mix = r.real (P::mix, 100.0f) * 0.01f;
    // The station index doubles as the station type, as in the layout's modelChoices (s). A
    // station with nine models allows 0..8.
    s.model = r.whole (P::model, defaultModelIndex[station], 0, numModels (station) - 1);
    s.thresholdDb = r.real (P::thresh, d.thresholdDb);
    s.ratio = r.real (P::ratio, d.ratio);
    s.attackMs = r.real (P::attack, d.attackMs);
    s.releaseMs = r.real (P::release, d.releaseMs);
    s.kneeDb = r.real (P::knee, d.kneeDb);
    s.blend = r.real (P::blend, d.blend);
    s.rmsWindowMs = r.real (P::rmswin, d.rmsWindowMs);
    s.upMaxDb = r.real (P::upmax, 12.0f);
    s.upFloorDb = r.real (P::upfloor, -55.0f);
    s.driveDb = r.real (P::drive, d.driveDb);
    s.hardness = r.real (P::hard, 0.5f);
    s.asymmetry = r.real (P::asym, 0.0f);
    s.ceilingDb = r.real (P::ceiling, -1.0f);
    s.lookaheadMs = r.real (P::look, 1.5f);

    const float shape = r.raw (P::nbox);
    // Rounded rather than truncated, so 2.6 reads as shape 3.
    s.attackShape = std::isfinite (shape) ? (int) juce::jlimit (1.0f, 4.0f, std::round (shape)) : 2;

    s.outputGainDb = r.real (P::outGain, 0.0f);
    s.autoStage = r.flag (P::autoStage, false);
    s.emphasisOn = r.flag (P::emphOn, false);
    s.emphasisRoute = r.whole (P::emphRoute, 2, 0, 2);
    s.emphasisScope = r.whole (P::emphScope, 1, 0, 1);

    auto& e = s.emphasis;
    for (int n = 0; n < 4; ++n)
    {
        auto& b = e.bands[n];
        // Band 0 falls back to Bell (choice 1) at −6 dB. The other bands fall back to Off at 0 dB.
        b.type = r.whole (P::bandSlot (n, P::bandType), n == 0 ? 1 : 0, 0, numBandTypes - 1);
        b.freq = r.real (P::bandSlot (n, P::bandFreq), bandFrequencyDefaults[n]);
        b.gain = r.real (P::bandSlot (n, P::bandGain), n == 0 ? -6.0f : 0.0f);
        b.q = r.real (P::bandSlot (n, P::bandQ), 0.707f);
        b.on = r.flag (P::bandSlot (n, P::bandOn), true);
    }

    e.musicalOn = r.flag (P::musOn, false);
    e.musicalNote = r.whole (P::musNote, 45, 12, 108);
    e.musicalGain = r.real (P::musG, -6.0f);
    e.musicalQ = r.real (P::musQ, 6.0f);
    e.partials = r.whole (P::musH, 8, 1, 16);
    e.mirror = r.real (P::emphMir, 1.0f);
    return s;
}

} // namespace ox
