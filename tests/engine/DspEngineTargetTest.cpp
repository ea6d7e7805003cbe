// Whole sounds handed to the engine while it plays: a whole sound handed over during another's
// unheard warm-up, one that waits for a heard fade, the automatic gain that moves with each and
// a mode chosen meanwhile, and sequences of changes that must all end up in both banks.
#include "engine/DspEngine.h"
#include "support/DefaultSettings.h"
#include "support/EngineRig.h"
#include "support/Signals.h"
#include "support/SteadyRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Rack = std::array<ox::StationSettings, ox::numStations>;
using Entry = ox::RackTarget::Entry;

constexpr double fs = 48000.0;
constexpr int block = 256;
// A steady input below the automatic gain's gate (-60 dBFS): the gain neither learns nor glides,
// so only what a change does to it moves it. A constant also goes through any delay unchanged,
// so banks of different latencies mix without interfering.
constexpr float level = 5.0e-4f;

using ox::test::handOverWhole;
using ox::test::limiterOnly;

// Channel 0 of the output of the steady input, block after block.
std::vector<float> play (ox::DspEngine& engine, int numSamples)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    for (int done = 0; done < numSamples; done += block)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, block);
        engine.process (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

// The largest distance in dB of any sample from the input's level, from `from` on.
double largestDeviationDb (const std::vector<float>& x, size_t from)
{
    double largest = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        largest = std::max (largest, std::abs (ox::test::gainToDb (x[i] / level)));
    return largest;
}
} // namespace

TEST (DspEngine, AWholeSoundThatWaitsForAHeardFadeBringsItsGainWithItsSamples)
{
    // "Auto (Static)". Each sound's estimate makes up exactly for its limiter's output gain, so
    // the output stays at the input's level throughout, however the banks are mixed:
    // - a sound 6 dB louder, with 6 dB less gain;
    // - while that fade is heard, one 6 dB quieter with 6 dB more gain and a shorter look-ahead:
    //   it waits for the fade, then fades in on a pad of its own;
    // - once that has settled, the first sound again, on the same pad, and it stays.
    // Each mixed sample has to meet the gain it was mixed for at the output, through the pad and
    // the way down: a gain out of step by the pad's delay swings the level by dBs; one left out
    // of the waiting fade by 12 dB; gains dropped as the last fade ends (while its last mixed
    // samples are still in the pad) by dBs.
    for (int factor : { 1, 4, 16 })
    {
        auto engine = ox::test::makeEngine (fs, 2, factor, limiterOnly (0.0f, 8.0f), 1, block);
        const int warmUp = (int) (0.05 * fs), fade = (int) (0.02 * fs);
        auto out = play (*engine, 8192);
        const auto settled = out.size() - 1024;
        const auto keep = [&out] (const std::vector<float>& more)
        { out.insert (out.end(), more.begin(), more.end()); };

        handOverWhole (*engine, limiterOnly (6.0f, 8.0f), -6.0, 1);
        keep (play (*engine, warmUp + fade / 2));
        ASSERT_GT (engine->getFadePosition(), factor * warmUp) << "the first fade is heard";
        handOverWhole (*engine, limiterOnly (-6.0f, 1.5f), 6.0, 2);
        keep (play (*engine, 4 * warmUp + 4 * fade));
        EXPECT_EQ (engine->getFadePosition(), -1) << factor;
        EXPECT_EQ (engine->playingStation (ox::lim).settings.lookaheadMs, 1.5f) << factor;

        handOverWhole (*engine, limiterOnly (0.0f, 1.5f), 0.0, 3);
        keep (play (*engine, 4 * warmUp + 4 * fade));
        EXPECT_EQ (engine->getFadePosition(), -1) << factor;

        EXPECT_LT (largestDeviationDb (out, settled), 0.1) << factor << "x";
        EXPECT_NEAR (engine->autoGain.gainDb, 0.0, 1.0e-6) << factor;
    }
}

