#include "support/Signals.h"
#include "support/StationRig.h"
#include "support/StationRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using ox::StationSettings;
using ox::test::StationRig;

constexpr int clean = 0, punch = 1, autoModel = 2, wall = 3;
constexpr const char* modelNames[] = { "Clean", "Punch", "Auto", "Wall" };

StationSettings limiter (int model, float lookaheadMs, float ceilingDb)
{
    StationSettings s;
    s.model = model;
    s.lookaheadMs = lookaheadMs;
    s.ceilingDb = ceilingDb;
    return s;
}

/** Stereo material that a limiter finds hard: noise bursts 20 dB over the ceiling, falling
    ramps that stay over it for longer than any look-ahead, peaks on the right channel alone,
    and quiet passages between them. */
struct HotStereo
{
    std::vector<float> left, right;

    HotStereo (int n, double fs, float ceiling, unsigned seed)
        : left ((size_t) n, 0.0f), right ((size_t) n, 0.0f)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        const float over = 10.0f * ceiling;
        const int section = (int) (0.02 * fs); // 20 ms
        for (int i = 0; i < n; ++i)
        {
            const int pos = i % section;
            switch ((i / section) % 4)
            {
                case 0: // burst
                    left[(size_t) i] = over * u (rng);
                    right[(size_t) i] = over * u (rng);
                    break;
                case 1: // falling ramp, alternating sign, from +20 dB to +2 dB over the ceiling
                {
                    const float level = over * (1.0f - 0.92f * (float) pos / (float) section);
                    left[(size_t) i] = (i % 2 == 0 ? level : -level);
                    right[(size_t) i] = 0.5f * left[(size_t) i];
                    break;
                }
                case 2: // one-channel peaks over quiet noise
                    left[(size_t) i] = 0.2f * ceiling * u (rng);
                    right[(size_t) i] = pos % 53 == 0 ? -over : 0.2f * ceiling * u (rng);
                    break;
                default: // quiet
                    left[(size_t) i] = right[(size_t) i] = 0.05f * ceiling * u (rng);
                    break;
            }
        }
    }
};

float peakOfBoth (const std::vector<float>& a, const std::vector<float>& b)
{
    return std::max (ox::test::peakOf (a), ox::test::peakOf (b));
}
} // namespace

// The ceiling guarantee is stated with the limiter's emphasis off: with it on, the detector
// hears the emphasised signal by design, and content that the emphasis cuts may pass over.
TEST (LimiterStation, HoldsTheCeilingForEveryModelAndLookahead)
{
    for (double fs : { 44100.0, 192000.0 })
        for (int model : { clean, punch, autoModel, wall })
            for (float lookMs : { 0.001f, 0.1f, 1.5f, 5.0f }) // 0.001 ms rounds to the one-sample minimum
            {
                const float ceilingDb = -6.0f;
                const float ceiling = (float) ox::test::dbToGain (ceilingDb);
                StationRig rig (ox::StationType::lim, limiter (model, lookMs, ceilingDb), fs);
                HotStereo x ((int) (0.3 * fs), fs, ceiling, 1);
                auto left = x.left, right = x.right;
                const auto s = limiter (model, lookMs, ceilingDb);
                ox::test::runStation (rig.station, left, right, ox::test::mixedBlockSizes, [&] (int)
                                      { return s; });

                const float peak = peakOfBoth (left, right);
                EXPECT_LE (peak, ceiling * (1.0f + 1.0e-6f)) << modelNames[model] << " " << lookMs << " ms at " << fs;
                EXPECT_GT (peak, ceiling * 0.99f) << "the material should reach the ceiling";
                EXPECT_GT (rig.station.gainReductionDb, 0.0f);
            }
}

