/*
 * Builds the constant table of factory presets that factoryPresets() returns. The enums here give
 * names to the integer codes stored in the preset records. The small builders each start from a
 * block's defaults, switch the station on and set only the fields they take. with, blended and
 * autoStage then change a copy of a finished block. Each table row is a FactoryPreset aggregate
 * written in field order, so everything a row leaves out keeps its default from FactoryPreset.h.
 * The vector is a function-local static: it is built on the first call and then only read.
 */
#include "presets/FactoryPreset.h"

#include "engine/StationType.h"

namespace ox
{
namespace
{
    // The integer stored in a preset's category field is the enumerator's position, kick = 0
    // through tone = 11, which fills the 0..11 range that FactoryPreset documents. Inserting or
    // moving an enumerator therefore changes the stored category of every row that uses a later
    // one.
    enum Category
    {
        kick,
        snare,
        drums,
        bass,
        vocal,
        guitar,
        keys,
        mixBus,
        // Value 8. Its rows show what the emphasis filters do, so they lean on emphasis,
        // detectorEmphasis, rackEmphasis and musical.
        emphasisEq,
        // Value 9: a preset category, not a station. In the table the saturation station is the
        // StationType enumerator sat.
        vuravazovi,
        // Value 10. Do not confuse it with StationType's clip (value 5), which names the clipper
        // station in each row's order array.
        clipper,
        // Value 11, the last category; a new one after it would need 12, outside the range that
        // FactoryPreset documents.
        tone
    };

    // Shared by the fast and slow compressor blocks. It runs 0 to 4 in the order of
    // CompressorBlock's model comment: Clean VCA, Smooth Bus, FET, Opto, Vari-Mu.
    enum CompressorModel
    {
        cleanVca,
        smoothBus,
        // Value 2. The table pairs it with short attacks, down to 0.2 ms in "Loop Crusher".
        fet,
        opto,
        variMu
    };
    // UpwardBlock's models 0 to 2: Lift, Parallel, Inflate.
    enum UpwardModel
    {
        lift,
        // Carries a suffix because these unscoped enums, and StationType's fast, slow, up, sat,
        // lim and clip from namespace ox, all meet unqualified inside the table. A repeated name
        // would fail to compile or make the table's uses ambiguous, so each new enumerator or
        // helper needs a name that none of them has taken.
        parallelUp,
        inflate
    };
    // VuravazoviBlock's models 0 to 8 in the order of its comment: Silk, Glass, Iron, Valve,
    // Pentode, Fold, Diode, Kernel, Hard.
    enum ShaperModel
    {
        silk,
        glass,
        // Value 2. Several rows add a low shelf ahead of it through emphasis, for example "Bass
        // Into The Iron" with lowShelf (100, 8).
        iron,
        // Value 3. Most rows give it a nonzero asym as shaper's third argument, for example shaper
        // (valve, 9, 0.3f).
        valve,
        pentode,
        fold,
        diode,
        kernel,
        // Value 8, the highest shaper model. Its name differs from ClipperModel's hardClip, which
        // is 1.
        hardCurve
    };
    // LimiterBlock's models 0 to 3: Clean, Punch, Auto, Wall. The third cannot be spelled auto,
    // which is a C++ keyword.
    enum LimiterModel
    {
        cleanLimit,
        punch,
        autoRelease,
        // Value 3. Its rows use ceilings from -14 to -8 dBFS and look-aheads of 1 or 1.5 ms.
        wall
    };
    // ClipperBlock's models 0 to 4: Soft, Hard, Asymmetric, Foldback, Sine. hardClip is 1, the
    // same model that a default ClipperBlock already holds.
    enum ClipperModel
    {
        soft,
        hardClip,
        asymmetric,
        foldback,
        sine
    };

    // The first five band types of EqBandSettings, 0 Off to 4 High Pass. Low Pass (5) and Musical
    // (6) have no enumerator here, so none of the builders below can produce them. A note's
    // partials come through musical(), which uses the mus_ fields instead of a band.
    enum BandType
    {
        bandOff,
        bandBell,
        bandLowShelf,
        bandHighShelf,
        bandHighPass
    };

    // The values of emph_route: 1 routes the filter to the detector only, 2 to the audio path.
    // Route 0 (Off) has no constant because switching emphasis off is done by leaving emph_on
    // false.
    constexpr int32_t detectorOnly = 1;
    constexpr int32_t audioPath = 2;
    // The values of emph_scope. EmphasisSettings defaults to wholeRack, so a builder that wants a
    // single station has to set thisStation itself.
    constexpr int32_t thisStation = 0;
    constexpr int32_t wholeRack = 1;

    // The braces fill type, f, g and q in EqBandSettings' field order; the enumerator converts to
    // the int32_t type. For example, bell (3500, 6, 1) gives a bell at 3.5 kHz, +6 dB, Q 1.
    EqBandSettings bell (float f, float g, float q) { return { bandBell, f, g, q }; }
    // Both shelves take a fixed Q of 0.7, not the struct's default of 0.707. For example, lowShelf
    // (100, -6) lowers everything under about 100 Hz by 6 dB.
    EqBandSettings lowShelf (float f, float g) { return { bandLowShelf, f, g, 0.7f }; }
    EqBandSettings highShelf (float f, float g) { return { bandHighShelf, f, g, 0.7f }; }
    // Takes only a frequency and leaves the gain at 0 dB. For example, highPass (120) in "Sub
    // Shield" keeps the sub out of the detector.
    EqBandSettings highPass (float f) { return { bandHighPass, f, 0.0f, 0.7f }; }

    // The common builder for a station's audio-path emphasis with up to two bands. A second band
    // left as {} stays Off. For example, emphasis (lowShelf (180, 8), {}, 0.5f) gives a +8 dB
    // shelf at 180 Hz with the restore mirrored at 0.5, inside the 0..1.2 range that
    // EmphasisSettings gives.
    EmphasisSettings emphasis (EqBandSettings band0, EqBandSettings band1 = {}, float mirror = 1.0f)
    {
        // Starts from the struct defaults, so bands 2 and 3 stay Off and the musical part stays
        // off (mus_on false).
        EmphasisSettings e;
        e.emph_on = true;
        e.emph_route = audioPath;
        // Overrides the default wholeRack scope: anything built here acts on its own station
        // unless rackEmphasis changes it back.
        e.emph_scope = thisStation;
        e.emph_mir = mirror;
        e.bands[0] = band0;
        // A defaulted band1 is EqBandSettings {}: type 0 (Off), 1000 Hz, 0 dB, Q 0.707, so only
        // band0 has any effect.
        e.bands[1] = band1;
        return e;
    }

    // Shapes only what the detector hears; the audio itself is never filtered.
    EmphasisSettings detectorEmphasis (EqBandSettings band0, EqBandSettings band1 = {})
    {
        // Built as audio-path emphasis first and then rerouted. The mirror stays at 1.0 because
        // this builder takes no mirror argument.
        auto e = emphasis (band0, band1);
        // Rerouted from the audio path to the detector, with the bands kept as passed. For
        // example, detectorEmphasis (bell (3500, 9, 2), bell (7000, 6, 2)) lets the detector hear
        // 3.5 and 7 kHz louder.
        e.emph_route = detectorOnly;
        return e;
    }