TEST (DspEngine, AWholeSoundDuringAnotherOnesWarmUpReplacesItUnheard)
{
    // Automatic gain off. A sound 6 dB louder is handed over, and 20 ms later, while it still
    // warms up unheard, one 6 dB quieter: the louder one is never heard, the quieter one comes
    // in after a warm-up of its own.
    for (int factor : { 1, 4 })
    {
        auto engine = ox::test::makeEngine (fs, 1, factor, limiterOnly (0.0f, 1.5f), 0, block);
        play (*engine, 8192);

        handOverWhole (*engine, limiterOnly (6.0f, 1.5f), 0.0, 1);
        auto out = play (*engine, (int) (0.02 * fs));
        ASSERT_TRUE (engine->isWarmingUp());
        handOverWhole (*engine, limiterOnly (-6.0f, 1.5f), 0.0, 2);
        EXPECT_EQ (engine->getFadePosition(), 0) << "the warm-up starts again with the newest";
        const auto after = play (*engine, (int) (0.2 * fs));
        out.insert (out.end(), after.begin(), after.end());

        double loudest = 0.0;
        for (float x : out)
            loudest = std::max (loudest, ox::test::gainToDb (x / level));
        EXPECT_LT (loudest, 0.05) << factor << "x: the louder sound was heard";
        EXPECT_NEAR (ox::test::gainToDb (out.back() / level), -6.0, 0.05) << factor;
    }
}

TEST (DspEngine, AResetInTheMiddleOfAGainFadeLandsOnTheNewSoundAtItsGain)
{
    // A host's reset while a whole sound fades in with its automatic gain: from then on the new
    // sound plays at the new gain, nothing of the fade's gains left on the way out.
    auto engine = ox::test::makeEngine (fs, 2, 4, limiterOnly (0.0f, 1.5f), 1, block);
    play (*engine, 8192);
    handOverWhole (*engine, limiterOnly (6.0f, 1.5f), -6.0, 1);
    play (*engine, (int) (0.06 * fs));
    ASSERT_GT (engine->getFadePosition(), 0);

    engine->reset();
    EXPECT_EQ (engine->getFadePosition(), -1);
    EXPECT_EQ (engine->playingStation (ox::lim).settings.outputGainDb, 6.0f);
    const auto out = play (*engine, (int) (0.1 * fs));
    // The lines start again from silence: the steady level is back once the latency and the
    // oversampler's filters have filled.
    EXPECT_LT (largestDeviationDb (out, (size_t) (0.03 * fs)), 0.01);
    EXPECT_NEAR (engine->autoGain.gainDb, -6.0, 1.0e-6);
}