TEST (LimiterStation, HoldsTheCeilingAcrossLookaheadAndModelChanges)
{
    // Settings change between blocks while samples that the old configuration saw are still
    // in the delay line; the new smoother is primed from them.
    struct Step
    {
        int model;
        float lookMs;
    };
    const std::vector<Step> plan { { punch, 5.0f }, { punch, 0.3f }, { clean, 4.0f }, { wall, 4.0f }, { autoModel, 1.5f }, { clean, 0.001f }, { wall, 5.0f }, { punch, 2.0f } };

    for (double fs : { 48000.0, 96000.0 })
        for (int changeEvery : { 37, 480, 1111 }) // samples between changes, in blocks of 37
        {
            const float ceilingDb = -1.0f;
            const float ceiling = (float) ox::test::dbToGain (ceilingDb);
            StationRig rig (ox::StationType::lim, limiter (plan[0].model, plan[0].lookMs, ceilingDb), fs);
            HotStereo x ((int) (0.25 * fs), fs, ceiling, 2);
            auto left = x.left, right = x.right;

            ox::test::runStation (rig.station, left, right, { 37 }, [&] (int pos)
                                  {
                                      const auto& step = plan[(size_t) (pos / changeEvery) % plan.size()];
                                      return limiter (step.model, step.lookMs, ceilingDb); });

            EXPECT_LE (peakOfBoth (left, right), ceiling * (1.0f + 1.0e-6f)) << "changing every " << changeEvery << " samples at " << fs;
        }
}

TEST (LimiterStation, EachBlockHoldsItsOwnCeilingWhileTheCeilingMoves)
{
    // A ceiling that is lowered while loud samples wait in the delay line must hold for them
    // too: they were judged against the old, higher ceiling when they came in.
    const double fs = 48000.0;
    for (int model : { clean, punch, autoModel, wall })
    {
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> ceilingDb (-12.0f, 0.0f);
        std::vector<float> ceilingOfBlock;
        const auto first = limiter (model, 3.0f, 0.0f);
        StationRig rig (ox::StationType::lim, first, fs);
        HotStereo x ((int) (0.2 * fs), fs, 0.5f, 3);
        auto left = x.left, right = x.right;

        const int blockSize = 64;
        ox::test::runStation (rig.station, left, right, { blockSize }, [&] (int)
                              {
                                  auto s = first;
                                  s.ceilingDb = ceilingDb (rng);
                                  ceilingOfBlock.push_back ((float) ox::test::dbToGain (s.ceilingDb));
                                  return s; });

        for (size_t i = 0; i < left.size(); ++i)
        {
            const float ceiling = ceilingOfBlock[i / blockSize];
            ASSERT_LE (std::max (std::abs (left[i]), std::abs (right[i])), ceiling * (1.0f + 1.0e-6f)) << modelNames[model] << " sample " << i;
        }
    }
}

TEST (LimiterStation, LoweringTheCeilingKeepsTheGainContinuous)
{
    // A burst 7 dB over the ceiling, then a release on a level well under it. Run once with a
    // fixed ceiling and once with the ceiling automated down 0.02 dB per block from the burst
    // on: the automated gain may step by the ceiling's own change, never by more than 0.2 dB
    // beyond the largest step of the fixed run, and every sample stays under its block's ceiling.
    const double fs = 48000.0;
    const int blockSize = 64;
    const int burstAt = (int) (0.05 * fs), burstEnd = (int) (0.08 * fs), total = (int) (0.45 * fs);
    std::vector<float> in ((size_t) total, 0.3f);
    for (int i = burstAt; i < burstEnd; ++i)
        in[(size_t) i] = 2.0f;

    for (int model : { clean, punch, autoModel, wall })
    {
        const auto first = limiter (model, 3.0f, -1.0f);
        double largestStep[2] {};
        for (int automated : { 0, 1 })
        {
            StationRig rig (ox::StationType::lim, first, fs);
            const int L = rig.station.latencySamples;
            auto left = in, right = in;
            std::vector<float> ceilingOfBlock;
            ox::test::runStation (rig.station, left, right, { blockSize }, [&] (int pos)
                                  {
                                      auto s = first;
                                      if (automated == 1 && pos >= burstAt)
                                          s.ceilingDb -= 0.02f * (float) ((pos - burstAt) / blockSize + 1);
                                      ceilingOfBlock.push_back ((float) ox::test::dbToGain (s.ceilingDb));
                                      return s; });

            for (int i = L + 1; i < total; ++i)
            {
                const double gainDb = 20.0 * std::log10 (left[(size_t) i] / in[(size_t) (i - L)]);
                const double previousDb = 20.0 * std::log10 (left[(size_t) (i - 1)] / in[(size_t) (i - 1 - L)]);
                largestStep[automated] = std::max (largestStep[automated], std::abs (gainDb - previousDb));
                ASSERT_LE (left[(size_t) i], ceilingOfBlock[(size_t) (i / blockSize)] * (1.0f + 1.0e-6f)) << modelNames[model] << " sample " << i;
            }
        }
        EXPECT_LT (largestStep[0], 0.5) << modelNames[model] << ": the fixed ceiling's own steps";
        EXPECT_LE (largestStep[1], largestStep[0] + 0.2) << modelNames[model];
    }
}

