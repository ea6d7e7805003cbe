/*
 * Checks the factory preset table against fixed rules and against a few hand-written records.
 * `violations` walks every record once, checks each against the processor's parameter ranges and
 * the rules below, and returns one message per broken rule, each starting with the rule's key and
 * a colon. One test expects no messages for the real table. Another breaks one rule at a time on a
 * copy and uses `hasRule` to confirm the checker reports that key. The remaining tests pin exact
 * values of selected records, located by table position or by name through `indexOf`.
 */
#include "presets/FactoryPreset.h"
#include "presets/FactoryPresetValues.h"
#include "processor/LumLumAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace
{
using ox::FactoryPreset;

// The preset names by category, in table order.
const std::vector<std::vector<const char*>> namesByCategory {
    { "Tight Punch", "Sub Weight", "Beater Snap", "Round & Deep", "Modern Thump", "Glue & Body", "Click Forward", "Loud Kick", "Vintage Thud", "Dance Floor", "Mellow Kick", "Kick In A Busy Mix" },
    { "Crack & Snap", "Fat Backbeat", "Room Smash", "Rimshot Control", "Tight & Dry", "Wide Body", "Vintage Snap", "Ballad Snare", "Loud Snare", "Metal Snare", "Brush Detail", "Trash & Grit" },
    { "Kit Glue", "Kit Punch", "Kit Smash", "Overheads Silk", "Overheads Tame", "Room Explode", "Toms Body", "Toms Tight", "Percussion Sparkle", "Hat Control", "Loop Crusher", "Kit Loud & Flat", "Transient Enhance", "Vintage Kit Bus" },
    { "DI Round", "DI Tight", "Finger Definition", "Pick Attack", "Sub Solid", "808 Long Tail", "Amp Grit", "Synth Bass Fat", "Bass In The Mix", "Vintage Bass", "Mellow Upright", "Loud Bass", "Slap Control", "Distorted Bass" },
    { "Lead Pop Forward", "Lead Smooth", "Lead Aggressive", "Rap Loud", "Rap Tight", "Backing Glue", "Airy Lead", "Male Warm", "Whisper Lift", "Rock Shout", "Ballad Intimate", "Doubles Blend", "De-Harsh Lead", "Round & Close", "Radio Ready", "Live Vocal", "Vocal Bus" },
    { "Rhythm Tight", "Lead Sustain", "Crunch Thicken", "Clean Chime", "Acoustic Strum", "Acoustic Fingerpick", "DI Amp Grit", "Wall Of Guitars", "Jazz Box", "Loud Riff", "Palm Mute Punch", "Shimmer Top", "Vintage Combo", "Fuzz Tame" },
    { "Piano Glue", "Piano Bright", "Rhodes Round", "Pad Thicken", "Synth Lead Cut", "Organ Drive", "Pluck Punch", "Mellow Keys" },
    { "Bus Glue Gentle", "Bus Punch", "Bus Loud", "Bus Warm Tape", "Bus Clean Ceiling", "Master Round" },
    { "Resonant Drive 900", "Formant Burn", "Sub Shield", "Air Shield", "Bass Into The Iron", "Mud Sculpt", "Presence Print", "Ring Focus", "Rack Shield Low", "Detector Deaf", "Tilt Into The Curve", "Half Mirror Warmth", "Over Mirror Dark", "Notch A2 Series", "De-Ring D3", "Bass Note E1", "Harmonic Sieve" },
    { "Silk Print", "Glass Third", "Iron Core", "Valve Bloom", "Pentode Edge", "Diode Bite", "Kernel Bloom", "Fold Chaos", "Hard Print", "Two Stage Grit" },
    { "Soft Ceiling", "Hard Wall", "Asymmetric Bite", "Foldback Shatter", "Sine Fold", "Clip Then Limit", "Parallel Crush", "Loud Without A Limiter" },
    { "Harmonics Only", "Crest Reducer", "Mellow Everything", "Almost Exploding" },
};

// The design peak each preset was dialled against.
float expectedDesignPeak (const std::string& name, int category)
{
    // Names listed here override the category default. For example, "Hat Control" sits in category
    // 2, whose default is -8, but must carry -10.
    const std::map<std::string, float> exceptions {
        { "Brush Detail", -8 },
        { "Kit Glue", -6 },
        { "Kit Punch", -6 },
        { "Kit Smash", -6 },
        { "Kit Loud & Flat", -6 },
        { "Vintage Kit Bus", -6 },
        { "Toms Body", -7 },
        { "Toms Tight", -7 },
        { "Hat Control", -10 },
        { "Mellow Upright", -12 },
        { "Backing Glue", -12 },
        { "Whisper Lift", -12 },
        { "Ballad Intimate", -12 },
        { "Doubles Blend", -12 },
        { "Wall Of Guitars", -8 },
        { "Acoustic Fingerpick", -12 },
        { "Jazz Box", -12 },
    };
    // A name listed here wins even when its category default would also match.
    if (auto it = exceptions.find (name); it != exceptions.end())
        return it->second;
    // Indexed by category, so the caller must keep the category within 0..11. "Tight Punch" in
    // category 0 therefore expects -6.
    static constexpr float byCategory[12] = { -6, -6, -8, -10, -10, -10, -12, -6, -10, -10, -10, -8 };
    return byCategory[category];
}

// Exactly these names must set `auto_stage` on their fast station, and no other record may set it
// there.
const std::set<std::string> autoStagePresets { "Loud Kick", "Loud Snare", "Metal Snare", "Room Explode", "Kit Loud & Flat", "Loud Bass", "Rap Loud", "Radio Ready", "Loud Riff", "Crest Reducer", "Almost Exploding" };

// Maps a name to the one station whose emphasis block must have the musical section on. Every
// other station in every other record must leave it off.
const std::map<std::string, int> musicalStage { { "Notch A2 Series", ox::sat }, { "De-Ring D3", ox::sat }, { "Bass Note E1", ox::clip }, { "Harmonic Sieve", ox::clip } };

// Station index s runs 0..5 in the order fast, slow, up, sat, lim, clip. The checker also compares
// s directly with `ox::fast`, so both must use this order.
bool stationOn (const FactoryPreset& p, int s)
{
    // Copies the six flags into a local array so an index can select one. An s outside 0..5 reads
    // past the array.
    const bool on[] = { p.fast.on, p.slow.on, p.up.on, p.sat.on, p.lim.on, p.clip.on };
    return on[s];
}

const ox::EmphasisSettings& emphasisOf (const FactoryPreset& p, int s)
{
    // Same order as `stationOn`. Returns a reference into the preset itself, so it stays valid
    // only while the preset lives.
    const ox::EmphasisSettings* e[] = { &p.fast.emphasis, &p.slow.emphasis, &p.up.emphasis, &p.sat.emphasis, &p.lim.emphasis, &p.clip.emphasis };
    return *e[s];
}

// The pairs of one station out of a preset's values, positions left out.
ox::ParameterValueList stationValues (const ox::ParameterValueList& values, int s)
{
    // Ids are matched as "<idPrefix>_" followed by the field. The "<idPrefix>_pos" entry is
    // dropped, so two records with different station orders can still compare equal here.
    const auto prefix = juce::String (ox::stationSpecs[s].idPrefix) + "_";
    // Pairs keep the order they have in `values`, so two lists compare equal only if both were
    // built the same way.
    ox::ParameterValueList out;
    for (const auto& pair : values)
        if (pair.first.startsWith (prefix) && pair.first != prefix + "pos")
            out.push_back (pair);
    return out;
}

// Always serialises under the sat station's ids, whatever station the block came from. Blocks from
// any station can then be compared against one default list.
ox::ParameterValueList emphasisValues (const ox::EmphasisSettings& e)
{
    ox::ParameterValueList out;
    ox::appendEmphasisValues (out, ox::sat, e);
    return out;
}

// Accepts bytes 0x20 through 0x7e only. Where `char` is signed, bytes of 0x80 and above are
// negative and fail the first test. An empty string passes.
bool printableAscii (const char* text)
{
    for (auto* c = text; *c != 0; ++c)
        if (*c < 0x20 || *c > 0x7e)
            return false;
    return true;
}

/** Every rule that holds for all records. Each message starts with the rule's key. */
std::vector<std::string> violations (const std::vector<FactoryPreset>& table, LumLumAudioProcessor& processor)
{
    // Collects messages instead of stopping at the first failure, so one run reports every broken
    // rule in the table.
    std::vector<std::string> out;
    auto fail = [&out] (const std::string& rule, const std::string& what)
    { out.push_back (rule + ": " + what); };

    // Flattens `namesByCategory` into parallel lists, so record i must have names[i] and
    // categories[i].
    std::vector<const char*> names;
    std::vector<int> categories;
    for (size_t c = 0; c < namesByCategory.size(); ++c)
        for (auto* n : namesByCategory[c])
        {
            names.push_back (n);
            categories.push_back ((int) c);
        }

    // A size mismatch is reported once. The per-record name checks below then compare only up to
    // the shorter length.
    if (table.size() != names.size())
        fail ("names", "table holds " + std::to_string (table.size()) + " records");

    // The record built from an all-default `FactoryPreset` gives the per-station values an off
    // station must match exactly.
    const auto blankValues = ox::factoryPresetValues (FactoryPreset {});
    std::vector<ox::ParameterValueList> blankStations;
    for (int s = 0; s < ox::numStations; ++s)
        blankStations.push_back (stationValues (blankValues, s));
    // The serialised default emphasis block, which an on station with emphasis off must still
    // match.
    const auto defaultEmphasis = emphasisValues ({});
    std::set<std::string> seen;
    std::map<int, int> stationCounts;
    // Running counts checked against fixed totals after the loop: emphasis blocks per station,
    // fast blocks on route 1, blocks with scope 1, and active blocks that use band 1.
    int emphasisBlocks[ox::numStations] {}, detectorRoutes = 0, rackScopes = 0, band1Blocks = 0;

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& p = table[i];
        // A null name becomes "". The length check then fails first, and `printableAscii` is never
        // handed the null pointer.
        const std::string name = p.name != nullptr ? p.name : "";
        const auto where = "#" + std::to_string (i) + " " + name;

        if (i < names.size() && name != names[i])
            fail ("names", where + " should be " + names[i]);
        if (i < names.size() && p.category != categories[i])
            fail ("category", where);
        // `insert` returns false in `.second` for a name already seen, so the second and later
        // copies are reported.
        if (! seen.insert (name).second)
            fail ("unique", where);
        // 8 to 22 characters. The upper bound is the length of the longest real name, "Loud
        // Without A Limiter", which another test pins.
        if (name.size() < 8 || name.size() > 22 || ! printableAscii (p.name))
            fail ("name-text", where);

        const auto descLength = std::strlen (p.description);
        // 41 to 64 characters ending in a full stop. The `descLength < 41` test short-circuits
        // first, so an empty description never reads `description[-1]`.
        if (descLength < 41 || descLength > 64 || ! printableAscii (p.description) || p.description[descLength - 1] != '.')
            fail ("description", where);

        // Skipped for a category outside 0..11, because `expectedDesignPeak` would index past its
        // array. Such a record is still reported under "category" whenever its category differs
        // from the expected one.
        if (p.category >= 0 && p.category < 12 && p.designPeak != expectedDesignPeak (name, p.category))
            fail ("design-peak", where);

        // `order` must contain each station index 0..5 exactly once, in any order. A repeated
        // entry such as {0, 0, 3, 1, 2, 4} fails.
        const int32_t everyStation[ox::numStations] = { 0, 1, 2, 3, 4, 5 };
        if (! std::is_permutation (std::begin (p.order), std::end (p.order), std::begin (everyStation)))
            fail ("order", where);

        // Every record must use a global mix of 100 and autogain mode 1.
        if (p.global_mix != 100.0f || p.autogain_mode != 1)
            fail ("globals", where);

        const auto values = ox::factoryPresetValues (p);
        // Every id the record serialises must be a parameter the processor knows. An unknown id is
        // reported and its value skipped.
        for (const auto& [id, value] : values)
        {
            auto* param = processor.apvts.getParameter (id);
            if (param == nullptr)
            {
                fail ("range", where + " unknown " + id.toStdString());
                continue;
            }
            const auto& range = param->getNormalisableRange();
            // Choice and bool parameters hold whole numbers, so a value like 2.5 is out even
            // inside the range.
            const bool integral = dynamic_cast<juce::AudioParameterChoice*> (param) != nullptr || dynamic_cast<juce::AudioParameterBool*> (param) != nullptr;
            // Written as the negation of an in-range test, so a NaN value also fails.
            if (! (value >= range.start && value <= range.end) || (integral && value != std::floor (value)))
                fail ("range", where + " " + id.toStdString() + "=" + std::to_string (value));
        }

        int on = 0;
        for (int s = 0; s < ox::numStations; ++s)
        {
            const auto& e = emphasisOf (p, s);
            // An off station must serialise exactly as in the blank record and must not have
            // emphasis on. The remaining per-station rules are skipped for it.
            if (! stationOn (p, s))
            {
                if (stationValues (values, s) != blankStations[(size_t) s])
                    fail ("off-defaults", where + " station " + std::to_string (s));
                if (e.emph_on)
                    fail ("emphasis-stations", where + " emphasis on a station that is off");
                continue;
            }
            ++on;

            // Emphasis that is off must leave its whole block at default values, so switching it
            // on later starts from a clean state.
            if (! e.emph_on && emphasisValues (e) != defaultEmphasis)
                fail ("emphasis-defaults", where + " station " + std::to_string (s));

            // Four bands are checked. Any band of type 0 must sit at 1000 Hz, 0 dB and q 0.707.
            // Types 5 and 6 are never allowed. Bands 2 and 3 must stay type 0.
            for (int b = 0; b < 4; ++b)
            {
                const auto& band = e.bands[b];
                if (band.type == 0 && (band.f != 1000.0f || band.g != 0.0f || band.q != 0.707f))
                    fail ("band-defaults", where + " band " + std::to_string (b));
                if (band.type == 5 || band.type == 6 || (b >= 2 && band.type != 0))
                    fail ("bands", where + " band " + std::to_string (b));
            }
            // Counted only for active blocks. Across the table exactly five may use band 1.
            if (e.emph_on && e.bands[1].type != 0)
                ++band1Blocks;

            // With the musical section off, its fields must hold 45, -6, 6 and 8.
            if (! e.mus_on && (e.mus_note != 45 || e.mus_g != -6.0f || e.mus_q != 6.0f || e.mus_h != 8))
                fail ("musical-defaults", where);
            const auto musical = musicalStage.find (name);
            const bool musicalHere = musical != musicalStage.end() && musical->second == s;
            // Compares both ways. The section must be on at the listed station and off everywhere
            // else, including every station of every unlisted record.
            if (e.mus_on != musicalHere)
                fail ("musical", where + " station " + std::to_string (s));

            if (e.emph_on)
            {
                ++emphasisBlocks[s];
                // Route 1 is allowed only on the fast station, where it is counted. On any other
                // station, and for any other route value on the fast station, the route must be 2.
                if (e.emph_route == 1 && s == ox::fast)
                    ++detectorRoutes;
                else if (e.emph_route != 2)
                    fail ("emphasis-route", where);
                // Scope 1 is counted and scope 0 passes. Any other scope value is reported.
                if (e.emph_scope == 1)
                    ++rackScopes;
                else if (e.emph_scope != 0)
                    fail ("emphasis-scope", where);
            }
        }
        // Records are tallied by how many stations they have on, for the distribution check after
        // the loop.
        ++stationCounts[on];

        const bool autoStageWanted = autoStagePresets.count (name) > 0;
        // Only the fast station may set `auto_stage`, and only for the listed names. The lim and
        // clip stations are not checked.
        if (p.fast.auto_stage != autoStageWanted || p.slow.auto_stage || p.up.auto_stage || p.sat.auto_stage)
            fail ("auto-stage", where);
        if (autoStageWanted && ! p.fast.on)
            fail ("auto-stage", where + " auto stage on a fast station that is off");

        // Out gain on the up, sat, lim and clip stations, up blend, and the up and slow mix are
        // the same in every record.
        if (p.up.out_gain != 0 || p.sat.out_gain != 0 || p.lim.out_gain != 0 || p.clip.out_gain != 0
            || p.up.blend != 1.0f || p.up.mix != 100.0f || p.slow.mix != 100.0f)
            fail ("fixed-values", where);
    }

    // The counts sum to 136, the table size. Turning one station on in a one-station record moves
    // a count from 1 to 2, so the map no longer matches.
    const std::map<int, int> wantedCounts { { 1, 27 }, { 2, 63 }, { 3, 34 }, { 4, 8 }, { 5, 4 } };
    if (stationCounts != wantedCounts)
        fail ("station-count", "stations on per preset do not match");

    // Active emphasis blocks per station index: six on fast, 35 on sat, six on clip, and none on
    // the other three.
    const int wantedEmphasis[ox::numStations] = { 6, 0, 0, 35, 0, 6 };
    for (int s = 0; s < ox::numStations; ++s)
        if (emphasisBlocks[s] != wantedEmphasis[s])
            fail ("emphasis-stations", "station " + std::to_string (s) + " has emphasis in " + std::to_string (emphasisBlocks[s]) + " presets");
    if (detectorRoutes != 4)
        fail ("emphasis-route", std::to_string (detectorRoutes) + " fast blocks on the detector route");
    if (rackScopes != 3)
        fail ("emphasis-scope", std::to_string (rackScopes) + " blocks with whole-rack scope");
    if (band1Blocks != 5)
        fail ("bands", std::to_string (band1Blocks) + " blocks use band 1");

    return out;
}

