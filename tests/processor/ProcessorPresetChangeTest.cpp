// Presets changed while audio plays, as the preset browser changes them: the outgoing sound plays
// on as it was through the 20 ms fade, stations that play in both keep their state, and the
// automatic gain moves to the new preset's estimate with the fade.
#include "presets/FactoryPreset.h"
#include "support/PresetIndex.h"
#include "support/ProcessorHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

using ox::test::presetIndex;
using ox::test::ProcessorHost;

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 512;
constexpr size_t ms = 48; // samples per millisecond
constexpr int timerInterval = 12000; // the processor's 4 Hz timer, in samples of audio

enum class Source
{
    sine, // 997 Hz at -12 dBFS
    noise // pink noise whose largest peak is -3 dBFS: about as loud as a source gets
};

// The processor as a host runs it: blocks of 512 at 48 kHz, the timer every 0.25 s of audio,
// presets applied through the preset manager between blocks. Keeps channel 0 of the output.
struct Player
{
    ProcessorHost host;
    Source source;
    std::vector<float> noise;
    long position = 0;
    int sinceTimer = 0;
    std::vector<float> out;

    Player (Source s, int totalSamples) : source (s)
    {
        if (source == Source::noise)
        {
            noise = ox::test::pinkNoise (totalSamples + block, 11, -15.0);
            float peak = 0.0f;
            for (float x : noise)
                peak = std::max (peak, std::abs (x));
            const auto scale = (float) (ox::test::dbToGain (-3.0) / peak);
            for (auto& x : noise)
                x *= scale;
        }
        out.reserve ((size_t) totalSamples + block);
        host.prepare (fs, block);
    }

    float next()
    {
        const auto n = position++;
        if (source == Source::noise)
            return noise[(size_t) n % noise.size()];
        return (float) (ox::test::dbToGain (-12.0) * std::sin (2.0 * M_PI * 997.0 * (double) n / fs));
    }

    void play (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int done = 0; done < (int) (seconds * fs); done += block)
        {
            for (int k = 0; k < block; ++k)
            {
                const float x = next();
                buffer.setSample (0, k, x);
                buffer.setSample (1, k, x);
            }
            host.process (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);

            sinceTimer += block;
            if (sinceTimer >= timerInterval)
            {
                sinceTimer -= timerInterval;
                host.processor.timerCallback();
            }
        }
    }

    /** Applies a factory preset as the preset browser does; returns where the change plays. */
    size_t apply (int index, bool autoGainOff)
    {
        host.processor.presetManager.applyFactoryPreset (index);
        if (autoGainOff)
            host.set ("autogain_mode", 0.0f);
        return out.size();
    }

    /** Restores the state of a processor that holds the factory preset, as a host restores a
        session or the app loads a saved state; returns where the change plays. */
    size_t restore (int index, bool autoGainOff)
    {
        ProcessorHost holder;
        holder.processor.presetManager.applyFactoryPreset (index);
        if (autoGainOff)
            holder.set ("autogain_mode", 0.0f);
        juce::MemoryBlock state;
        holder.processor.getStateInformation (state);
        host.processor.setStateInformation (state.getData(), (int) state.getSize());
        return out.size();
    }
};

double largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    double step = 0.0;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        step = std::max (step, (double) std::abs (x[i] - x[i - 1]));
    return step;
}

// The RMS level in dB of the 50 ms from `from`.
double windowRms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < from + 50 * ms; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) (50 * ms) + 1.0e-30);
}

// The mean of `windows` such levels, one after the other from `from`.
double meanRms (const std::vector<float>& x, size_t from, int windows)
{
    double db = 0.0;
    for (int w = 0; w < windows; ++w)
        db += windowRms (x, from + (size_t) w * 50 * ms) / windows;
    return db;
}

