// The automatic gain through the fade of a whole sound in "Auto (Static)": each mixed sample
// meets the gain it was mixed for at the output, through the pad and the way down through the
// oversampler, and the learning that follows hears the new sound alone.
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
using ox::test::handOverWhole;
using ox::test::largestDeviationDb;
using ox::test::limiterOnly;
using ox::test::SteadyPlayer;

constexpr double fs = 48000.0;
constexpr int mastering = 2; // the class that allows every factor
constexpr int autoStatic = 1;
} // namespace

TEST (DspEngineGainLane, EachSampleMeetsItsGainThroughThePadAndTheWayDown)
{
    // A steady level under the automatic gain's gate: the gain neither learns nor glides, so
    // only the fades move it. Sounds 12 dB louder and then 12 dB quieter than the first, each
    // with the estimate that makes up for it exactly: the output stays at the input's level
    // while the gain steps by 12 and 24 dB with the fades. "Mastering" pads the limiter's
    // 1.5 ms up to 10 ms: the last mixed samples of a fade are still in the pad, and in the
    // oversampler's down filters, for several blocks after it when the blocks are short. A
    // sample that met its gain a few host samples early or late, or not at all, would leave
    // the level by a tenth of a dB to several dB.
    for (const int factor : { 1, 2, 4, 8, 16 })
        for (const int block : { 17, 256 })
        {
            SCOPED_TRACE (std::to_string (factor) + "x, blocks of " + std::to_string (block));
            auto engine = ox::test::makeEngine (fs, mastering, factor, limiterOnly (0.0f), autoStatic, block);
            SteadyPlayer player { *engine };
            player.block = block;
            player.play (8192);
            const size_t settled = player.out.size() - 1024;

            handOverWhole (*engine, limiterOnly (12.0f), -12.0, 1);
            player.play (player.samples (0.2));
            handOverWhole (*engine, limiterOnly (-12.0f), 12.0, 2);
            player.play (player.samples (0.2));
            ASSERT_EQ (engine->getFadePosition(), -1);
            ASSERT_NEAR (engine->autoGain.gainDb, 12.0, 1.0e-6);

            // Each sample meets its gain to within 0.035 dB here; a lane that skipped the way
            // down would miss by 0.12 to 0.19 dB.
            EXPECT_LT (largestDeviationDb (player.out, settled, player.out.size(), player.amplitude), 0.06);
        }
}

TEST (DspEngineGainLane, TheLearningAfterAWholeSoundHearsTheNewSoundAlone)
{
    // "Auto (Static)", a -20 dBFS tone. The first sound plays at the input's level (its
    // estimate 0 dB); the next turns the tone down by 12 dB and brings an estimate of +12 dB
    // that makes up for it exactly. The learning that then measures the output against the
    // input must measure the new sound alone: had it counted the old one, which is 12 dB
    // louder before the automatic gain, it would take a correction of -12 dB and leave the
    // output there for good. With the estimate exact the output settles at the input's level,
    // within the correction's dead band.
    for (const int factor : { 1, 4 })
    {
        SCOPED_TRACE (std::to_string (factor) + "x");
        auto engine = ox::test::makeEngine (fs, 1, factor, limiterOnly (0.0f), autoStatic, 256);
        SteadyPlayer player { *engine };
        player.toneHz = 997.0;
        player.amplitude = 0.1;
        player.play (player.samples (2.0));

        handOverWhole (*engine, limiterOnly (-12.0f), 12.0, 1);
        player.play (player.samples (3.0));
        ASSERT_TRUE (engine->autoGain.corrected) << "the learning has taken its one correction";

        const double input = 20.0 * std::log10 (player.amplitude / std::sqrt (2.0));
        const size_t end = player.out.size();
        EXPECT_NEAR (ox::test::rmsDb (player.out, end - (size_t) player.samples (0.2), end), input, 0.5);
    }
}