// Matches only a message that begins with the key followed by a colon. That way "musical" does not
// match a "musical-defaults: ..." message.
bool hasRule (const std::vector<std::string>& found, const std::string& rule)
{
    return std::any_of (found.begin(), found.end(), [&] (const std::string& v)
                        { return v.rfind (rule + ":", 0) == 0; });
}

// One message per line, for the failure text of an expectation.
std::string joined (const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

// Compares names with `strcmp`, so every record in the searched table needs a non-null name.
// Throws when no record has the name.
size_t indexOf (const std::vector<FactoryPreset>& table, const char* name)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (std::strcmp (table[i].name, name) == 0)
            return i;
    throw std::runtime_error (std::string ("no preset ") + name);
}

// Each test gets its own processor, used only for parameter lookup and ranges.
struct FactoryTable : ::testing::Test
{
    LumLumAudioProcessor processor;
    // Binds to the table `ox::factoryPresets()` returns, without copying it.
    const std::vector<FactoryPreset>& table = ox::factoryPresets();
};

TEST_F (FactoryTable, EveryRecordMeetsEveryRule)
{
    // The table must be one object, returned again on every call.
    EXPECT_EQ (&table, &ox::factoryPresets());
    // Prints every message, one per line, when any rule is broken.
    const auto found = violations (table, processor);
    EXPECT_TRUE (found.empty()) << joined (found);
}