double peak (const std::vector<float>& x, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

// What a change at `at` does, against the 200 ms before it and the new sound settled (the last
// 200 ms before `end`): the largest step in the 50 ms after it over the larger of the two
// sounds' own largest steps, and the peak in the 100 ms after it over the larger of their peaks.
struct Change
{
    double excess;
    double overBothDb;
    double peakBefore, peakAfter, peakSettled, peakOutgoing;
    double stepBefore, stepAfter, stepSettled;

    Change (const std::vector<float>& x, size_t at, size_t end)
    {
        stepBefore = largestStep (x, at - 200 * ms, at);
        stepAfter = largestStep (x, at, at + 50 * ms);
        stepSettled = largestStep (x, end - 200 * ms, end);
        peakBefore = peak (x, at - 200 * ms, at);
        // The outgoing sound plays on alone, exactly as it was, through the incoming bank's
        // 50 ms warm-up: a peak of its own there is no level the change brought.
        peakOutgoing = std::max (peakBefore, peak (x, at, at + 50 * ms));
        peakAfter = peak (x, at, at + 100 * ms);
        peakSettled = peak (x, end - 200 * ms, end);
        excess = stepAfter / std::max (stepBefore, stepSettled);
        overBothDb = ox::test::gainToDb (peakAfter) - ox::test::gainToDb (std::max (peakBefore, peakSettled));
    }

    std::string describe() const
    {
        char text[256];
        std::snprintf (text, sizeof text, "step %.4f (before %.4f, settled %.4f): excess %.2f; peak %.2f dBFS (before %.2f, settled %.2f): %+.2f dB over both", stepAfter, stepBefore, stepSettled, excess, ox::test::gainToDb (peakAfter), ox::test::gainToDb (peakBefore), ox::test::gainToDb (peakSettled), overBothDb);
        return text;
    }
};

// The stations that start anew at a change from one factory preset to another: switched on,
// or on in both with another model.
std::string stationsStartingAnew (const ox::FactoryPreset& from, const ox::FactoryPreset& to)
{
    const auto on = [] (const ox::FactoryPreset& p, int station)
    {
        switch (station)
        {
            case ox::fast:
                return std::pair { p.fast.on, p.fast.model };
            case ox::slow:
                return std::pair { p.slow.on, p.slow.model };
            case ox::up:
                return std::pair { p.up.on, p.up.model };
            case ox::sat:
                return std::pair { p.sat.on, p.sat.model };
            case ox::lim:
                return std::pair { p.lim.on, p.lim.model };
            default:
                return std::pair { p.clip.on, p.clip.model };
        }
    };
    std::string names;
    for (int s = 0; s < ox::numStations; ++s)
    {
        const auto [wasOn, wasModel] = on (from, s);
        const auto [isOn, model] = on (to, s);
        if (isOn && (! wasOn || model != wasModel))
            names += std::string (names.empty() ? "" : ", ") + ox::stationSpecs[s].displayName + (wasOn ? " (new model)" : " (switched on)");
    }
    return names;
}
} // namespace

TEST (ProcessorPresetChange, TheOutgoingSoundPlaysOnAsItWasUntilTheFadeEnds)
{
    // Under the sine, a new high-pass into a driven pentode, and a saturation switched off.
    // With each preset's own automatic gain ("Auto (Static)"), the change stays within what the
    // two sounds explain. With the automatic gain off, against a twin that never changes preset,
    // the outgoing sound is not touched before the new one comes in: the first 40 ms after the
    // change are the old sound, sample for sample.
    struct Case
    {
        const char* from;
        const char* to;
    };
    for (const auto& c : { Case { "Pick Attack", "DI Amp Grit" }, Case { "Formant Burn", "Sub Shield" } })
    {
        Player player (Source::sine, 2 * (int) fs + 2 * block);
        player.apply (presetIndex (c.from), false);
        player.play (1.0);
        const auto at = player.apply (presetIndex (c.to), false);
        player.play (1.0);

        const Change change (player.out, at, player.out.size());
        EXPECT_LE (change.excess, 2.0) << c.from << " to " << c.to << ": " << change.describe();
        EXPECT_LE (change.overBothDb, 1.0) << c.from << " to " << c.to << ": " << change.describe();

        Player changing (Source::sine, (int) fs + 2 * block), staying (Source::sine, (int) fs + 2 * block);
        for (auto* p : { &changing, &staying })
        {
            p->apply (presetIndex (c.from), true);
            p->play (0.5);
        }
        const auto changed = changing.apply (presetIndex (c.to), true);
        changing.play (0.04);
        staying.play (0.04);
        double difference = 0.0;
        for (size_t i = changed; i < changed + 40 * ms; ++i)
            difference = std::max (difference, (double) std::abs (changing.out[i] - staying.out[i]));
        EXPECT_LE (difference, 1.0e-6) << c.from << " to " << c.to << ": the outgoing sound in the 40 ms after the change, against the old preset played on";
    }
}