TEST (LimiterStation, ALoweredCeilingHoldsForTheSampleAboutToLeave)
{
    // The ceiling drops from -6 dB to -12 dB between two blocks while one spike waits in the
    // look-ahead over a quiet tone. The spike was judged against the old ceiling when it came
    // in; wherever it waits when the ceiling drops (the next sample to leave, the newest one,
    // between) and whether the old ceiling had already turned it down or not, it leaves at the
    // new ceiling.
    const float oldCeiling = (float) ox::test::dbToGain (-6.0), newCeiling = (float) ox::test::dbToGain (-12.0);
    for (double fs : { 48000.0, 192000.0 })
        for (int model : { clean, punch, autoModel, wall })
            for (int blockSize : { 1, 17, 512, 4096 })
                for (float spike : { 0.9f * oldCeiling, 2.0f })
                {
                    const auto before = limiter (model, 2.0f, -6.0f), after = limiter (model, 2.0f, -12.0f);
                    StationRig rig (ox::StationType::lim, before, fs);
                    const int L = rig.station.latencySamples;
                    ASSERT_EQ (L, (int) std::round ((model == wall ? 0.5 : 2.0) * 0.001 * fs));

                    const int dropAt = blockSize * ((L + 300) / blockSize + 1);
                    for (int age : { L, L - 1, (L + 1) / 2, 1 })
                    {
                        auto left = ox::test::sine (dropAt + L + 200, 441.0, fs, 0.05);
                        auto right = ox::test::sine (dropAt + L + 200, 1301.0, fs, 0.05);
                        const int spikeAt = dropAt - age;
                        left[(size_t) spikeAt] = spike;

                        StationRig run (ox::StationType::lim, before, fs);
                        ox::test::runStation (run.station, left, right, { blockSize }, [&] (int pos)
                                              { return pos >= dropAt ? after : before; });

                        const auto where = [&]
                        { return std::string (modelNames[model]) + " at " + std::to_string ((int) fs) + ", blocks of " + std::to_string (blockSize)
                                 + ", spike " + std::to_string (spike) + " waiting " + std::to_string (age) + " of " + std::to_string (L); };
                        float peak[2] {}; // before and after the drop
                        for (size_t i = 0; i < left.size(); ++i)
                        {
                            auto& p = peak[(int) i < dropAt ? 0 : 1];
                            p = std::max ({ p, std::abs (left[i]), std::abs (right[i]) });
                        }
                        EXPECT_LE (peak[0], oldCeiling * (1.0f + 1.0e-6f)) << where();
                        EXPECT_LE (peak[1], newCeiling * (1.0f + 1.0e-6f)) << where();
                        // Turned down to the new ceiling, not past it: only as far as it must.
                        EXPECT_GT (left[(size_t) (spikeAt + L)], 0.99f * newCeiling) << where();
                    }
                }
}

TEST (LimiterStation, AfterACeilingDropQuietMaterialPassesDelayedByTheLookahead)
{
    // A burst 12 dB over a 0 dB ceiling, which drops to -6 dB in its middle, then a tone far
    // under the new ceiling: once the release is over, the tone leaves exactly as the input
    // delayed by the look-ahead, with no gain left behind by the drop.
    for (double fs : { 48000.0, 192000.0 })
        for (int model : { clean, punch, autoModel, wall })
            for (int blockSize : { 1, 17, 512, 4096 })
            {
                const int burstAt = (int) (0.02 * fs), dropAt = (int) (0.06 * fs), burstEnd = (int) (0.1 * fs);
                const int checkFrom = burstEnd + (int) (0.6 * fs), total = checkFrom + (int) (0.05 * fs); // "Auto" releases over 0.5 s
                auto left = ox::test::sine (total, 441.0, fs, 0.1);
                auto right = ox::test::sine (total, 1301.0, fs, 0.1);
                const auto loud = ox::test::whiteNoise (burstEnd - burstAt, 21, 4.0);
                for (int i = burstAt; i < burstEnd; ++i)
                    left[(size_t) i] = (float) loud[(size_t) (i - burstAt)];
                const auto inLeft = left, inRight = right;

                const auto before = limiter (model, 2.0f, 0.0f), after = limiter (model, 2.0f, -6.0f);
                StationRig rig (ox::StationType::lim, before, fs);
                const int L = rig.station.latencySamples;
                ox::test::runStation (rig.station, left, right, { blockSize }, [&] (int pos)
                                      { return pos >= dropAt ? after : before; });

                const std::vector<float>* outs[] = { &left, &right };
                const std::vector<float>* ins[] = { &inLeft, &inRight };
                float worst = 0.0f, gainThere = 1.0f;
                for (int c = 0; c < 2; ++c)
                    for (int i = checkFrom; i < total; ++i)
                    {
                        const float x = (*ins[c])[(size_t) (i - L)], y = (*outs[c])[(size_t) i];
                        if (std::abs (y - x) > worst)
                        {
                            worst = std::abs (y - x);
                            gainThere = y / x;
                        }
                    }
                EXPECT_EQ (worst, 0.0f) << modelNames[model] << " at " << fs << ", blocks of " << blockSize << ": a gain of " << gainThere << " left behind";
            }
}