// The checker itself: one broken rule in an otherwise good table must be reported.
struct Breakage
{
    // The rule key the checker must report for this breakage.
    const char* rule;
    // Edits a copy of the table in place so that this one rule breaks.
    std::function<void (std::vector<FactoryPreset>&)> mutate;
};

TEST_F (FactoryTable, CheckerReportsEverySingleBrokenRule)
{
    auto at = [this] (const char* name)
    { return indexOf (table, name); };
    // Each entry must produce at least its own key. Other keys may appear as well: copying a name
    // onto record 1 breaks "names" as well as "unique". The second "emphasis-stations" entry gives
    // "Kit Glue", whose slow station is on, an active slow block, so the slow count rises from 0
    // to 1.
    const std::vector<Breakage> breakages {
        { "names", [&] (auto& t)
          { t.pop_back(); } },
        { "names", [&] (auto& t)
          { std::swap (t[at ("Sub Weight")].name, t[at ("Beater Snap")].name); } },
        { "unique", [&] (auto& t)
          { t[1].name = t[0].name; } },
        { "name-text", [&] (auto& t)
          { t[at ("Mellow Kick")].name = "Mellow\tKick"; } },
        { "description", [&] (auto& t)
          { t[2].description = "Too short to say anything at all."; } },
        { "description", [&] (auto& t)
          { t[2].description = "Long enough to pass the length rule but no full stop"; } },
        { "category", [&] (auto& t)
          { t[at ("Crack & Snap")].category = 0; } },
        { "design-peak", [&] (auto& t)
          { t[0].designPeak = -7.0f; } },
        { "design-peak", [&] (auto& t)
          { t[at ("Hat Control")].designPeak = -8.0f; } },
        { "order", [&] (auto& t)
          { t[4].order[1] = t[4].order[0]; } },
        { "globals", [&] (auto& t)
          { t[5].global_mix = 99.0f; } },
        { "globals", [&] (auto& t)
          { t[5].autogain_mode = 2; } },
        { "range", [&] (auto& t)
          { t[0].fast.thresh = -61.0f; } },
        { "range", [&] (auto& t)
          { t[0].clip.model = 5; } },
        { "range", [&] (auto& t)
          { t[at ("Resonant Drive 900")].sat.emphasis.bands[0].q = 25.0f; } },
        { "range", [&] (auto& t)
          { t[at ("Loud Kick")].lim.look = 6.0f; } },
        { "range", [&] (auto& t)
          { t[at ("Harmonic Sieve")].clip.emphasis.mus_h = 17; } },
        { "station-count", [&] (auto& t)
          { t[at ("Sub Weight")].lim.on = true; } },
        { "off-defaults", [&] (auto& t)
          { t[0].slow.thresh = -21.0f; } },
        { "off-defaults", [&] (auto& t)
          { t[0].up.emphasis.bands[0].g = 1.0f; } },
        { "emphasis-defaults", [&] (auto& t)
          { t[0].fast.emphasis.emph_mir = 0.9f; } },
        { "emphasis-defaults", [&] (auto& t)
          { t[0].sat.emphasis.emph_scope = 0; } },
        { "band-defaults", [&] (auto& t)
          { t[at ("Resonant Drive 900")].sat.emphasis.bands[3].f = 500.0f; } },
        { "musical-defaults", [&] (auto& t)
          { t[at ("Resonant Drive 900")].sat.emphasis.mus_note = 46; } },
        { "emphasis-stations", [&] (auto& t)
          { t[0].sat.emphasis = t[at ("Resonant Drive 900")].sat.emphasis; } },
        { "emphasis-stations", [&] (auto& t)
          { t[at ("Kit Glue")].slow.emphasis = t[at ("Resonant Drive 900")].sat.emphasis; } },
        { "emphasis-route", [&] (auto& t)
          { t[at ("Resonant Drive 900")].sat.emphasis.emph_route = 1; } },
        { "emphasis-route", [&] (auto& t)
          { t[at ("Sub Shield")].fast.emphasis.emph_route = 2; } },
        { "emphasis-scope", [&] (auto& t)
          { t[at ("Resonant Drive 900")].sat.emphasis.emph_scope = 1; } },
        { "bands", [&] (auto& t)
          { t[at ("Resonant Drive 900")].sat.emphasis.bands[2] = { 1, 2000.0f, 3.0f, 1.0f }; } },
        { "bands", [&] (auto& t)
          { t[at ("Resonant Drive 900")].sat.emphasis.bands[1] = { 1, 2000.0f, 3.0f, 1.0f }; } },
        { "bands", [&] (auto& t)
          { t[at ("Resonant Drive 900")].sat.emphasis.bands[0].type = 5; } },
        { "musical", [&] (auto& t)
          { t[at ("Resonant Drive 900")].sat.emphasis.mus_on = true; } },
        { "musical", [&] (auto& t)
          { t[at ("Harmonic Sieve")].clip.emphasis.mus_on = false; } },
        { "auto-stage", [&] (auto& t)
          { t[0].fast.auto_stage = true; } },
        { "auto-stage", [&] (auto& t)
          { t[at ("Loud Kick")].fast.auto_stage = false; } },
        { "auto-stage", [&] (auto& t)
          { t[at ("Silk Print")].sat.auto_stage = true; } },
        { "fixed-values", [&] (auto& t)
          { t[at ("Whisper Lift")].up.out_gain = 1.0f; } },
        { "fixed-values", [&] (auto& t)
          { t[at ("Whisper Lift")].up.blend = 0.5f; } },
        { "fixed-values", [&] (auto& t)
          { t[at ("Kit Glue")].slow.mix = 90.0f; } },
        { "fixed-values", [&] (auto& t)
          { t[0].sat.out_gain = 1.0f; } },
        { "fixed-values", [&] (auto& t)
          { t[at ("Loud Kick")].lim.out_gain = -1.0f; } },
        { "fixed-values", [&] (auto& t)
          { t[0].clip.out_gain = 1.0f; } },
    };

    for (const auto& breakage : breakages)
    {
        // Every breakage starts from a fresh copy of the real table, so the edits never pile up.
        auto copy = table;
        breakage.mutate (copy);
        const auto found = violations (copy, processor);
        // Checks only that the expected key is present, not that it is the only one.
        EXPECT_TRUE (hasRule (found, breakage.rule)) << breakage.rule << " not reported; got:\n"
                                                     << joined (found);
    }
}