TEST (ProcessorPresetChange, ARestoredStateComesInAsThePresetDoes)
{
    // "Pluck Punch" playing under the sine, the state of "Mellow Keys" restored, as a host
    // restores a session or the app loads a saved state: one change, the warm-up, the
    // crossfade, the automatic gain with the fade. It sounds as applying the preset sounds.
    const int from = presetIndex ("Pluck Punch"), to = presetIndex ("Mellow Keys");
    Player restoring (Source::sine, 2 * (int) fs + 2 * block), applying (Source::sine, 2 * (int) fs + 2 * block);
    for (auto* p : { &restoring, &applying })
    {
        p->apply (from, false);
        p->play (1.0);
    }
    const auto at = restoring.restore (to, false);
    applying.apply (to, false);
    restoring.play (1.0);
    applying.play (1.0);

    const Change change (restoring.out, at, restoring.out.size());
    EXPECT_LE (change.excess, 2.0) << change.describe();
    EXPECT_LE (change.overBothDb, 1.0) << change.describe();
    double difference = 0.0;
    for (size_t i = at; i < restoring.out.size(); ++i)
        difference = std::max (difference, (double) std::abs (restoring.out[i] - applying.out[i]));
    EXPECT_LT (difference, 1.0e-3) << "the restored state against the preset applied, over the second after the change";
}

TEST (ProcessorPresetChange, ASwitchByHandDuringAPresetsWarmUpKeepsTheWarmUp)
{
    // "Pick Attack" to "DI Amp Grit" under the sine, the saturation switched off by hand one
    // block after the preset, while the preset still runs unheard: the preset and the switch
    // come in together after a warm-up, within what the two sounds explain. The automatic gain
    // is off: its estimate for the switch comes with the timer, as for any switch by hand.
    Player player (Source::sine, 2 * (int) fs + 2 * block);
    player.apply (presetIndex ("Pick Attack"), true);
    player.play (1.0);
    const auto at = player.apply (presetIndex ("DI Amp Grit"), true);
    player.play (block / fs);
    player.host.set ("sat_bypass", 1.0f);
    player.play (1.0);

    const Change change (player.out, at, player.out.size());
    EXPECT_LE (change.excess, 2.0) << change.describe();
    EXPECT_LE (change.overBothDb, 0.5) << change.describe();
}

TEST (ProcessorPresetChange, ABlockThatRunsWhileAPresetIsBeingSetTakesNoneOfIt)
{
    // A block that runs while the preset's values are being set (as the audio thread may run
    // at any moment) plays on as it was: it takes neither the defaults the preset starts from
    // nor any of its values. The preset arrives whole at the next block.
    Player player (Source::sine, (int) fs + 4 * block);
    player.apply (presetIndex ("Pick Attack"), false);
    player.play (0.5);
    const auto before = player.host.processor.engine.getTarget();

    struct BlockInTheMiddle : juce::AudioProcessorValueTreeState::Listener
    {
        Player& player;
        bool ran = false;
        explicit BlockInTheMiddle (Player& p) : player (p) {}
        void parameterChanged (const juce::String&, float) override
        {
            if (std::exchange (ran, true))
                return;
            player.play (block / fs);
        }
    } middle { player };
    // "sat_model" changes while "DI Amp Grit" is being set (to its pentode).
    player.host.processor.apvts.addParameterListener ("sat_model", &middle);
    player.apply (presetIndex ("DI Amp Grit"), false);
    player.host.processor.apvts.removeParameterListener ("sat_model", &middle);
    ASSERT_TRUE (middle.ran);

    // The target the block left is the one before, station for station.
    const auto& target = player.host.processor.engine.getTarget();
    for (int i = 0; i < ox::numStations; ++i)
        EXPECT_EQ (target.stations[i], before.stations[i]) << ox::stationSpecs[i].displayName;

    player.play (0.5);
    EXPECT_EQ (player.host.processor.engine.playingStation (ox::sat).settings.model, 4) << "the preset's pentode plays";
}

