// Whole sounds handed to the engine while it plays: a whole sound handed over during another's
// unheard warm-up, one that waits for a heard fade, and the automatic gain that moves with each.
#include "engine/DspEngine.h"
#include "support/DefaultSettings.h"
#include "support/EngineRig.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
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

// Only the limiter plays, far under its ceiling: it delays by its look-ahead and applies its
// output gain, so the rack's level is that gain.
Rack limiterOnly (float outputGainDb, float lookaheadMs)
{
    auto rack = ox::test::allBypassed();
    auto& limiter = rack[ox::lim];
    limiter.bypass = false;
    limiter.ceilingDb = 0.0f;
    limiter.outputGainDb = outputGainDb;
    limiter.lookaheadMs = lookaheadMs;
    return rack;
}

void handOverWhole (ox::DspEngine& engine, const Rack& rack, double estimateDb, int revision)
{
    ox::test::handOver (engine, rack, ox::test::layoutOf (rack), Entry::wholeSound, ox::test::DesignEstimate { estimateDb, revision });
}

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