    // Cuts or boosts ahead of the whole rack and restores after it.
    EmphasisSettings rackEmphasis (EqBandSettings band0, EqBandSettings band1 = {})
    {
        // Keeps the audio-path route and mirror 1.0 from emphasis(); only the scope changes.
        auto e = emphasis (band0, band1);
        // Back to the struct's default scope, so the bands apply over the whole rack instead of
        // one station.
        e.emph_scope = wholeRack;
        return e;
    }

    // A note and its partials, with every band left off.
    EmphasisSettings musical (int32_t note, float gain, float q, int32_t partials, float mirror = 1.0f)
    {
        // A musical emphasis: every band stays Off. For example, musical (45, -14, 8, 8) sets MIDI
        // note 45, -14 dB, Q 8 and 8 partials with mirror 1.0, while musical (50, -10, 8, 6, 0.7f)
        // restores at 0.7.
        EmphasisSettings e;
        e.emph_on = true;
        e.emph_route = audioPath;
        e.emph_scope = thisStation;
        e.emph_mir = mirror;
        // The only builder that sets mus_on; all the others leave it false from the defaults.
        e.mus_on = true;
        e.mus_note = note;
        e.mus_g = gain;
        e.mus_q = q;
        e.mus_h = partials;
        return e;
    }

    // Builds an active fast or slow compressor block. blend, rmswin and outGain default to 0
    // (peak), 10 ms and 0 dB. For example, compressor (cleanVca, -16, 4, 18, 70, 4, 0, 10, 4)
    // gives a threshold of -16, ratio 4:1, 18 ms attack, 70 ms release, a 4 dB knee, peak
    // detection with a 10 ms RMS window, and +4 dB out. mix stays 100, auto_stage stays false and
    // the emphasis stays off.
    CompressorBlock compressor (int32_t model, float thresh, float ratio, float attack, float release, float knee, float blend = 0.0f, float rmswin = 10.0f, float outGain = 0.0f)
    {
        CompressorBlock b;
        b.on = true;
        b.model = model;
        b.thresh = thresh;
        b.ratio = ratio;
        b.attack = attack;
        b.release = release;
        b.knee = knee;
        b.blend = blend;
        b.rmswin = rmswin;
        // out_gain in dB, as the block's comment gives it. Rows that want make-up gain pass it as
        // the ninth argument, so they must also spell out blend and rmswin ahead of it.
        b.out_gain = outGain;
        return b;
    }

    // Takes the block by value, so it sets auto_stage on a copy and leaves every other field as
    // given. For example, autoStage (compressor (fet, -16, 6, 8, 60, 3)) keeps 0 blend, a 10 ms
    // window and 0 dB out. There is an overload only for CompressorBlock, so the table sets
    // auto_stage on no other block type.
    CompressorBlock autoStage (CompressorBlock b)
    {
        b.auto_stage = true;
        return b;
    }

    // Builds an active upward compressor. It takes no attack because UpwardBlock has none, and it
    // leaves blend at 1.0, mix at 100 and out_gain at 0. For example, upward (lift, -30, 2, 400,
    // 250, 6, -55) gives a threshold of -30, 2:1, 400 ms release, a 250 ms RMS window, at most +6
    // dB of upward gain, and a -55 dB floor.
    UpwardBlock upward (int32_t model, float thresh, float ratio, float release, float rmswin, float upmax, float upfloor)
    {
        UpwardBlock b;
        b.on = true;
        b.model = model;
        b.thresh = thresh;
        b.ratio = ratio;
        b.release = release;
        b.rmswin = rmswin;
        b.upmax = upmax;
        b.upfloor = upfloor;
        return b;
    }

    // Builds an active saturation block with drive in dB and asym in 0..1, defaulting to 0. For
    // example, shaper (valve, 6, 0.3f) gives 6 dB of drive with asymmetry 0.3. mix, out_gain and
    // auto_stage keep their defaults.
    VuravazoviBlock shaper (int32_t model, float drive, float asym = 0.0f)
    {
        VuravazoviBlock b;
        b.on = true;
        b.model = model;
        b.drive = drive;
        b.asym = asym;
        return b;
    }

    // Builds an active limiter with its ceiling in dBFS and look-ahead in ms. For example, limiter
    // (wall, -8, 1) gives a -8 dBFS ceiling and 1 ms of look-ahead.
    LimiterBlock limiter (int32_t model, float ceiling, float look)
    {
        LimiterBlock b;
        b.on = true;
        b.model = model;
        b.ceiling = ceiling;
        b.look = look;
        return b;
    }

    // Named clipperStage because clipper is already the category enumerator. Drive is in dB,
    // ceiling in dBFS, and hardness and asym in 0..1, with asym defaulting to 0. For example,
    // clipperStage (hardClip, 0, -9, 0.75f) gives no drive, a -9 dBFS ceiling and hardness 0.75.
    ClipperBlock clipperStage (int32_t model, float drive, float ceiling, float hard, float asym = 0.0f)
    {
        ClipperBlock b;
        b.on = true;
        b.model = model;
        b.drive = drive;
        b.ceiling = ceiling;
        b.hard = hard;
        b.asym = asym;
        return b;
    }

    // Works for any block with an emphasis member, which all six block types have. It replaces the
    // whole EmphasisSettings and does not merge with what the block held. For example, with
    // (shaper (valve, 5, 0.2f), emphasis (lowShelf (100, 4))) gives the valve a +4 dB shelf at 100
    // Hz on its own station.
    template <typename Block>
    Block with (Block b, const EmphasisSettings& e)
    {
        // b is a copy, so the builder's result passed in is left unchanged and the copy is
        // returned.
        b.emphasis = e;
        return b;
    }

    // Sets the station's mix in percent, also on a copy. It nests with the other modifiers:
    // blended (with (shaper (silk, 9), musical (50, -10, 8, 6, 0.7f)), 70) gives a silk stage with
    // musical emphasis at 70% mix.
    template <typename Block>
    Block blended (Block b, float mixPercent)
    {
        b.mix = mixPercent;
        return b;
    }

