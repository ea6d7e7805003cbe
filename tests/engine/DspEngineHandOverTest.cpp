// What the engine does with targets handed over while a fade runs or after one: a whole sound
// that waits for a heard fade keeps its warm-up and its gain whatever control follows it, one
// handed over twice leaves no trace on the controls after it, and a station switched on starts
// from rest rather than from the state it was switched off in.
#include "engine/DspEngine.h"
#include "support/DefaultSettings.h"
#include "support/EngineRig.h"
#include "support/Signals.h"
#include "support/SteadyRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using ox::test::handOverControl;
using ox::test::handOverWhole;
using ox::test::largestDeviationDb;
using ox::test::limiterOnly;
using ox::test::SteadyPlayer;

constexpr double fs = 48000.0;
constexpr int normal = 1; // latency class
constexpr int autoOff = 0, autoStatic = 1;
} // namespace

TEST (DspEngineHandOver, AWholeSoundWaitingForAHeardFadeKeepsItsWarmUpWhateverControlFollows)
{
    // A sound 6 dB louder is handed over as a whole (its estimate -6 dB); while its fade is
    // heard, one 6 dB quieter (estimate +6 dB) waits for it. Then, before that fade ends, the
    // processor hands over a control: the same target again (a new render of the estimate does
    // that), or a bypassed station's control moved. The waiting sound still comes in as a whole
    // sound: 50 ms unheard after the fade ends, then faded in, its gain moving with it.
    // With the automatic gain off the louder sound plays on untouched until then; in "Auto
    // (Static)" each sound's estimate makes up for its gain, so the level never moves.
    enum class FollowUp
    {
        nothing,
        sameTargetAsAControl,
        bypassedStationsControl
    };
    const FollowUp followUps[] = { FollowUp::nothing, FollowUp::sameTargetAsAControl, FollowUp::bypassedStationsControl };

    for (const int mode : { autoOff, autoStatic })
        for (const int factor : { 1, 4 })
            for (const auto followUp : followUps)
            {
                SCOPED_TRACE ("mode " + std::to_string (mode) + ", " + std::to_string (factor) + "x, follow-up " + std::to_string ((int) followUp));
                auto engine = ox::test::makeEngine (fs, normal, factor, limiterOnly (0.0f), mode, 256);
                SteadyPlayer player { *engine };
                player.play (8192);
                const size_t settled = player.out.size() - 1024;

                const size_t t0 = player.out.size();
                handOverWhole (*engine, limiterOnly (6.0f), -6.0, 1);
                player.play (player.samples (0.06)); // 50 ms unheard, then into the 20 ms fade
                ASSERT_GT (engine->getFadePosition(), factor * player.samples (0.05)) << "the fade is heard";

                const auto quieter = limiterOnly (-6.0f);
                handOverWhole (*engine, quieter, 6.0, 2);
                if (followUp == FollowUp::sameTargetAsAControl)
                {
                    handOverControl (*engine, quieter, 6.0, 2);
                }
                else if (followUp == FollowUp::bypassedStationsControl)
                {
                    auto moved = quieter;
                    moved[ox::fast].thresholdDb = -30.0f;
                    handOverControl (*engine, moved, 6.0, 2);
                }
                player.play (player.samples (0.3));

                const double level = player.amplitude;
                const auto at = [&] (double seconds)
                { return t0 + (size_t) player.samples (seconds); };
                if (mode == autoOff)
                {
                    // The louder sound's fade ends 70 ms after it was handed over (the latency of a
                    // few ms later at the output); the quieter one is heard 50 ms after that.
                    EXPECT_LT (largestDeviationDb (player.out, at (0.08), at (0.118), 2.0 * level), 0.05) << "the louder sound plays on until the next warm-up is over";
                    EXPECT_LT (largestDeviationDb (player.out, player.out.size() - 960, player.out.size(), 0.5 * level), 0.05) << "the quieter sound arrives";
                }
                else
                {
                    EXPECT_LT (largestDeviationDb (player.out, settled, player.out.size(), level), 0.1) << "each sound comes in with its own gain";
                }
            }
}