TEST_F (FactoryTable, FirstRecordOfEachCategory)
{
    struct Row
    {
        // Table order puts each of these names first in its category.
        const char* name;
        float peak;
        const char* description;
        std::vector<int> order;
        // Only stations that are on appear. An off station's model is not compared.
        std::map<int, int> modelsOn; // station -> model, for the stations that are on
    };
    const std::vector<Row> rows {
        { "Tight Punch", -6, "Peaks shaved before the comp, so the beater still leads.", { 5, 0, 3, 1, 2, 4 }, { { 0, 0 }, { 3, 2 }, { 5, 1 } } },
        { "Crack & Snap", -6, "25 ms of attack lets the stick past before anything moves.", { 0, 3, 5, 1, 2, 4 }, { { 0, 0 }, { 3, 4 }, { 5, 0 } } },
        { "Kit Glue", -6, "Two dB of slow gain movement, and a transformer under it.", { 1, 3, 0, 2, 4, 5 }, { { 1, 1 }, { 3, 2 } } },
        { "DI Round", -10, "Even harmonics under the fundamental; nothing pushed hard.", { 0, 3, 1, 2, 4, 5 }, { { 0, 3 }, { 3, 3 } } },
        { "Lead Pop Forward", -10, "Fast catch, slow hold, and a print on top of both.", { 0, 1, 3, 2, 4, 5 }, { { 0, 2 }, { 1, 3 }, { 3, 0 } } },
        { "Rhythm Tight", -10, "Strum evened out, pick attack left in front of it.", { 0, 3, 1, 2, 4, 5 }, { { 0, 0 }, { 3, 4 } } },
        { "Piano Glue", -12, "Two dB of hold across the whole keyboard.", { 1, 3, 0, 2, 4, 5 }, { { 1, 1 }, { 3, 2 } } },
        { "Bus Glue Gentle", -6, "One dB of movement, 2:1, slow. The classic move.", { 1, 3, 0, 2, 4, 5 }, { { 1, 1 }, { 3, 2 } } },
        { "Resonant Drive 900", -10, "One frequency breaks up. Everything around it stays clean.", { 3, 0, 1, 2, 4, 5 }, { { 3, 0 } } },
        { "Silk Print", -10, "tanh. The smooth one - odd harmonics, falling away fast.", { 3, 0, 1, 2, 4, 5 }, { { 3, 0 } } },
        { "Soft Ceiling", -10, "Quintic knee, C2 continuous. The most transparent 4 dB there is.", { 5, 0, 1, 2, 3, 4 }, { { 5, 0 } } },
        { "Harmonics Only", -8, "No dynamics at all. Just the print, blended under the dry.", { 3, 0, 1, 2, 4, 5 }, { { 3, 7 } } },
    };

    // Moves to the first record of the next category by adding the current category's size.
    // Category 1 therefore starts at 12 and category 2 at 24.
    size_t expectedIndex = 0;
    for (size_t c = 0; c < rows.size(); ++c)
    {
        const auto& row = rows[c];
        const auto& p = table[expectedIndex];
        SCOPED_TRACE (row.name);
        EXPECT_STREQ (p.name, row.name);
        EXPECT_EQ (p.category, (int) c);
        EXPECT_EQ (p.designPeak, row.peak);
        EXPECT_STREQ (p.description, row.description);
        EXPECT_EQ (std::vector<int> (std::begin (p.order), std::end (p.order)), row.order);

        std::map<int, int> modelsOn;
        // Same station order as `stationOn`.
        const int models[] = { p.fast.model, p.slow.model, p.up.model, p.sat.model, p.lim.model, p.clip.model };
        for (int s = 0; s < ox::numStations; ++s)
            if (stationOn (p, s))
                modelsOn[s] = models[s];
        EXPECT_EQ (modelsOn, row.modelsOn);
        expectedIndex += namesByCategory[c].size();
    }

    // The category sizes sum to 136, so index 135 is the last record.
    EXPECT_STREQ (table[135].name, "Almost Exploding");
    // Categories 0 to 6 hold 91 records and category 7 holds 6. Indexes 96 and 97 are therefore
    // the last record of category 7 and the first of category 8.
    EXPECT_EQ (table[96].category, 7);
    EXPECT_EQ (table[97].category, 8);
}