TEST (ProcessorPresetChange, PresetsSteppedFasterThanTheFadesNeverJump)
{
    // "Pick Attack" and "DI Amp Grit" in turn every two blocks (21 ms) under the sine, as a key
    // held down steps through presets: each arrives while the one before still comes in. The
    // output never steps further than twice as far as either sound does on its own, and the
    // last one lands.
    const int first = presetIndex ("Pick Attack"), second = presetIndex ("DI Amp Grit");
    Player player (Source::sine, 2 * (int) fs + 32 * block);
    player.apply (first, false);
    player.play (0.5);
    const double firstStep = largestStep (player.out, player.out.size() - 200 * ms, player.out.size());

    const auto from = player.out.size() - 1;
    for (int i = 0; i < 12; ++i)
    {
        player.apply (i % 2 == 0 ? second : first, false);
        player.play (2.0 * block / fs);
    }
    player.apply (second, false);
    player.play (0.5);
    const double secondStep = largestStep (player.out, player.out.size() - 200 * ms, player.out.size());

    EXPECT_LE (largestStep (player.out, from, player.out.size()), 2.0 * std::max (firstStep, secondStep))
        << "each on its own steps " << firstStep << " and " << secondStep;
    const auto& engine = player.host.processor.engine;
    EXPECT_EQ (engine.playingStation (ox::sat).settings.model, 4) << "the pentode of the last preset plays";
}

TEST (ProcessorPresetChange, ABandThatTakesAnotherTypeWhilePlayingFadesIn)
{
    // Band 0 of the saturation's own emphasis ("Mellow Keys": a high shelf) and band 1 of its
    // whole-rack emphasis ("Tilt Into The Curve": a high shelf) turned into a 90 Hz "HI PASS"
    // under the sine, no preset change: the new filter comes in without a step.
    struct Case
    {
        const char* preset;
        int band;
    };
    for (const auto& c : { Case { "Mellow Keys", 0 }, Case { "Tilt Into The Curve", 1 } })
    {
        Player player (Source::sine, 2 * (int) fs + 2 * block);
        player.apply (presetIndex (c.preset), true);
        player.play (1.0);
        const auto at = player.out.size();
        const auto band = "sat_eq" + std::to_string (c.band);
        player.host.set (band + "_type", 4.0f);
        player.host.set (band + "_f", 90.0f);
        player.play (1.0);

        const Change change (player.out, at, player.out.size());
        EXPECT_LE (change.excess, 2.0) << c.preset << ": " << change.describe();
        EXPECT_LE (change.overBothDb, 1.0) << c.preset << ": " << change.describe();
    }
}

TEST (ProcessorPresetChange, StationsThatPlayOnKeepTheirState)
{
    // Automatic gain off, under the sine. Two bypassed stations swapping places change nothing
    // that plays; the slow compressor ("Opto" in both presets) holds its gain reduction.
    {
        Player player (Source::sine, 2 * (int) fs + 2 * block);
        player.apply (presetIndex ("Mellow Keys"), true);
        player.play (1.0);
        const auto at = player.out.size();
        player.host.set ("lim_pos", 1.0f);
        player.host.set ("clip_pos", 0.8f);
        player.play (1.0);
        EXPECT_EQ (player.host.processor.stageOrder[4].load(), (int) ox::clip);

        const Change change (player.out, at, player.out.size());
        EXPECT_NEAR (ox::test::gainToDb (change.peakAfter), ox::test::gainToDb (change.peakBefore), 0.5) << "two bypassed stations swapped: " << change.describe();
    }
    {
        Player player (Source::sine, 2 * (int) fs + 2 * block);
        player.apply (presetIndex ("Lead Pop Forward"), true);
        player.play (1.0);
        const auto at = player.apply (presetIndex ("Lead Smooth"), true);
        player.play (1.0);

        const Change change (player.out, at, player.out.size());
        EXPECT_LE (change.overBothDb, 1.0) << "Lead Pop Forward to Lead Smooth: " << change.describe();
    }
}