TEST (DspEngine, AModeChosenDuringAFadeLeavesTheOutgoingSoundAtItsGain)
{
    // Sound A: the limiter at -4 dB, its estimate +4 dB. Sound B: the limiter at +6 dB, its
    // estimate -6 dB, on a longer look-ahead (a pad of its own). In "Auto (Static)" each plays at
    // the input's level, in "Off" at its own gain. A plays; B is handed over as a whole sound, and
    // the automatic gain's mode is chosen again with it, during B's unheard warm-up, or while the
    // crossfade is heard. A plays on at the gain it had until the fade takes it away; B comes in
    // at the new mode's gain from the choice on. The course of the fade is read off the same
    // change with the automatic gain off throughout, where A and B play at their own gains:
    // w = (y - A) / (B - A).
    struct Case
    {
        int from, to;
        int after; // host samples between the hand-over and the choice; -1 for none, 0 chosen with it
        const char* name;
    };
    const int warmUp = (int) (0.05 * fs);
    const int inCrossfade = (warmUp / block + 2) * block; // a block boundary a little into the crossfade
    const Case cases[] = {
        { 1, 0, 0, "\"Off\" with the sound" },
        { 1, 0, 2 * block, "\"Off\" during the warm-up" },
        { 1, 0, inCrossfade, "\"Off\" during the crossfade" },
        { 0, 1, 0, "\"Auto (Static)\" with the sound" },
        { 0, 1, 2 * block, "\"Auto (Static)\" during the warm-up" },
        { 0, 1, inCrossfade, "\"Auto (Static)\" during the crossfade" },
    };

    struct Run
    {
        std::vector<float> out;
        size_t at = 0; // where the hand-over plays
        int latency = 0;
    };
    const auto run = [] (int factor, int from, int to, int after)
    {
        auto engine = ox::test::makeEngine (fs, 1, factor, limiterOnly (0.0f, 1.5f), from, block);
        play (*engine, block);
        handOverWhole (*engine, limiterOnly (-4.0f, 1.5f), 4.0, 1);
        Run r;
        r.out = play (*engine, 16384); // A settled, its fade and its gain's lanes over
        r.at = r.out.size();
        const auto keep = [&r] (const std::vector<float>& more)
        { r.out.insert (r.out.end(), more.begin(), more.end()); };

        if (after == 0)
            engine->setAutoGainMode (to);
        handOverWhole (*engine, limiterOnly (6.0f, 3.0f), -6.0, 2);
        if (after > 0)
        {
            keep (play (*engine, after));
            engine->setAutoGainMode (to);
        }
        keep (play (*engine, 16384 - std::max (after, 0)));
        EXPECT_EQ (engine->getFadePosition(), -1);
        r.latency = engine->latencySamples;
        return r;
    };

    for (int factor : { 1, 4 })
    {
        const auto reference = run (factor, 0, 0, -1);
        const double a = reference.out[reference.at - 1], b = reference.out.back();
        ASSERT_NEAR (ox::test::gainToDb (a / level), -4.0, 0.01) << factor;
        ASSERT_NEAR (ox::test::gainToDb (b / level), 6.0, 0.01) << factor;
        // The levels of A and B in each mode: "Off" their own, "Auto (Static)" made up by their estimates.
        const double levelA[2] = { a, a * ox::test::dbToGain (4.0) };
        const double levelB[2] = { b, b * ox::test::dbToGain (-6.0) };

        for (const auto& c : cases)
        {
            const auto r = run (factor, c.from, c.to, c.after);
            ASSERT_EQ (r.out.size(), reference.out.size());
            ASSERT_EQ (r.at, reference.at);
            const size_t chosen = r.at + (size_t) c.after;
            const size_t arrived = chosen + (size_t) r.latency + 16; // what was on its way when chosen has left

            // Samples mixed after the choice meet a crossfade whose incoming share changed its
            // gain: a step, on which the oversampler's filters ring for a few samples.
            double worstDb[2] {};
            size_t worstAt[2] {};
            for (size_t i = r.at - 1024; i < r.out.size(); ++i)
            {
                const double w = i < r.at ? 0.0 : (reference.out[i] - a) / (b - a);
                const double before = levelA[c.from] + w * (levelB[c.from] - levelA[c.from]);
                const double after = levelA[c.from] + w * (levelB[c.to] - levelA[c.from]);
                const bool arriving = i >= chosen && i < arrived;
                double expected = i < chosen ? before : after;
                if (arriving) // anywhere between the two
                    expected = std::clamp ((double) r.out[i], std::min (before, after), std::max (before, after));
                const double errorDb = std::abs (ox::test::gainToDb (r.out[i] / expected));
                if (errorDb > worstDb[arriving])
                {
                    worstDb[arriving] = errorDb;
                    worstAt[arriving] = i;
                }
            }
            EXPECT_LT (worstDb[0], 0.05) << factor << "x, " << c.name << ": sample " << (long) worstAt[0] - (long) r.at
                                         << " after the hand-over plays " << ox::test::gainToDb (r.out[worstAt[0]] / level) << " dB";
            EXPECT_LT (worstDb[1], 0.25) << factor << "x, " << c.name << ": while what was on its way leaves, sample "
                                         << (long) worstAt[1] - (long) r.at << " after the hand-over plays "
                                         << ox::test::gainToDb (r.out[worstAt[1]] / level) << " dB";
        }
    }
}