TEST (DspEngineHandOver, AWholeSoundHandedOverTwiceDuringItsWarmUpLeavesTheNextControlImmediate)
{
    // A preset clicked twice within its warm-up: the second hand-over restarts the warm-up or
    // joins it, and once the sound plays, a control that a station takes without a jump (the
    // limiter's output gain, which glides over 0.25 s) moves the sound at once, not after a
    // warm-up of 50 ms of its own.
    for (const int factor : { 1, 4 })
    {
        SCOPED_TRACE (std::to_string (factor) + "x");
        auto engine = ox::test::makeEngine (fs, normal, factor, limiterOnly (0.0f), autoOff, 256);
        SteadyPlayer player { *engine };
        player.play (8192);

        handOverWhole (*engine, limiterOnly (6.0f), 0.0, 1);
        player.play (player.samples (0.02));
        ASSERT_TRUE (engine->isWarmingUp());
        handOverWhole (*engine, limiterOnly (6.0f), 0.0, 1);
        player.play (player.samples (0.3));
        const double level = player.amplitude;
        ASSERT_LT (largestDeviationDb (player.out, player.out.size() - 960, player.out.size(), 2.0 * level), 0.05);

        const size_t t1 = player.out.size();
        const double before = player.out[t1 - 1];
        handOverControl (*engine, limiterOnly (0.0f), 0.0, 1);
        player.play (player.samples (0.04));
        // 35 ms into the 0.25 s glide from 2x to 1x the gain is 1 + e^(-0.14) ~ 1.87: -0.6 dB.
        const size_t late = t1 + (size_t) player.samples (0.035);
        const double moved = ox::test::gainToDb (player.out[late] / before);
        EXPECT_LT (moved, -0.3) << "the glide has begun";
        EXPECT_GT (moved, -1.5);
    }
}

TEST (DspEngineHandOver, AStationSwitchedOnStartsFromRest)
{
    // A compressor with a long release works hard on a loud tone, is bypassed, and is switched
    // on again while a quiet tone far under its threshold plays. Started from rest it passes
    // that tone unchanged; started from the state it was switched off in it would still hold
    // the loud tone's gain reduction of about 20 dB and release it over seconds.
    for (const int type : { (int) ox::fast, (int) ox::slow })
        for (const int factor : { 1, 4 })
        {
            SCOPED_TRACE ("station " + std::to_string (type) + ", " + std::to_string (factor) + "x");
            auto rack = ox::test::allBypassed();
            auto& compressor = rack[(size_t) type];
            compressor.bypass = false;
            compressor.thresholdDb = -30.0f;
            compressor.ratio = 20.0f;
            compressor.kneeDb = 0.0f;
            compressor.attackMs = 1.0f;
            compressor.releaseMs = 1000.0f;
            compressor.outputGainDb = 0.0f;
            auto engine = ox::test::makeEngine (fs, normal, factor, rack, autoOff, 256);
            SteadyPlayer player { *engine };
            player.toneHz = 997.0;
            player.amplitude = 0.5;
            const size_t loud = player.play (player.samples (0.5));
            const double loudOut = ox::test::rmsDb (player.out, loud + (size_t) player.samples (0.4), player.out.size());
            ASSERT_LT (loudOut, 20.0 * std::log10 (0.5 / std::sqrt (2.0)) - 10.0) << "the compressor works on the loud tone";

            rack[(size_t) type].bypass = true;
            ox::test::handOver (*engine, rack);
            player.play (player.samples (0.1));
            player.amplitude = 0.001; // -60 dBFS, 30 dB under the threshold
            player.play (player.samples (0.3));

            rack[(size_t) type].bypass = false;
            ox::test::handOver (*engine, rack);
            const size_t on = player.play (player.samples (0.1));
            const double quietIn = 20.0 * std::log10 (0.001 / std::sqrt (2.0));
            const double after = ox::test::rmsDb (player.out, on + (size_t) player.samples (0.03), on + (size_t) player.samples (0.05));
            EXPECT_NEAR (after, quietIn, 0.2) << "the station switched on plays the quiet tone unchanged";
        }
}