TEST (ProcessorPresetChange, TheAutomaticGainTakesTheNewEstimateWithTheFade)
{
    // "Auto (Static)" under the noise. Each preset's own peak, once its automatic gain has
    // settled; then the change from one to the other. "Loop Crusher" needs some 8 dB of make-up,
    // "Kit Loud & Flat" about 1 dB: carried over, the old gain lifts the new sound past both.
    const auto ownPeak = [] (const char* preset)
    {
        Player player (Source::noise, 4 * (int) fs + 2 * block);
        player.apply (presetIndex (preset), false);
        player.play (4.0);
        return peak (player.out, player.out.size() - 2 * (size_t) fs, player.out.size());
    };
    const double loudest = std::max (ownPeak ("Loop Crusher"), ownPeak ("Kit Loud & Flat"));
    ASSERT_LT (loudest, 1.0);

    Player player (Source::noise, 5 * (int) fs + 2 * block);
    player.apply (presetIndex ("Loop Crusher"), false);
    player.play (4.0);
    const auto at = player.apply (presetIndex ("Kit Loud & Flat"), false);
    player.play (1.0);

    EXPECT_LE (ox::test::gainToDb (peak (player.out, at, at + 100 * ms)), ox::test::gainToDb (loudest) + 0.5) << "in the 100 ms after the change; each on its own reaches " << ox::test::gainToDb (loudest) << " dBFS";
    EXPECT_LE (ox::test::gainToDb (peak (player.out, at + 100 * ms, player.out.size())), ox::test::gainToDb (loudest) + 0.5) << "in the second after the change";
}

TEST (ProcessorPresetChange, AModeChosenDuringTheChangeLeavesTheOutgoingSoundAsItWas)
{
    // "Loop Crusher" plays under the sine and "Rimshot Control" is chosen; the automatic gain's
    // mode changes with it or one block (10.7 ms) later, while the new sound still warms up
    // unheard. Until the crossfade the old sound plays exactly as a twin that keeps "Loop
    // Crusher" in its mode; once the change is over, the new sound plays exactly as it does when
    // chosen in its final mode at once.
    struct Case
    {
        bool offBefore; // the mode "Loop Crusher" plays in
        bool offWithPreset; // the mode "Rimshot Control" comes with
        bool switchesLater; // the other mode is chosen one block after the preset
        const char* name;
    };
    const Case cases[] = {
        { false, false, true, "\"STATIC\", then \"OFF\" chosen one block after the preset" },
        { false, true, false, "\"STATIC\", a preset with \"OFF\"" },
        { true, true, true, "\"OFF\", a preset with \"OFF\", then \"STATIC\" chosen one block later" },
    };

    const int from = presetIndex ("Loop Crusher"), to = presetIndex ("Rimshot Control");
    for (const auto& c : cases)
    {
        const bool offAfter = c.switchesLater ? ! c.offWithPreset : c.offWithPreset;
        Player changing (Source::sine, 2 * (int) fs + 2 * block), staying (Source::sine, 2 * (int) fs + 2 * block),
            direct (Source::sine, 2 * (int) fs + 2 * block);
        for (auto* p : { &changing, &staying, &direct })
        {
            // Chosen while playing, "Loop Crusher" takes its gain with its fade: it holds still.
            p->apply (presetIndex ("Pick Attack"), c.offBefore);
            p->play (0.5);
            p->apply (from, c.offBefore);
            p->play (0.5);
        }
        const auto at = changing.apply (to, c.offWithPreset);
        direct.apply (to, offAfter);
        if (c.switchesLater)
        {
            changing.play (block / fs);
            changing.host.set ("autogain_mode", offAfter ? 0.0f : 1.0f);
        }
        changing.play (0.5 - (double) (changing.out.size() - at) / fs);
        for (auto* p : { &staying, &direct })
            p->play (0.5);
        ASSERT_EQ (changing.out.size(), staying.out.size());

        double outgoing = 0.0;
        for (size_t i = at; i < at + 45 * ms; ++i)
            outgoing = std::max (outgoing, (double) std::abs (changing.out[i] - staying.out[i]));
        EXPECT_LE (outgoing, 1.0e-5) << c.name << ": the old sound until the crossfade, against the old preset played on (at "
                                     << windowRms (staying.out, at) << " dB RMS)";

        double incoming = 0.0;
        for (size_t i = at + 150 * ms; i < changing.out.size(); ++i)
            incoming = std::max (incoming, (double) std::abs (changing.out[i] - direct.out[i]));
        EXPECT_LE (incoming, 1.0e-5) << c.name << ": the new sound once the change is over, against the preset chosen in "
                                     << (offAfter ? "\"OFF\"" : "\"STATIC\"");
    }
}