TEST (DspEngine, AfterAnySequenceOfChangesBothBanksHoldTheTarget)
{
    // Changes handed over while the engine is steady, while a bank warms up unheard and while a
    // crossfade is heard: bypasses, models (of stations that play and of bypassed ones), the
    // limiter's look-ahead and attack shape, emphasis sections that start to run, the order,
    // plain controls and whole sounds. However they fall, once the engine has settled each of
    // its banks holds every setting of the newest target, and its layout: nothing handed over is
    // left behind in one bank or both.
    constexpr int modelCounts[ox::numStations] = { 5, 5, 3, 9, 4, 5 };
    const int warmUpAndFade = (int) (0.07 * fs);
    std::mt19937 rng (50);
    const auto pick = [&rng] (int count)
    { return std::uniform_int_distribution<int> (0, count - 1) (rng); };

    const auto settledOnTarget = [] (const ox::DspEngine& engine) -> std::string
    {
        if (engine.getFadePosition() >= 0)
            return "a fade still runs";
        const auto& target = engine.getTarget();
        if (! (engine.playingLayout() == target.layout) || ! (engine.standbyLayout() == target.layout))
            return "a layout";
        for (int i = 0; i < ox::numStations; ++i)
        {
            if (! (engine.playingStation (i).settings == target.stations[i]))
                return std::string ("the playing bank's ") + ox::stationSpecs[i].displayName;
            if (! (engine.standbyStation (i).settings == target.stations[i]))
                return std::string ("the other bank's ") + ox::stationSpecs[i].displayName;
        }
        return {};
    };

    // A scripted case first: a bypassed saturation given another model while the crossfade of
    // a new look-ahead is heard.
    {
        auto rack = ox::test::defaultRack();
        rack[ox::sat].bypass = true;
        auto engine = ox::test::makeEngine (fs, 1, 1, rack, 0, block);
        play (*engine, 4 * block);
        rack[ox::lim].lookaheadMs = 3.0f;
        ox::test::handOver (*engine, rack);
        play (*engine, block);
        ASSERT_GT (engine->getFadePosition(), 0);
        ASSERT_FALSE (engine->isWarmingUp());
        rack[ox::sat].model = (rack[ox::sat].model + 1) % modelCounts[ox::sat];
        ox::test::handOver (*engine, rack);
        play (*engine, 4 * warmUpAndFade);
        EXPECT_EQ (settledOnTarget (*engine), "") << "a bypassed station's model during a crossfade";
    }

    int failed = 0;
    std::string firstFailure;
    for (int sequence = 0; sequence < 24; ++sequence)
    {
        auto rack = ox::test::defaultRack();
        auto layout = ox::test::layoutOf (rack);
        auto engine = ox::test::makeEngine (fs, 1, sequence % 3 == 2 ? 2 : 1, rack, 1, block);
        play (*engine, 4 * block);
        int revision = 0;
        std::string steps;
        for (int step = 0; step < 12; ++step)
        {
            const int station = pick (ox::numStations);
            auto& s = rack[(size_t) station];
            switch (pick (8))
            {
                case 0:
                    layout.bypass[station] = ! layout.bypass[station];
                    steps += " bypass";
                    break;
                case 1:
                case 2:
                    s.model = (s.model + 1 + pick (modelCounts[station] - 1)) % modelCounts[station];
                    steps += layout.bypass[station] ? " bypassed-model" : " model";
                    break;
                case 3:
                    rack[ox::lim].lookaheadMs = (float) (1 + pick (4));
                    rack[ox::lim].attackShape = 1 + pick (4);
                    steps += " look-ahead";
                    break;
                case 4:
                    s.emphasisOn = ! s.emphasisOn;
                    s.emphasisScope = pick (2);
                    s.emphasis.bands[pick (4)].type = pick (6);
                    steps += " emphasis";
                    break;
                case 5:
                    std::swap (layout.order[pick (ox::numStations)], layout.order[pick (ox::numStations)]);
                    steps += " order";
                    break;
                case 6:
                    s.thresholdDb = -30.0f + (float) pick (25);
                    s.driveDb = (float) pick (12);
                    rack[ox::lim].ceilingDb = -(float) pick (6);
                    steps += " controls";
                    break;
                default:
                    s.outputGainDb = (float) pick (7) - 3.0f;
                    steps += " gain";
                    break;
            }
            const bool whole = pick (4) == 0;
            steps += whole ? "(whole)" : "";
            ox::test::handOver (*engine, rack, layout, whole ? Entry::wholeSound : Entry::control, ox::test::DesignEstimate { (double) pick (13) - 6.0, ++revision });
            // Next change anywhere from at once to after the fade, steady, warm-up or crossfade.
            play (*engine, block * pick (warmUpAndFade / block + 3));
        }
        play (*engine, 4 * warmUpAndFade);
        const auto failure = settledOnTarget (*engine);
        if (! failure.empty())
        {
            ++failed;
            if (firstFailure.empty())
                firstFailure = "sequence " + std::to_string (sequence) + ":" + steps + ": " + failure;
        }
    }
    EXPECT_EQ (failed, 0) << "first: " << firstFailure;
}