TEST (LimiterStation, UnderTheCeilingPassesBitExactDelayedByTheLookahead)
{
    const double fs = 48000.0;
    for (int model : { clean, punch, autoModel, wall })
    {
        StationRig rig (ox::StationType::lim, limiter (model, 2.0f, -3.0f), fs);
        const int L = rig.station.latencySamples;
        ASSERT_EQ (L, model == wall ? 24 : 96);

        // Right at the ceiling counts as under it.
        const float ceiling = (float) std::pow (10.0, -3.0f / 20.0);
        auto left = ox::test::sine (9000, 997.0, fs, 0.7 * ceiling);
        auto right = ox::test::sine (9000, 3001.0, fs, 0.7 * ceiling);
        left[4000] = ceiling;
        right[5000] = -ceiling;
        const auto [outLeft, outRight] = rig.runStereo (left, right, 441);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (outLeft[i], i >= (size_t) L ? left[i - (size_t) L] : 0.0f) << modelNames[model] << " sample " << i;
            ASSERT_EQ (outRight[i], i >= (size_t) L ? right[i - (size_t) L] : 0.0f) << modelNames[model] << " sample " << i;
        }
        EXPECT_EQ (rig.station.gainReductionDb, 0.0f);
    }
}

TEST (LimiterStation, LatencyIsTheLookaheadOfTheModel)
{
    struct Case
    {
        double fs;
        float lookMs;
        int model;
        int latency;
    };
    const Case cases[] = {
        { 192000.0, 1.5f, clean, 288 },
        { 192000.0, 1.5f, wall, 72 },
        { 192000.0, 5.0f, autoModel, 960 },
        { 192000.0, 5.0f, wall, 240 },
        { 44100.0, 1.5f, punch, 66 },
        { 44100.0, 0.1f, wall, 1 },
    };
    for (const auto& c : cases)
    {
        StationRig rig (ox::StationType::lim, limiter (c.model, c.lookMs, 0.0f), c.fs);
        EXPECT_EQ (rig.station.latencySamples, c.latency) << modelNames[c.model] << " " << c.lookMs << " ms at " << c.fs;

        // An impulse under the ceiling comes out exactly that many samples later.
        std::vector<float> x ((size_t) c.latency + 10, 0.0f);
        x[3] = 0.5f;
        const auto y = rig.run (x);
        EXPECT_EQ (y[3 + (size_t) c.latency], 0.5f);
    }
}

TEST (LimiterStation, LonePeakMeetsTheTriangleOfOneBox)
{
    // "Punch" with a 4-sample look-ahead and a 0 dB ceiling: the gain steps down 0.9 ... 0.5 as
    // the peak of 2.0 approaches, so it leaves as exactly 1.0, four samples after it came in.
    StationRig rig (ox::StationType::lim, limiter (punch, 4.0f, 0.0f), 1000.0);
    ASSERT_EQ (rig.station.latencySamples, 4);
    std::vector<float> x (16, 0.0f);
    x[2] = 2.0f;
    const auto y = rig.run (x);
    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_EQ (y[i], i == 6 ? 1.0f : 0.0f) << i;
    EXPECT_NEAR (rig.station.gainReductionDb, 6.0206, 1.0e-3);
}