TEST_F (FactoryTable, SingleStationOpenersOfVuravazoviAndClipper)
{
    // Each row gives a name, the one station it may have on, and that station's model number.
    const std::vector<std::tuple<const char*, int, int>> rows {
        { "Silk Print", ox::sat, 0 },
        { "Glass Third", ox::sat, 1 },
        { "Iron Core", ox::sat, 2 },
        { "Valve Bloom", ox::sat, 3 },
        { "Pentode Edge", ox::sat, 4 },
        { "Diode Bite", ox::sat, 6 },
        { "Kernel Bloom", ox::sat, 7 },
        { "Fold Chaos", ox::sat, 5 },
        { "Hard Print", ox::sat, 8 },
        { "Soft Ceiling", ox::clip, 0 },
        { "Hard Wall", ox::clip, 1 },
        { "Asymmetric Bite", ox::clip, 2 },
        { "Foldback Shatter", ox::clip, 3 },
        { "Sine Fold", ox::clip, 4 },
    };
    for (const auto& [name, station, model] : rows)
    {
        // `indexOf` throws for a name that is not in the table.
        const auto& p = table[indexOf (table, name)];
        SCOPED_TRACE (name);
        // Exactly one station may be on. Every other index must report off.
        for (int s = 0; s < ox::numStations; ++s)
            EXPECT_EQ (stationOn (p, s), s == station) << "station " << s;
        EXPECT_EQ (station == ox::sat ? p.sat.model : p.clip.model, model);
    }

    // The longest name must be exactly 22 characters, the upper bound of the "name-text" rule.
    size_t longest = 0;
    for (const auto& p : table)
        longest = std::max (longest, std::strlen (p.name));
    EXPECT_EQ (longest, std::strlen ("Loud Without A Limiter"));
}