    // Every preset runs at full global mix with the static automatic gain; a station that a
    // preset leaves off is written as {} and keeps the block defaults.
    constexpr float fullMix = 100.0f;
    // The value written to each row's autogain_mode field.
    constexpr int32_t autoStatic = 1;

} // namespace

// The table is a function-local static, which C++ initialises exactly once, on the first call,
// even if several threads call at the same time. The returned reference stays valid for the rest
// of the program. Each row fills FactoryPreset in field order: name, category, design peak,
// description, order, global mix, auto gain, and then the six blocks. The names in order are
// StationType enumerators, giving position 0 first. For example, "Tight Punch" is category kick
// (0) with a -6 dBFS design peak and runs clip, fast, sat, slow, up, lim. Stations that are
// switched off still take a place in the order.
const std::vector<FactoryPreset>& factoryPresets()
{
    // clang-format off
    static const std::vector<FactoryPreset> table {
        // name, category, design peak, description, order, global mix, auto gain,
        // fast, slow, up, sat, lim, clip

        // Kick
        { "Tight Punch", kick, -6.0f, "Peaks shaved before the comp, so the beater still leads.", { clip, fast, sat, slow, up, lim }, fullMix, autoStatic,
          compressor (cleanVca, -16, 4, 18, 70, 4, 0, 10, 4), {}, {}, shaper (iron, 4), {}, clipperStage (hardClip, 0, -9, 0.75f) },
        { "Sub Weight", kick, -6.0f, "Iron thickens the sub; a slow opto holds the tail up behind it.", { sat, slow, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (opto, -16, 3, 30, 250, 8, 0.5f, 30, 2), {}, shaper (iron, 6), {}, {} },
        { "Beater Snap", kick, -6.0f, "A FET waits 30 ms, so the beater clicks through before it bites.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (fet, -18, 6, 30, 60, 2, 0, 10, 4), {}, {}, shaper (glass, 3), {}, {} },
        { "Round & Deep", kick, -6.0f, "The low end pushed into a valve, and an opto that never grabs.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -14, 3, 20, 150, 8, 0.3f, 10, 2), {}, {}, with (shaper (valve, 5, 0.2f), emphasis (lowShelf (100, 4))), {}, {} },
        { "Modern Thump", kick, -6.0f, "Clipped flat on top, squeezed under it, then held by a limiter.", { clip, fast, lim, sat, slow, up }, fullMix, autoStatic,
          compressor (cleanVca, -18, 5, 12, 60, 3, 0, 10, 4), {}, {}, {}, limiter (punch, -7, 1), clipperStage (hardClip, 2, -9, 0.8f) },
        { "Glue & Body", kick, -6.0f, "Slow bus comp for the body, a little iron to glue the low end.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -16, 2.5f, 20, 200, 8, 0.6f, 30, 2), {}, shaper (iron, 3), {}, {} },
        { "Click Forward", kick, -6.0f, "The click band is driven into the pentode; the body stays clean.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -20, 4, 35, 50, 2, 0, 10, 5), {}, {}, with (shaper (pentode, 5), emphasis (bell (3500, 6, 1))), {}, {} },
        { "Loud Kick", kick, -6.0f, "Compressed, ironed and clipped with the sub spared, then walled.", { fast, sat, clip, lim, slow, up }, fullMix, autoStatic,
          autoStage (compressor (fet, -16, 6, 8, 60, 3)), {}, {}, shaper (iron, 6), limiter (wall, -8, 1), with (clipperStage (hardClip, 3, -9, 0.8f), emphasis (lowShelf (90, -6))) },
        { "Vintage Thud", kick, -6.0f, "A vari-mu leans on the thud, a valve rounds what comes out.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (variMu, -16, 3, 15, 180, 10, 0.5f, 30, 2), {}, shaper (valve, 6, 0.3f), {}, {} },
        { "Dance Floor", kick, -6.0f, "Club weight: compressed, ironed, and the edges rounded off.", { fast, sat, clip, slow, up, lim }, fullMix, autoStatic,
          compressor (cleanVca, -16, 4, 10, 80, 4, 0, 10, 3), {}, {}, shaper (iron, 5), {}, clipperStage (soft, 2, -8, 0.4f) },
        { "Mellow Kick", kick, -6.0f, "A slow opto and a soft tanh: no click, all roundness.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -14, 2.5f, 25, 200, 10, 0.3f, 10, 2), {}, {}, shaper (silk, 3), {}, {} },
        { "Kick In A Busy Mix", kick, -6.0f, "Upper harmonics added so the kick still reads on small speakers.", { fast, sat, clip, slow, up, lim }, fullMix, autoStatic,
          compressor (cleanVca, -18, 5, 15, 60, 3, 0, 10, 4), {}, {}, shaper (pentode, 4), {}, clipperStage (hardClip, 0, -9, 0.7f) },

        // Snare
        { "Crack & Snap", snare, -6.0f, "25 ms of attack lets the stick past before anything moves.", { fast, sat, clip, slow, up, lim }, fullMix, autoStatic,
          compressor (cleanVca, -18, 4, 25, 80, 4, 0, 10, 3), {}, {}, shaper (pentode, 4), {}, clipperStage (soft, 0, -8, 0.4f) },
        { "Fat Backbeat", snare, -6.0f, "The body band driven into iron; a slow comp keeps 2 and 4 even.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -18, 3, 15, 150, 8, 0.4f, 20, 2), {}, with (shaper (iron, 5), emphasis (lowShelf (200, 5))), {}, {} },
        { "Room Smash", snare, -6.0f, "The room crushed by a FET, driven and clipped, 70% blended in.", { fast, sat, clip, slow, up, lim }, fullMix, autoStatic,
          blended (compressor (fet, -30, 12, 1, 120, 2, 0, 10, 8), 70), {}, {}, shaper (pentode, 6), {}, clipperStage (hardClip, 4, -9, 0.8f) },
        { "Rimshot Control", snare, -6.0f, "Rim hits caught within a millisecond; the rest passes untouched.", { fast, lim, slow, up, sat, clip }, fullMix, autoStatic,
          compressor (cleanVca, -12, 6, 0.5f, 40, 2, 0, 10, 1), {}, {}, {}, limiter (punch, -8, 1), {} },
        { "Tight & Dry", snare, -6.0f, "Short release, a hard clip after it: no ring, no room.", { fast, clip, slow, up, sat, lim }, fullMix, autoStatic,
          compressor (cleanVca, -20, 5, 5, 40, 3, 0, 10, 4), {}, {}, {}, {}, clipperStage (hardClip, 0, -10, 0.6f) },
        { "Wide Body", snare, -6.0f, "The tail lifted up, the hit held by an opto, a valve over both.", { slow, up, sat, fast, lim, clip }, fullMix, autoStatic,
          {}, compressor (opto, -20, 3, 30, 250, 10, 0.6f, 30, 2), upward (lift, -30, 2, 400, 250, 6, -55), shaper (valve, 4), {}, {} },
        { "Vintage Snap", snare, -6.0f, "FET bite and a leaning valve, like a snare on an old record.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (fet, -16, 4, 10, 80, 4, 0, 10, 3), {}, {}, shaper (valve, 6, 0.25f), {}, {} },
        { "Ballad Snare", snare, -6.0f, "An opto that breathes with the song and a trace of silk.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (opto, -18, 2.5f, 25, 300, 12, 0.6f, 30, 2), {}, shaper (silk, 2), {}, {} },
        { "Loud Snare", snare, -6.0f, "The crack takes the clipping while the 200 Hz body is spared.", { fast, sat, clip, lim, slow, up }, fullMix, autoStatic,
          autoStage (compressor (fet, -16, 6, 5, 60, 3)), {}, {}, shaper (pentode, 5), limiter (wall, -9, 1), with (clipperStage (hardClip, 2, -9, 0.8f), emphasis (bell (200, -6, 1))) },
        { "Metal Snare", snare, -6.0f, "Fast FET, hot pentode, hard clip: bright and in your face.", { fast, sat, clip, slow, up, lim }, fullMix, autoStatic,
          autoStage (compressor (fet, -20, 8, 2, 50, 2)), {}, {}, shaper (pentode, 8), {}, clipperStage (hardClip, 2, -8, 0.9f) },
        { "Brush Detail", snare, -8.0f, "Brush swirl lifted, accents gently held: every stroke heard.", { up, fast, slow, sat, lim, clip }, fullMix, autoStatic,
          compressor (opto, -18, 2, 15, 150, 8, 0.3f, 10, 2), {}, upward (lift, -38, 2, 300, 100, 8, -60), {}, {}, {} },
        { "Trash & Grit", snare, -6.0f, "Diode grit into a foldback: a snare turned to trash on purpose.", { sat, clip, fast, slow, up, lim }, fullMix, autoStatic,
          {}, {}, {}, shaper (diode, 12), {}, clipperStage (foldback, 4, -9, 0.6f) },

        // Drums
        { "Kit Glue", drums, -6.0f, "Two dB of slow gain movement, and a transformer under it.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -14, 2, 30, 300, 10, 0.6f, 30, 1), {}, shaper (iron, 3), {}, {} },
        { "Kit Punch", drums, -6.0f, "Attack let through by the fast comp, the kit glued by the slow.", { fast, slow, sat, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -18, 4, 20, 100, 4, 0, 10, 3), compressor (smoothBus, -14, 2, 30, 300, 10, 0.6f, 30, 1), {}, shaper (iron, 3), {}, {} },
        { "Kit Smash", drums, -6.0f, "Half the kit smashed flat, the rest driven, clipped and walled.", { fast, slow, sat, clip, lim, up }, fullMix, autoStatic,
          blended (compressor (fet, -30, 10, 1, 100, 2, 0, 10, 8), 50), compressor (variMu, -18, 3, 20, 200, 8, 0.5f, 30, 2), {}, shaper (pentode, 6), limiter (wall, -9, 1), clipperStage (hardClip, 2, -8, 0.8f) },
        { "Overheads Silk", drums, -8.0f, "Cymbals rounded by a soft tanh, the kit held loosely below.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -18, 1.8f, 40, 400, 12, 0.75f, 30, 1), {}, shaper (silk, 3), {}, {} },
        { "Overheads Tame", drums, -8.0f, "Cymbal wash kept out of the curve, loud hits eased back.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -18, 3, 5, 120, 8, 0.3f, 10, 2), {}, {}, with (shaper (silk, 2), emphasis (highShelf (6000, -6))), {}, {} },
        { "Room Explode", drums, -8.0f, "20:1 in half a millisecond: the room blooms between the hits.", { fast, sat, clip, slow, up, lim }, fullMix, autoStatic,
          autoStage (compressor (fet, -35, 20, 0.5f, 150, 0)), {}, {}, shaper (pentode, 9), {}, clipperStage (hardClip, 3, -10, 0.9f) },
        { "Toms Body", drums, -7.0f, "The low shelf pushes each tom's body into the iron.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (opto, -18, 3, 20, 250, 10, 0.5f, 30, 2), {}, with (shaper (iron, 5), emphasis (lowShelf (120, 5))), {}, {} },
        { "Toms Tight", drums, -7.0f, "Quick release stops the ring; a soft clip trims the hit.", { fast, clip, slow, up, sat, lim }, fullMix, autoStatic,
          compressor (cleanVca, -18, 5, 8, 60, 4, 0, 10, 3), {}, {}, {}, {}, clipperStage (soft, 0, -10, 0.3f) },
        { "Percussion Sparkle", drums, -8.0f, "The top octave pushed into glass for shimmer on every hit.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -16, 3, 10, 80, 6, 0, 10, 2), {}, {}, with (shaper (glass, 4), emphasis (highShelf (6000, 6))), {}, {} },
        { "Hat Control", drums, -10.0f, "Loud hat strokes pulled in quickly; a touch of silk on top.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -20, 3, 3, 60, 6, 0.2f, 5, 2), {}, {}, shaper (silk, 2), {}, {} },
        { "Loop Crusher", drums, -8.0f, "Everything pinned at 20:1, then diode and clip: pure crunch.", { fast, sat, clip, slow, up, lim }, fullMix, autoStatic,
          compressor (fet, -32, 20, 0.2f, 50, 0, 0, 10, 10), {}, {}, shaper (diode, 10), {}, clipperStage (hardClip, 4, -10, 0.9f) },
        { "Kit Loud & Flat", drums, -6.0f, "Peaks flattened four times over for a kit that never dips.", { fast, slow, clip, lim, sat, up }, fullMix, autoStatic,
          autoStage (compressor (fet, -16, 6, 3, 60, 3)), compressor (smoothBus, -14, 2, 30, 300, 10, 0.6f, 30, 1), {}, {}, limiter (wall, -9, 1.5f), clipperStage (hardClip, 2, -8, 0.8f) },
        { "Transient Enhance", drums, -8.0f, "30 ms attack and a quick release: the hits jump out of the body.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -24, 4, 30, 40, 4, 0, 10, 6), {}, {}, shaper (pentode, 3), {}, {} },
        { "Vintage Kit Bus", drums, -6.0f, "Vari-mu glue, a warm valve, a clean catch for stray peaks.", { slow, sat, lim, fast, up, clip }, fullMix, autoStatic,
          {}, compressor (variMu, -16, 2.5f, 20, 250, 10, 0.6f, 30, 2), {}, shaper (valve, 5, 0.2f), limiter (cleanLimit, -8, 1.5f), {} },

        // Bass
        { "DI Round", bass, -10.0f, "Even harmonics under the fundamental; nothing pushed hard.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -22, 3, 15, 150, 8, 0.3f, 10, 3), {}, {}, shaper (valve, 4, 0.2f), {}, {} },
        { "DI Tight", bass, -10.0f, "Every note to the same level, iron to firm up the low end.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -24, 4, 5, 60, 4, 0, 10, 4), {}, {}, shaper (iron, 3), {}, {} },
        { "Finger Definition", bass, -10.0f, "The finger band driven into the pentode so each note speaks.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -22, 3, 20, 80, 4, 0, 10, 3), {}, {}, with (shaper (pentode, 4), emphasis (bell (800, 6, 1))), {}, {} },
        { "Pick Attack", bass, -10.0f, "A slow FET attack keeps the pick; glass makes it click.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (fet, -20, 4, 25, 60, 3, 0, 10, 3), {}, {}, with (shaper (glass, 3), emphasis (bell (2000, 6, 1))), {}, {} },
        { "Sub Solid", bass, -10.0f, "The sub held steady by a slow comp and a clean ceiling.", { slow, sat, lim, fast, up, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -22, 3, 20, 300, 10, 0.7f, 40, 3), {}, shaper (iron, 5), limiter (cleanLimit, -12, 2), {} },
        { "808 Long Tail", bass, -10.0f, "The tail lifted as it decays; a soft print keeps it audible.", { up, sat, clip, fast, slow, lim }, fullMix, autoStatic,
          {}, {}, upward (lift, -36, 2, 600, 200, 10, -60), shaper (silk, 4), {}, clipperStage (soft, 0, -12, 0.3f) },
        { "Amp Grit", bass, -10.0f, "Pentode grit on the mids; the lows are kept out of the curve.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -20, 3, 15, 150, 8, 0.3f, 10, 2), {}, {}, with (shaper (pentode, 10, 0.3f), emphasis (lowShelf (120, -6))), {}, {} },
        { "Synth Bass Fat", bass, -10.0f, "Valve fat, slow levelling, and a soft clip on the tips.", { sat, slow, clip, fast, up, lim }, fullMix, autoStatic,
          {}, compressor (smoothBus, -20, 3, 20, 200, 8, 0.6f, 30, 2), {}, shaper (valve, 8, 0.3f), {}, clipperStage (soft, 0, -12, 0.4f) },
        { "Bass In The Mix", bass, -10.0f, "Levelled tight and given harmonics that cut through guitars.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -22, 4, 10, 100, 6, 0, 10, 4), {}, {}, shaper (iron, 5), {}, {} },
        { "Vintage Bass", bass, -10.0f, "A slow opto and a leaning valve: bass from an old record.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -22, 4, 12, 200, 10, 0.3f, 10, 4), {}, {}, shaper (valve, 6, 0.3f), {}, {} },
        { "Mellow Upright", bass, -12.0f, "Gentle opto, and the fingerboard clack kept out of the print.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -26, 2.5f, 20, 200, 10, 0.4f, 20, 3), {}, {}, with (shaper (silk, 2), emphasis (highShelf (3000, -6))), {}, {} },
        { "Loud Bass", bass, -10.0f, "Pinned, ironed, clipped and walled: a bass that never drops out.", { fast, sat, clip, lim, slow, up }, fullMix, autoStatic,
          autoStage (compressor (fet, -20, 6, 5, 80, 3)), {}, {}, shaper (iron, 6), limiter (wall, -13, 1.5f), clipperStage (hardClip, 2, -13, 0.8f) },
        { "Slap Control", bass, -10.0f, "The detector hears the slap band loudest, so pops get caught.", { fast, lim, slow, up, sat, clip }, fullMix, autoStatic,
          with (compressor (cleanVca, -20, 6, 0.5f, 60, 2, 0, 10, 3), detectorEmphasis (bell (2500, 8, 1.5f))), {}, {}, {}, limiter (punch, -12, 1), {} },
        { "Distorted Bass", bass, -10.0f, "Diode distortion on the mids and top; the sub stays clean.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -22, 4, 10, 100, 4, 0, 10, 3), compressor (smoothBus, -20, 2, 30, 300, 10, 0.7f, 30, 1), {}, with (shaper (diode, 14), emphasis (lowShelf (150, -8))), {}, {} },

        // Vocal
        { "Lead Pop Forward", vocal, -10.0f, "Fast catch, slow hold, and a print on top of both.", { fast, slow, sat, up, lim, clip }, fullMix, autoStatic,
          compressor (fet, -18, 4, 3, 60, 4, 0, 10, 2), compressor (opto, -22, 3, 20, 300, 8, 0.7f, 40, 2), {}, shaper (silk, 3), {}, {} },
        { "Lead Smooth", vocal, -10.0f, "An opto rides the phrase; a little silk keeps it smooth.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (opto, -24, 3, 15, 250, 10, 0.7f, 40, 3), {}, shaper (silk, 2), {}, {} },
        { "Lead Aggressive", vocal, -10.0f, "FET grab, vari-mu hold, and the bite band driven into a pentode.", { fast, slow, sat, up, lim, clip }, fullMix, autoStatic,
          compressor (fet, -24, 8, 1, 50, 2, 0, 10, 5), compressor (variMu, -20, 3, 20, 200, 8, 0.6f, 30, 2), {}, with (shaper (pentode, 6), emphasis (bell (2500, 6, 1))), {}, {} },
        { "Rap Loud", vocal, -10.0f, "Every word at full level: grabbed, held, driven and limited.", { fast, slow, sat, lim, up, clip }, fullMix, autoStatic,
          autoStage (compressor (fet, -20, 6, 2, 50, 3)), compressor (opto, -20, 3, 20, 200, 8, 0.7f, 40, 1), {}, shaper (pentode, 5), limiter (punch, -12, 1.5f), {} },
        { "Rap Tight", vocal, -10.0f, "Quick VCA, short release, a limiter behind it: no word drops.", { fast, sat, lim, slow, up, clip }, fullMix, autoStatic,
          compressor (cleanVca, -22, 5, 3, 50, 4, 0, 10, 4), {}, {}, shaper (iron, 3), limiter (punch, -12, 1), {} },
        { "Backing Glue", vocal, -12.0f, "The stack moves as one under a slow comp, softly printed.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -26, 2.5f, 25, 300, 10, 0.75f, 40, 3), {}, shaper (silk, 2), {}, {} },
        { "Airy Lead", vocal, -10.0f, "The air band pushed through glass; an opto holds the level.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (opto, -22, 3, 15, 300, 10, 0.7f, 40, 2), {}, with (shaper (glass, 4), emphasis (highShelf (8000, 8))), {}, {} },
        { "Male Warm", vocal, -10.0f, "Opto levelling, and iron under the chest tone.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -22, 3, 10, 150, 8, 0.4f, 20, 3), {}, {}, shaper (iron, 4), {}, {} },
        { "Whisper Lift", vocal, -12.0f, "Quiet syllables lifted by up to 12 dB; loud ones left alone.", { up, fast, slow, sat, lim, clip }, fullMix, autoStatic,
          {}, {}, upward (lift, -40, 2.5f, 300, 100, 12, -65), {}, {}, {} },
        { "Rock Shout", vocal, -10.0f, "Screams caught by a FET, held by a vari-mu, driven at 1.5 kHz.", { fast, slow, sat, up, lim, clip }, fullMix, autoStatic,
          compressor (fet, -20, 8, 1, 40, 2, 0, 10, 4), compressor (variMu, -16, 3, 20, 200, 8, 0.5f, 30, 2), {}, with (shaper (pentode, 7), emphasis (bell (1500, 5, 1))), {}, {} },
        { "Ballad Intimate", vocal, -12.0f, "Breaths and soft words lifted, the belts held back by an opto.", { slow, up, sat, fast, lim, clip }, fullMix, autoStatic,
          {}, compressor (opto, -26, 2.5f, 25, 400, 12, 0.8f, 50, 3), upward (lift, -40, 2, 400, 250, 6, -60), shaper (silk, 1), {}, {} },
        { "Doubles Blend", vocal, -12.0f, "Doubles levelled and darkened in the print, so they sit behind.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -26, 3, 10, 200, 10, 0.8f, 40, 3), {}, with (shaper (silk, 3), emphasis (highShelf (5000, -6))), {}, {} },
        { "De-Harsh Lead", vocal, -10.0f, "The detector hears 3.5 and 7 kHz loudest, so harsh notes duck.", { fast, slow, sat, up, lim, clip }, fullMix, autoStatic,
          with (compressor (cleanVca, -24, 4, 1, 60, 3), detectorEmphasis (bell (3500, 9, 2), bell (7000, 6, 2))), compressor (opto, -22, 2.5f, 20, 300, 10, 0.7f, 40, 2), {}, {}, {}, {} },
        { "Round & Close", vocal, -10.0f, "Close and warm: an opto and a valve, both working lightly.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -20, 3, 10, 150, 8, 0.4f, 20, 3), {}, {}, shaper (valve, 4, 0.2f), {}, {} },
        { "Radio Ready", vocal, -10.0f, "Five stages stacked for a vocal that holds up on any radio.", { fast, slow, sat, clip, lim, up }, fullMix, autoStatic,
          autoStage (compressor (fet, -20, 6, 2, 50, 3)), compressor (opto, -20, 3, 20, 300, 8, 0.7f, 40, 1), {}, shaper (pentode, 5), limiter (wall, -14, 1), clipperStage (soft, 0, -13, 0.4f) },
        { "Live Vocal", vocal, -10.0f, "Forgiving levelling and a safety limiter for a moving singer.", { fast, slow, lim, up, sat, clip }, fullMix, autoStatic,
          compressor (cleanVca, -18, 4, 3, 80, 4, 0, 10, 3), compressor (opto, -22, 2.5f, 20, 300, 10, 0.7f, 40, 1), {}, {}, limiter (cleanLimit, -6, 1), {} },
        { "Vocal Bus", vocal, -10.0f, "Lead and backings glued by a gentle bus comp and a silk print.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -20, 2, 30, 300, 10, 0.75f, 40, 1), {}, shaper (silk, 2), {}, {} },

        // Guitar
        { "Rhythm Tight", guitar, -10.0f, "Strum evened out, pick attack left in front of it.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -22, 4, 15, 80, 4, 0, 10, 3), {}, {}, shaper (pentode, 3), {}, {} },
        { "Lead Sustain", guitar, -10.0f, "Notes held and lifted as they fade, for a solo that sings on.", { fast, up, sat, slow, lim, clip }, fullMix, autoStatic,
          compressor (opto, -30, 6, 5, 400, 6, 0.5f, 20, 6), {}, upward (lift, -40, 2, 500, 250, 10, -60), shaper (valve, 6), {}, {} },
        { "Crunch Thicken", guitar, -10.0f, "The low mids pushed into a pentode for a thicker crunch.", { sat, slow, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -18, 2.5f, 20, 200, 8, 0.6f, 30, 2), {}, with (shaper (pentode, 8, 0.2f), emphasis (bell (400, 5, 1))), {}, {} },
        { "Clean Chime", guitar, -10.0f, "Glass on the top octave makes clean chords ring and chime.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -20, 3, 20, 120, 6, 0, 10, 2), {}, {}, with (shaper (glass, 3), emphasis (highShelf (4000, 5))), {}, {} },
        { "Acoustic Strum", guitar, -10.0f, "Strums levelled twice; the boomy body is kept out of the print.", { fast, slow, sat, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -20, 3, 10, 150, 8, 0.4f, 20, 2), compressor (smoothBus, -18, 2, 30, 300, 10, 0.75f, 30, 1), {}, with (shaper (silk, 2), emphasis (lowShelf (200, -5))), {}, {} },
        { "Acoustic Fingerpick", guitar, -12.0f, "Soft picking brought up, hard plucks caught: an even pattern.", { up, fast, slow, sat, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -26, 3, 8, 100, 6, 0, 10, 3), {}, upward (lift, -44, 2, 400, 200, 6, -65), {}, {}, {} },
        { "DI Amp Grit", guitar, -10.0f, "A DI turned amp-like: lows cut, mids pushed into the pentode.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (fet, -18, 4, 5, 80, 4, 0, 10, 2), compressor (smoothBus, -20, 2, 30, 300, 10, 0.7f, 30, 1), {}, with (shaper (pentode, 12, 0.3f), emphasis (highPass (90), bell (1500, 4, 0.8f))), {}, {} },
        { "Wall Of Guitars", guitar, -8.0f, "Stacked guitars squeezed into one dense, even wall.", { slow, sat, clip, fast, up, lim }, fullMix, autoStatic,
          {}, compressor (smoothBus, -18, 3, 20, 250, 8, 0.7f, 30, 2), {}, shaper (pentode, 6), {}, clipperStage (soft, 0, -11, 0.4f) },
        { "Jazz Box", guitar, -12.0f, "Barely compressed, barely warmed: the archtop as it sounds.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -26, 2, 20, 250, 12, 0.5f, 30, 2), {}, {}, shaper (valve, 2, 0.2f), {}, {} },
        { "Loud Riff", guitar, -10.0f, "The riff pinned to the front: grabbed, held, driven, clipped.", { fast, slow, sat, clip, up, lim }, fullMix, autoStatic,
          autoStage (compressor (fet, -20, 6, 3, 60, 3)), compressor (variMu, -18, 3, 20, 200, 8, 0.5f, 30, 1), {}, shaper (pentode, 6), {}, clipperStage (hardClip, 1, -12, 0.7f) },
        { "Palm Mute Punch", guitar, -10.0f, "20 ms attack and a quick release: every chug punches through.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -22, 5, 20, 50, 3, 0, 10, 4), {}, {}, shaper (iron, 4), {}, {} },
        { "Shimmer Top", guitar, -10.0f, "The top octave through glass, quiet tails lifted underneath.", { sat, up, fast, slow, lim, clip }, fullMix, autoStatic,
          {}, {}, upward (inflate, -30, 2, 300, 200, 6, -60), with (shaper (glass, 4), emphasis (highShelf (7000, 8))), {}, {} },
        { "Vintage Combo", guitar, -10.0f, "A small valve combo pushed hard, a vari-mu to keep it level.", { sat, slow, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (variMu, -18, 2.5f, 20, 250, 10, 0.5f, 30, 1), {}, shaper (valve, 8, 0.3f), {}, {} },
        { "Fuzz Tame", guitar, -10.0f, "Fuzz levelled, and its fizz kept out of the extra saturation.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -20, 4, 5, 150, 6, 0.4f, 20, 2), {}, {}, with (shaper (silk, 2), emphasis (highShelf (4000, -8))), {}, {} },

        // Keys
        { "Piano Glue", keys, -12.0f, "Two dB of hold across the whole keyboard.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -26, 2, 30, 300, 10, 0.7f, 40, 2), {}, shaper (iron, 2), {}, {} },
        { "Piano Bright", keys, -12.0f, "Glass harmonics brighten the hammers; a light VCA levels them.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -24, 3, 15, 120, 6, 0, 10, 2), {}, {}, shaper (glass, 3), {}, {} },
        { "Rhodes Round", keys, -12.0f, "Tines warmed by a valve and evened out by a slow opto.", { sat, slow, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (opto, -26, 2.5f, 20, 250, 10, 0.6f, 30, 2), {}, shaper (valve, 6, 0.3f), {}, {} },
        { "Pad Thicken", keys, -12.0f, "Quiet layers inflated, iron under them, a slow comp over all.", { up, sat, slow, fast, lim, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -24, 2, 50, 600, 12, 0.8f, 60, 1), upward (inflate, -40, 2, 800, 300, 8, -65), shaper (iron, 4), {}, {} },
        { "Synth Lead Cut", keys, -12.0f, "The cutting band driven into a pentode, tips softly clipped.", { fast, sat, clip, slow, up, lim }, fullMix, autoStatic,
          compressor (fet, -22, 5, 3, 60, 3, 0, 10, 3), {}, {}, with (shaper (pentode, 6), emphasis (bell (2500, 5, 1))), {}, clipperStage (soft, 0, -15, 0.4f) },
        { "Organ Drive", keys, -12.0f, "A valve pushed hard like a rotary preamp, levelled after it.", { sat, slow, lim, fast, up, clip }, fullMix, autoStatic,
          {}, compressor (variMu, -22, 2.5f, 20, 250, 10, 0.6f, 30, 1), {}, shaper (valve, 12, 0.4f), limiter (cleanLimit, -14, 1.5f), {} },
        { "Pluck Punch", keys, -12.0f, "The pluck's start let through, the decay pulled in behind it.", { fast, sat, clip, slow, up, lim }, fullMix, autoStatic,
          compressor (cleanVca, -26, 4, 15, 60, 4, 0, 10, 4), {}, {}, shaper (glass, 2), {}, clipperStage (soft, 0, -14, 0.4f) },
        { "Mellow Keys", keys, -12.0f, "An opto and a darkened print for keys that sit back softly.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (opto, -26, 2, 30, 400, 12, 0.7f, 40, 2), {}, with (shaper (silk, 2), emphasis (highShelf (4000, -6))), {}, {} },

        // Mix Bus
        { "Bus Glue Gentle", mixBus, -6.0f, "One dB of movement, 2:1, slow. The classic move.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (smoothBus, -10, 2, 30, 300, 10, 0.75f, 30, 1), {}, shaper (iron, 1), {}, {} },
        { "Bus Punch", mixBus, -6.0f, "30 ms attack on the fast comp makes the whole mix hit harder.", { fast, slow, sat, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -14, 2.5f, 30, 100, 6, 0, 10, 2), compressor (smoothBus, -12, 2, 30, 300, 10, 0.75f, 30, 1), {}, shaper (iron, 2), {}, {} },
        { "Bus Loud", mixBus, -6.0f, "Glue, print, clip and wall: the whole mix made loud in stages.", { fast, slow, sat, clip, lim, up }, fullMix, autoStatic,
          compressor (cleanVca, -14, 3, 10, 100, 4, 0, 10, 2), compressor (smoothBus, -12, 2, 30, 300, 10, 0.7f, 30, 1), {}, shaper (iron, 3), limiter (wall, -9, 1.5f), clipperStage (soft, 0, -8, 0.4f) },
        { "Bus Warm Tape", mixBus, -6.0f, "Low end leaning into a valve, tips rounded the way tape does.", { slow, sat, clip, fast, up, lim }, fullMix, autoStatic,
          {}, compressor (variMu, -12, 2, 20, 300, 8, 0.7f, 30, 1), {}, with (shaper (valve, 4, 0.2f), emphasis (lowShelf (100, 3))), {}, clipperStage (soft, 0, -8, 0.3f) },
        { "Bus Clean Ceiling", mixBus, -6.0f, "Three dB off the peaks with a clean look-ahead limiter.", { lim, fast, slow, up, sat, clip }, fullMix, autoStatic,
          {}, {}, {}, {}, limiter (cleanLimit, -9, 1.5f), {} },
        { "Master Round", mixBus, -6.0f, "A final polish: light glue, silk, a soft clip and a ceiling.", { slow, sat, clip, lim, fast, up }, fullMix, autoStatic,
          {}, compressor (smoothBus, -10, 1.5f, 30, 400, 12, 0.75f, 30, 1), {}, shaper (silk, 1), limiter (cleanLimit, -8, 2), clipperStage (soft, 0, -7, 0.3f) },

        // Emphasis EQ
        { "Resonant Drive 900", emphasisEq, -10.0f, "One frequency breaks up. Everything around it stays clean.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, with (shaper (silk, 12), emphasis (bell (900, 12, 4))), {}, {} },
        { "Formant Burn", emphasisEq, -10.0f, "Two formant bands burn in the pentode; the rest stays clean.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, with (shaper (pentode, 10), emphasis (bell (700, 9, 4), bell (1200, 9, 4))), {}, {} },
        { "Sub Shield", emphasisEq, -10.0f, "The detector never hears the sub, so the lows stop pumping.", { fast, slow, up, sat, lim, clip }, fullMix, autoStatic,
          with (compressor (cleanVca, -20, 4, 10, 120, 6, 0, 10, 3), detectorEmphasis (highPass (120))), {}, {}, {}, {}, {} },
        { "Air Shield", emphasisEq, -10.0f, "The air band sits 10 dB lower through the rack, then comes back.", { sat, clip, fast, slow, up, lim }, fullMix, autoStatic,
          {}, {}, {}, shaper (pentode, 8), {}, with (clipperStage (hardClip, 2, -13, 0.7f), rackEmphasis (highShelf (6000, -10))) },
        { "Bass Into The Iron", emphasisEq, -10.0f, "8 dB of low shelf into the iron, taken back out after it.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (opto, -20, 3, 15, 150, 8, 0.3f, 10, 2), {}, {}, with (shaper (iron, 8), emphasis (lowShelf (100, 8))), {}, {} },
        { "Mud Sculpt", emphasisEq, -10.0f, "The mud band is compressed harder than the rest, then restored.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          with (compressor (cleanVca, -22, 4, 10, 120, 6, 0, 10, 2), emphasis (bell (300, 8, 1.5f))), {}, {}, shaper (silk, 2), {}, {} },
        { "Presence Print", emphasisEq, -10.0f, "Only the presence band hits the curve hard enough to print.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, with (shaper (glass, 8), emphasis (bell (3000, 8, 1.5f))), {}, {} },
        { "Ring Focus", emphasisEq, -10.0f, "A narrow boost at 220 Hz, so only the ring drives the curve.", { fast, sat, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -20, 3, 10, 120, 6, 0, 10, 2), {}, {}, with (shaper (silk, 8), emphasis (bell (220, 10, 6))), {}, {} },
        { "Rack Shield Low", emphasisEq, -10.0f, "The whole rack hears 9 dB less low end, so nothing pumps on it.", { fast, sat, clip, slow, up, lim }, fullMix, autoStatic,
          with (compressor (cleanVca, -20, 4, 10, 120, 6, 0, 10, 3), rackEmphasis (lowShelf (80, -9))), {}, {}, shaper (pentode, 8), {}, clipperStage (hardClip, 2, -13, 0.7f) },
        { "Detector Deaf", emphasisEq, -10.0f, "The audio is never filtered. Only the detector hears this.", { fast, slow, up, sat, lim, clip }, fullMix, autoStatic,
          with (compressor (cleanVca, -24, 4, 5, 80, 4, 0, 10, 3), detectorEmphasis (highPass (150), bell (3000, 10, 3))), {}, {}, {}, {}, {} },
        { "Tilt Into The Curve", emphasisEq, -10.0f, "The rack tilted bright before the curve and level after it.", { sat, clip, fast, slow, up, lim }, fullMix, autoStatic,
          {}, {}, {}, with (shaper (valve, 10), rackEmphasis (lowShelf (300, -5), highShelf (2500, 5))), {}, clipperStage (soft, 0, -13, 0.4f) },
        { "Half Mirror Warmth", emphasisEq, -10.0f, "Half of the low boost is restored; the rest stays as warmth.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, with (shaper (iron, 8), emphasis (lowShelf (180, 8), {}, 0.5f)), {}, {} },
        { "Over Mirror Dark", emphasisEq, -10.0f, "The top restored 20% past flat, so the print comes out dark.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, with (shaper (silk, 8), emphasis (highShelf (6000, 8), {}, 1.2f)), {}, {} },
        { "Notch A2 Series", emphasisEq, -10.0f, "A2 and its partials notched out before the drive, then restored.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, with (shaper (pentode, 10), musical (45, -14, 8, 8)), {}, {} },
        { "De-Ring D3", emphasisEq, -10.0f, "A ringing note notched at every partial, and 30% of it kept.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          compressor (cleanVca, -20, 4, 12, 120, 5, 0, 10, 4), {}, {}, blended (with (shaper (silk, 9), musical (50, -10, 8, 6, 0.7f)), 70), {}, {} },
        { "Bass Note E1", emphasisEq, -10.0f, "E1 and its partials pushed into the clip, then put back.", { clip, fast, slow, up, sat, lim }, fullMix, autoStatic,
          {}, {}, {}, {}, {}, with (clipperStage (hardClip, 4, -14, 0.7f), musical (28, 8, 6, 6)) },
        { "Harmonic Sieve", emphasisEq, -10.0f, "Ten partials of G2 held out while everything else is crushed.", { clip, fast, slow, up, sat, lim }, fullMix, autoStatic,
          {}, {}, {}, {}, {}, with (clipperStage (hardClip, 8, -16, 0.8f), musical (43, -16, 9, 10)) },

        // Vuravazovi
        { "Silk Print", vuravazovi, -10.0f, "tanh. The smooth one - odd harmonics, falling away fast.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, shaper (silk, 10), {}, {} },
        { "Glass Third", vuravazovi, -10.0f, "Cubic soft clip. A clean third harmonic and little above it.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, shaper (glass, 8), {}, {} },
        { "Iron Core", vuravazovi, -10.0f, "A transformer curve with the lows boosted into it, then undone.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, shaper (iron, 8), {}, {} },
        { "Valve Bloom", vuravazovi, -10.0f, "Lopsided valve with a moving bias: even harmonics that bloom.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, shaper (valve, 9, 0.3f), {}, {} },
        { "Pentode Edge", vuravazovi, -10.0f, "A steeper, lopsided tube curve: edge without the harshness.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, shaper (pentode, 9, 0.3f), {}, {} },
        { "Diode Bite", vuravazovi, -10.0f, "One-sided diode clipping. Strong even harmonics with bite.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, shaper (diode, 9), {}, {} },
        { "Kernel Bloom", vuravazovi, -10.0f, "Harmonics generated from the envelope, growing with the level.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, shaper (kernel, 9), {}, {} },
        { "Fold Chaos", vuravazovi, -10.0f, "Sine wavefolding past the top: tones fold back into new ones.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, shaper (fold, 10), {}, {} },
        { "Hard Print", vuravazovi, -10.0f, "Straight hard clipping, anti-aliased. Square-edged and loud.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, shaper (hardCurve, 6), {}, {} },
        { "Two Stage Grit", vuravazovi, -10.0f, "A driven valve into a soft clipper: grit built up in two steps.", { sat, clip, fast, slow, up, lim }, fullMix, autoStatic,
          {}, {}, {}, shaper (valve, 8, 0.3f), {}, clipperStage (soft, 4, -12, 0.5f) },

        // Clipper
        { "Soft Ceiling", clipper, -10.0f, "Quintic knee, C2 continuous. The most transparent 4 dB there is.", { clip, fast, slow, up, sat, lim }, fullMix, autoStatic,
          {}, {}, {}, {}, {}, clipperStage (soft, 0, -14, 0.3f) },
        { "Hard Wall", clipper, -10.0f, "Hardness at 1: a straight line to the ceiling, then nothing.", { clip, fast, slow, up, sat, lim }, fullMix, autoStatic,
          {}, {}, {}, {}, {}, clipperStage (hardClip, 0, -14, 1) },
        { "Asymmetric Bite", clipper, -10.0f, "The negative half clips earlier, adding even-order bite.", { clip, fast, slow, up, sat, lim }, fullMix, autoStatic,
          {}, {}, {}, {}, {}, clipperStage (asymmetric, 3, -13, 0.6f, 0.5f) },
        { "Foldback Shatter", clipper, -10.0f, "Overs fold back below the ceiling instead of flattening.", { clip, fast, slow, up, sat, lim }, fullMix, autoStatic,
          {}, {}, {}, {}, {}, clipperStage (foldback, 6, -12, 0.8f) },
        { "Sine Fold", clipper, -10.0f, "A sine-shaped clip: rounded tops with a hint of folding.", { clip, fast, slow, up, sat, lim }, fullMix, autoStatic,
          {}, {}, {}, {}, {}, clipperStage (sine, 6, -12, 0.5f) },
        { "Clip Then Limit", clipper, -10.0f, "The clipper takes the transients, the limiter the rest.", { clip, lim, fast, slow, up, sat }, fullMix, autoStatic,
          {}, {}, {}, {}, limiter (cleanLimit, -14, 1.5f), clipperStage (hardClip, 3, -12, 0.7f) },
        { "Parallel Crush", clipper, -10.0f, "Crushed copies of the signal blended in under the clean one.", { fast, clip, slow, up, sat, lim }, fullMix, autoStatic,
          blended (compressor (fet, -30, 10, 1, 80, 0, 0, 10, 8), 40), {}, {}, {}, {}, blended (clipperStage (hardClip, 12, -16, 1), 35) },
        { "Loud Without A Limiter", clipper, -10.0f, "No limiter at all: comp, iron, and a clip that spares the lows.", { fast, sat, clip, slow, up, lim }, fullMix, autoStatic,
          compressor (cleanVca, -18, 3, 10, 100, 4, 0, 10, 2), {}, {}, shaper (iron, 3), {}, with (clipperStage (soft, 4, -13, 0.5f), emphasis (lowShelf (100, -6))) },

        // Tone
        { "Harmonics Only", tone, -8.0f, "No dynamics at all. Just the print, blended under the dry.", { sat, fast, slow, up, lim, clip }, fullMix, autoStatic,
          {}, {}, {}, blended (shaper (kernel, 8), 35), {}, {} },
        { "Crest Reducer", tone, -8.0f, "Peak-to-average pulled in by four stages, each taking a little.", { fast, slow, clip, lim, up, sat }, fullMix, autoStatic,
          autoStage (compressor (cleanVca, -18, 4, 1, 40, 2)), compressor (smoothBus, -16, 2, 30, 300, 8, 0.7f, 30, 1), {}, {}, limiter (punch, -12, 1), clipperStage (soft, 0, -11, 0.4f) },
        { "Mellow Everything", tone, -8.0f, "A slow opto and a darkened print: nothing sharp gets through.", { slow, sat, fast, up, lim, clip }, fullMix, autoStatic,
          {}, compressor (opto, -20, 2, 30, 400, 12, 0.7f, 40, 1), {}, with (shaper (silk, 3), emphasis (highShelf (3500, -6))), {}, {} },
        { "Almost Exploding", tone, -8.0f, "Every stage pushed close to its limit. Handle with care.", { fast, slow, sat, clip, lim, up }, fullMix, autoStatic,
          autoStage (compressor (fet, -24, 8, 1, 50, 2)), compressor (variMu, -18, 3, 20, 200, 8, 0.5f, 30, 1), {}, shaper (pentode, 12), limiter (wall, -13, 1), clipperStage (hardClip, 4, -12, 0.9f) },
    };
    // clang-format on
    return table;
}

} // namespace ox