TEST (LimiterStation, OneGainForBothChannels)
{
    // A peak on the right channel alone turns the left one down by the same gain.
    const double fs = 48000.0;
    StationRig rig (ox::StationType::lim, limiter (clean, 1.0f, -6.0f), fs);
    auto left = ox::test::constant (2000, 0.25f);
    auto right = ox::test::constant (2000, 0.25f);
    for (int i = 1000; i < 1100; ++i)
        right[(size_t) i] = 2.0f;
    const auto [outLeft, outRight] = rig.runStereo (left, right);
    const int L = rig.station.latencySamples;
    for (int i = L; i < 2000; ++i)
        ASSERT_FLOAT_EQ (outLeft[(size_t) i] / 0.25f, outRight[(size_t) i] / right[(size_t) (i - L)]) << i;
    // While the peak passes, both carry ceiling / 2.0.
    EXPECT_NEAR (outLeft[1050 + (size_t) L], 0.25 * ox::test::dbToGain (-6.0) / 2.0, 1.0e-6);
}

TEST (LimiterStation, EmphasisSteersTheDetectorButNeverTheAudio)
{
    // A +12 dB bell at 1 kHz makes the detector hear a 1 kHz tone 12 dB hotter: a tone 6 dB
    // under the ceiling is then turned down by about 6 dB. The audio itself carries no
    // emphasis, so a 100 Hz tone, which the bell barely touches, passes bit-exact.
    const double fs = 48000.0;
    auto s = limiter (clean, 1.5f, 0.0f);
    s.emphasisOn = true;
    s.emphasisScope = 0;
    s.emphasisRoute = 1;
    s.emphasis.bands[0] = { 1, 1000.0f, 12.0f, 2.0f, true };

    const int n = 48000;
    const auto tone = ox::test::sine (n, 1000.0, fs, 0.5);
    StationRig hot (ox::StationType::lim, s, fs);
    const auto limited = hot.run (tone);
    const double gainDb = ox::test::toneLevelDb (limited, (size_t) n / 2, (size_t) n, 1000.0, fs) - 20.0 * std::log10 (0.5);
    EXPECT_NEAR (gainDb, -6.0, 0.5);

    const auto low = ox::test::sine (n, 100.0, fs, 0.5);
    StationRig calm (ox::StationType::lim, s, fs);
    const auto passed = calm.run (low);
    const int L = calm.station.latencySamples;
    for (int i = L; i < n; ++i)
        ASSERT_EQ (passed[(size_t) i], low[(size_t) (i - L)]) << i;

    s.emphasisRoute = 0; // off: the 1 kHz tone is under the ceiling again
    StationRig off (ox::StationType::lim, s, fs);
    const auto untouched = off.run (tone);
    EXPECT_EQ (untouched[(size_t) n - 1], tone[(size_t) (n - 1 - off.station.latencySamples)]);
}

TEST (LimiterStation, BlockSizesResetAndBadSamples)
{
    const double fs = 48000.0;
    const float ceiling = (float) ox::test::dbToGain (-1.0);
    for (int model : { clean, punch, autoModel, wall })
    {
        const auto s = limiter (model, 1.5f, -1.0f);
        HotStereo x (12000, fs, ceiling, 9);

        StationRig rig (ox::StationType::lim, s, fs);
        const auto [refLeft, refRight] = rig.runStereo (x.left, x.right, 4096);
        rig.station.reset();
        EXPECT_EQ (rig.runStereo (x.left, x.right, 4096).first, refLeft) << modelNames[model] << ": reset then rerun";

        StationRig mixed (ox::StationType::lim, s, fs);
        auto left = x.left, right = x.right;
        ox::test::runStation (mixed.station, left, right, ox::test::mixedBlockSizes, [&] (int)
                              { return s; });
        EXPECT_EQ (left, refLeft) << modelNames[model];
        EXPECT_EQ (right, refRight) << modelNames[model];

        // Bad samples act as silence and leave nothing behind.
        auto bad = x.left, zeroed = x.left;
        bad[500] = std::numeric_limits<float>::quiet_NaN();
        bad[6000] = std::numeric_limits<float>::infinity();
        zeroed[500] = zeroed[6000] = 0.0f;
        StationRig withBad (ox::StationType::lim, s, fs), withZeros (ox::StationType::lim, s, fs);
        EXPECT_EQ (withBad.runStereo (bad, x.right).first, withZeros.runStereo (zeroed, x.right).first) << modelNames[model];
    }
}