TEST_F (FactoryTable, TellingEmphasisRows)
{
    // Builds a band from type, frequency, gain and q, in the field order `sameBand` compares.
    auto band = [] (int type, float f, float g, float q)
    { return ox::EqBandSettings { type, f, g, q }; };
    // Compares the four fields with exact float equality, so the table must hold these exact
    // literals.
    auto sameBand = [] (const ox::EqBandSettings& a, const ox::EqBandSettings& b)
    { return a.type == b.type && a.f == b.f && a.g == b.g && a.q == b.q; };

    // The one fast block on route 1 with scope 0 and a mirror of 1.0.
    const auto& deaf = table[indexOf (table, "Detector Deaf")];
    EXPECT_TRUE (deaf.fast.on);
    EXPECT_TRUE (deaf.fast.emphasis.emph_on);
    EXPECT_EQ (deaf.fast.emphasis.emph_route, 1);
    EXPECT_EQ (deaf.fast.emphasis.emph_scope, 0);
    EXPECT_EQ (deaf.fast.emphasis.emph_mir, 1.0f);
    EXPECT_TRUE (sameBand (deaf.fast.emphasis.bands[0], band (4, 150, 0, 0.7f)));
    EXPECT_TRUE (sameBand (deaf.fast.emphasis.bands[1], band (1, 3000, 10, 3)));
    EXPECT_STREQ (deaf.description, "The audio is never filtered. Only the detector hears this.");

    // Route 2 with scope 1, one of the three blocks the checker counts with that scope.
    const auto& shield = table[indexOf (table, "Rack Shield Low")];
    EXPECT_TRUE (shield.fast.on && shield.fast.emphasis.emph_on);
    EXPECT_EQ (shield.fast.emphasis.emph_route, 2);
    EXPECT_EQ (shield.fast.emphasis.emph_scope, 1);
    EXPECT_EQ (shield.fast.emphasis.emph_mir, 1.0f);
    EXPECT_TRUE (sameBand (shield.fast.emphasis.bands[0], band (2, 80, -9, 0.7f)));

    // These two rows pin mirror values either side of 1.0: 0.5 here and 1.2 below.
    const auto& half = table[indexOf (table, "Half Mirror Warmth")];
    EXPECT_TRUE (half.sat.on && half.sat.emphasis.emph_on);
    EXPECT_TRUE (sameBand (half.sat.emphasis.bands[0], band (2, 180, 8, 0.7f)));
    EXPECT_EQ (half.sat.emphasis.emph_mir, 0.5f);

    const auto& dark = table[indexOf (table, "Over Mirror Dark")];
    EXPECT_TRUE (dark.sat.on && dark.sat.emphasis.emph_on);
    EXPECT_TRUE (sameBand (dark.sat.emphasis.bands[0], band (3, 6000, 8, 0.7f)));
    EXPECT_EQ (dark.sat.emphasis.emph_mir, 1.2f);

    // A musical block with every band type 0, so only the musical section shapes it.
    const auto& sieve = table[indexOf (table, "Harmonic Sieve")];
    const auto& e = sieve.clip.emphasis;
    EXPECT_TRUE (sieve.clip.on && e.emph_on && e.mus_on);
    for (const auto& b : e.bands)
        EXPECT_EQ (b.type, 0);
    EXPECT_EQ (e.mus_note, 43);
    EXPECT_EQ (e.mus_g, -16.0f);
    EXPECT_EQ (e.mus_q, 9.0f);
    EXPECT_EQ (e.mus_h, 10);
    EXPECT_STREQ (sieve.description, "Ten partials of G2 held out while everything else is crushed.");

    // In each of these rows only the named station's emphasis is in use.
    for (const auto* name : { "Detector Deaf", "Rack Shield Low", "Half Mirror Warmth", "Over Mirror Dark", "Harmonic Sieve" })
    {
        // Each of these rows has exactly one station with emphasis on.
        const auto& p = table[indexOf (table, name)];
        int inUse = 0;
        for (int s = 0; s < ox::numStations; ++s)
            inUse += emphasisOf (p, s).emph_on ? 1 : 0;
        EXPECT_EQ (inUse, 1) << name;
    }
}