TEST (ProcessorPresetChange, AnAutomaticStageGainAPresetSwitchesOnComesInAtItsLevel)
{
    // "Room Explode" pins the noise 35 dB under at 20:1 and lets the fast compressor's
    // automatic stage gain bring some 28 dB back; "Loop Crusher" has that stage gain off. Its
    // own level once everything has settled (the stage gain measured, the automatic gain
    // corrected), in 50 ms windows, against the same windows after the change: neither the
    // automatic gain nor the stage gain may wait for the other.

    double settledDb = 0.0;
    {
        Player player (Source::noise, 6 * (int) fs + 2 * block);
        player.apply (presetIndex ("Room Explode"), false);
        player.play (6.0);
        settledDb = meanRms (player.out, player.out.size() - 20 * 50 * ms, 20);
    }

    Player player (Source::noise, 4 * (int) fs + 2 * block);
    player.apply (presetIndex ("Loop Crusher"), false);
    player.play (2.0);
    const auto at = player.apply (presetIndex ("Room Explode"), false);
    player.play (1.5);

    std::string off;
    for (size_t from = at + 100 * ms; from + 50 * ms <= at + 1500 * ms; from += 50 * ms)
    {
        const double db = windowRms (player.out, from);
        if (std::abs (db - settledDb) > 4.0)
            off += "\n  " + std::to_string ((from - at) / ms) + " ms: " + std::to_string (db) + " dB";
    }
    EXPECT_TRUE (off.empty()) << "windows more than 4 dB from the settled " << settledDb << " dB RMS:" << off;
    EXPECT_LT (ox::test::gainToDb (peak (player.out, at, player.out.size())), 0.0);
}

TEST (ProcessorPresetChange, AnAutomaticStageGainSwitchedByHandComesInAtItsLevel)
{
    // "Loop Crusher" pins the noise 32 dB under at 20:1; its fast compressor's automatic stage
    // gain brings some 25 dB back. Switched on while the noise plays, with "STATIC" the stage
    // gain and the automatic gain must move together: in the second after the switch the level
    // stays between the sound before it and the sound after it (1 to 1.5 s after), within
    // 2 dB, and its peak within 2 dB of the larger of theirs. The same for the fast compressor
    // alone on the default rack (nothing after it holds the peaks its stage gain brings back),
    // and for that one switched off once it has measured: the automatic gain makes up for the
    // 25 dB the stage gain takes away, so the level stays within 5 dB of the sound before.
    const struct
    {
        bool alone, on;
    } rows[] = { { false, true }, { true, true }, { true, false } };
    for (const auto [alone, on] : rows)
    {
        Player player (Source::noise, 6 * (int) fs + 2 * block);
        if (alone)
        {
            player.host.set ("fast_bypass", 0.0f);
            player.host.set ("fast_thresh", -35.0f);
            player.host.set ("fast_ratio", 20.0f);
            player.host.set ("fast_attack", 0.5f);
        }
        else
        {
            player.apply (presetIndex ("Loop Crusher"), false);
        }
        if (! on)
            player.host.set ("fast_auto_stage", 1.0f);
        player.play (on ? 2.0 : 4.0);
        const auto at = player.out.size();
        player.host.set ("fast_auto_stage", on ? 1.0f : 0.0f);
        player.play (1.5);
        SCOPED_TRACE (std::string (alone ? "the fast compressor alone" : "Loop Crusher") + (on ? ", switched on" : ", switched off"));

        const double beforeDb = meanRms (player.out, at - 1000 * ms, 20), afterDb = meanRms (player.out, at + 1000 * ms, 10);
        const double low = on ? std::min (beforeDb, afterDb) - 2.0 : beforeDb - 5.0;
        const double high = on ? std::max (beforeDb, afterDb) + 2.0 : beforeDb + 5.0;
        std::string off;
        for (size_t from = at; from < at + 1000 * ms; from += 50 * ms)
        {
            const double db = windowRms (player.out, from);
            if (db < low || db > high)
                off += "\n  " + std::to_string ((from - at) / ms) + " ms: " + std::to_string (db) + " dB";
        }
        EXPECT_TRUE (off.empty()) << "windows outside " << low << " to " << high << " dB RMS (before " << beforeDb << ", after " << afterDb << "):" << off;

        const double peakBefore = ox::test::gainToDb (peak (player.out, at - 1000 * ms, at)), peakAfter = ox::test::gainToDb (peak (player.out, at + 1000 * ms, at + 1500 * ms));
        EXPECT_LE (ox::test::gainToDb (peak (player.out, at, at + 1000 * ms)), std::max (peakBefore, peakAfter) + 2.0) << "before " << peakBefore << ", after " << peakAfter << " dBFS";
    }
}

TEST (ProcessorPresetChange, AStageGainWaitingForItsEstimateNeverWaitsForGood)
{
    // The fast compressor working, "STATIC", noise playing; the timer is called only where
    // the test says.
    const auto noise = ox::test::pinkNoise (block, 5, -15.0);
    const auto play = [&] (ProcessorHost& host, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.copyFrom (0, 0, noise.data(), block);
            buffer.copyFrom (1, 0, noise.data(), block);
            host.process (buffer);
        }
    };
    const auto start = [&] (ProcessorHost& host)
    {
        host.prepare (fs, block);
        host.set ("fast_bypass", 0.0f);
        host.set ("fast_thresh", -35.0f);
        play (host, 20);
        host.processor.timerCallback();
        play (host, 20);
    };
    const auto fastStage = [] (ProcessorHost& host)
    { return host.processor.engine.playingStation (ox::fast).autoStageOn; };

    {
        // With no estimate coming, the stage gain comes in after half a second of audio.
        ProcessorHost host;
        start (host);
        host.set ("fast_auto_stage", 1.0f);
        play (host, 40); // 0.43 s
        EXPECT_FALSE (fastStage (host));
        play (host, 20);
        EXPECT_TRUE (fastStage (host));
    }
    {
        // Switched by hand on the message thread: its estimate is rendered as soon as the
        // message loop runs again, not at the timer's next tick, and it comes in after the
        // warm-up and the fade.
        ProcessorHost host;
        start (host);
        host.set ("fast_auto_stage", 1.0f);
        host.processor.handleUpdateNowIfNeeded(); // as the message loop does next
        play (host, 8); // 85 ms
        EXPECT_TRUE (fastStage (host));
    }
    {
        // Switched off again before its estimate came: the automatic gain takes the next
        // estimates as ever.
        ProcessorHost host;
        start (host);
        host.set ("fast_auto_stage", 1.0f);
        play (host, 1);
        host.set ("fast_auto_stage", 0.0f);
        play (host, 1);
        host.set ("fast_thresh", -20.0f);
        play (host, 1);
        host.processor.timerCallback();
        play (host, 2);
        EXPECT_FALSE (fastStage (host));
        EXPECT_EQ (host.processor.engine.autoGain.pendingEstimateDb, (double) host.processor.designEstimateDb.load());
        EXPECT_EQ (host.processor.engine.playingStation (ox::fast).settings.thresholdDb, -20.0f);
    }
    {
        // Its estimate arrives with the timer: then the stage gain comes in, from the gain the
        // estimate counts on.
        ProcessorHost host;
        start (host);
        host.set ("fast_auto_stage", 1.0f);
        play (host, 5);
        EXPECT_FALSE (fastStage (host));
        host.processor.timerCallback();
        play (host, 10);
        EXPECT_TRUE (fastStage (host));
        EXPECT_FLOAT_EQ (host.processor.engine.playingStation (ox::fast).autoStageGainDb, host.processor.designStageDb[ox::fast].load());
        EXPECT_GT (host.processor.designStageDb[ox::fast].load(), 10.0f);
    }
}