TEST_F (FactoryTable, TwoCompleteRecordsFieldByField)
{
    // Any field not assigned here keeps its value from `FactoryPreset {}`, the same blank record
    // the "off-defaults" rule compares against.
    FactoryPreset punch {};
    punch.name = "Tight Punch";
    punch.category = 0;
    punch.designPeak = -6;
    punch.description = "Peaks shaved before the comp, so the beater still leads.";
    // Copied into the fixed-size `order` array field by field.
    const int32_t punchOrder[] = { 5, 0, 3, 1, 2, 4 };
    std::copy (std::begin (punchOrder), std::end (punchOrder), punch.order);
    punch.global_mix = 100;
    punch.autogain_mode = 1;
    punch.fast.on = true;
    punch.fast.model = 0;
    punch.fast.thresh = -16;
    punch.fast.ratio = 4;
    punch.fast.attack = 18;
    punch.fast.release = 70;
    punch.fast.knee = 4;
    punch.fast.blend = 0;
    punch.fast.rmswin = 10;
    punch.fast.mix = 100;
    punch.fast.out_gain = 4;
    punch.sat.on = true;
    punch.sat.model = 2;
    punch.sat.drive = 4;
    punch.clip.on = true;
    punch.clip.model = 1;
    punch.clip.drive = 0;
    punch.clip.ceiling = -9;
    punch.clip.hard = 0.75f;

    FactoryPreset deRing {};
    deRing.name = "De-Ring D3";
    deRing.category = 8;
    deRing.designPeak = -10;
    deRing.description = "A ringing note notched at every partial, and 30% of it kept.";
    const int32_t deRingOrder[] = { 3, 0, 1, 2, 4, 5 };
    std::copy (std::begin (deRingOrder), std::end (deRingOrder), deRing.order);
    deRing.global_mix = 100;
    deRing.autogain_mode = 1;
    deRing.fast.on = true;
    deRing.fast.thresh = -20;
    deRing.fast.ratio = 4;
    deRing.fast.attack = 12;
    deRing.fast.release = 120;
    deRing.fast.knee = 5;
    deRing.fast.out_gain = 4;
    deRing.sat.on = true;
    deRing.sat.model = 0;
    deRing.sat.drive = 9;
    deRing.sat.mix = 70;
    // An active sat block on route 2 with its musical section on, as `musicalStage` requires for
    // "De-Ring D3".
    auto& e = deRing.sat.emphasis;
    e.emph_on = true;
    e.emph_route = 2;
    e.emph_scope = 0;
    e.emph_mir = 0.7f;
    e.mus_on = true;
    e.mus_note = 50;
    e.mus_g = -10;
    e.mus_q = 8;
    e.mus_h = 6;

    // The pairs hold references to the two local records. Index 111 is the 15th record of category
    // 8, which starts at 97.
    for (const auto& [index, expected] : { std::pair<size_t, const FactoryPreset&> { 0, punch }, { 111, deRing } })
    {
        const auto& actual = table[index];
        SCOPED_TRACE (expected.name);
        EXPECT_STREQ (actual.name, expected.name);
        EXPECT_EQ (actual.category, expected.category);
        EXPECT_EQ (actual.designPeak, expected.designPeak);
        EXPECT_STREQ (actual.description, expected.description);
        // The value list names every field of every block, so equal lists mean equal records.
        const auto actualValues = ox::factoryPresetValues (actual);
        const auto expectedValues = ox::factoryPresetValues (expected);
        // A size mismatch ends the test here, before any index past the shorter list can be read.
        ASSERT_EQ (actualValues.size(), expectedValues.size());
        // Compares pair by pair in serialisation order and prints the id of each pair that
        // differs.
        for (size_t i = 0; i < actualValues.size(); ++i)
            EXPECT_EQ (actualValues[i], expectedValues[i]) << actualValues[i].first;
    }
}
} // namespace