//==============================================================================
// Every factory preset in table order and then 20 random jumps, one change every 0.3 s, under
// each source, with the automatic gain off and on; and under the sine by state restores, which
// must come in as the presets do. One combination a test, so that they run side by side.
struct SweepCase
{
    Source source;
    bool autoGain;
    bool byStateRestores;
};

class PresetSweep : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P (PresetSweep, EveryChangeStaysWithinWhatTheTwoSoundsExplain)
{
    const auto [source, autoGain, byStateRestores] = GetParam();
    const auto& table = ox::factoryPresets();

    std::vector<int> presets;
    for (int i = 0; i < (int) table.size(); ++i)
        presets.push_back (i);
    std::mt19937 rng (2024);
    for (int i = 0; i < 20; ++i)
        presets.push_back ((int) (rng() % (unsigned) table.size()));

    constexpr double segment = 0.3;
    Player player (source, (int) (segment * fs * (double) presets.size()) + 2 * block);
    std::vector<size_t> starts;
    for (int index : presets)
    {
        starts.push_back (byStateRestores ? player.restore (index, ! autoGain) : player.apply (index, ! autoGain));
        player.play (segment);
    }
    starts.push_back (player.out.size());

    int overBoth = 0, withoutNewStation = 0;
    std::string steps, overs, passes;
    for (size_t i = 1; i + 1 < starts.size(); ++i)
    {
        const auto& from = table[(size_t) presets[i - 1]];
        const auto& to = table[(size_t) presets[i]];
        const Change change (player.out, starts[i], starts[i + 1]);
        const auto what = std::string ("\n  ") + from.name + " to " + to.name + ": " + change.describe();

        if (change.excess > 2.0)
            steps += what;

        if (change.overBothDb > 1.0)
        {
            ++overBoth;
            const auto anew = stationsStartingAnew (from, to);
            overs += what + (anew.empty() ? " (no station starts anew)" : " (starting anew: " + anew + ")");
            withoutNewStation += anew.empty() ? 1 : 0;
        }

        if (change.peakAfter > 1.0 && change.peakOutgoing <= 1.0 && change.peakSettled <= 1.0)
            passes += what;
    }

    EXPECT_TRUE (steps.empty()) << "steps beyond twice what the sounds explain:" << steps;
    EXPECT_TRUE (passes.empty()) << "passing 0 dBFS where neither preset does:" << passes;
    if (! autoGain)
    {
        EXPECT_EQ (withoutNewStation, 0) << "peaks over both sounds by more than 1 dB:" << overs;
        EXPECT_LE (overBoth, 6) << "peaks over both sounds by more than 1 dB:" << overs;
    }
}

INSTANTIATE_TEST_SUITE_P (SourcesAndAutomaticGain,
                          PresetSweep,
                          ::testing::Values (SweepCase { Source::sine, false, false }, SweepCase { Source::sine, true, false },
                                             SweepCase { Source::noise, false, false }, SweepCase { Source::noise, true, false },
                                             SweepCase { Source::sine, false, true }, SweepCase { Source::sine, true, true }),
                          [] (const auto& info)
                          { return std::string (info.param.source == Source::sine ? "Sine" : "Noise") + (info.param.autoGain ? "AutoGainOn" : "AutoGainOff")
                                   + (info.param.byStateRestores ? "ByStateRestores" : ""); });
