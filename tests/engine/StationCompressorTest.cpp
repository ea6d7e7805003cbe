#include "support/Signals.h"
#include "support/StationRig.h"

#include "engine/SimdDispatch.h"

#include <gtest/gtest.h>

using ox::StationSettings;
using ox::test::constant;
using ox::test::StationRig;

namespace
{
constexpr double fs = 48000.0;

enum Down
{
    cleanVca,
    smoothBus,
    fet,
    opto,
    variMu
};
enum Up
{
    lift,
    parallel,
    inflate
};

StationSettings compressor (int model)
{
    StationSettings s; // threshold -20 dB, ratio 4, knee 6 dB, attack 1 ms, release 100 ms, peak detection
    s.model = model;
    return s;
}

double reductionDb (float in, float out) { return -20.0 * std::log10 (std::abs ((double) out / (double) in)); }

/** The boost in dB that a station (threshold -18 dB, ratio 2, at most 12 dB) gives a steady
    sine, measured over the last half second of 1.6 (whole cycles of the tones used below). */
double steadySineBoostDb (int model, float blend, double peakDb, float floorDb = -55.0f, double freqHz = 997.0, float releaseMs = 100.0f, float rmsWindowMs = 10.0f)
{
    StationSettings s;
    s.model = model;
    s.thresholdDb = -18.0f;
    s.ratio = 2.0f;
    s.upMaxDb = 12.0f;
    s.upFloorDb = floorDb;
    s.blend = blend;
    s.releaseMs = releaseMs;
    s.rmsWindowMs = rmsWindowMs;
    StationRig rig (ox::StationType::up, s);
    const int n = (int) (1.6 * fs);
    const auto in = ox::test::sine (n, freqHz, fs, ox::test::dbToGain (peakDb));
    const auto out = rig.run (in);
    const auto from = (size_t) (1.1 * fs);
    return ox::test::rmsDb (out, from, (size_t) n) - ox::test::rmsDb (in, from, (size_t) n);
}
} // namespace

TEST (StaticCurve, MatchesTheKneeLawAndIsContinuous)
{
    const ox::StaticCurve curve { -20.0, 4.0, 6.0 };
    const std::pair<double, double> cases[] = { { -40.0, 0.0 }, { -23.0, 0.0 }, { -20.0, 0.5625 }, { -17.0, 2.25 }, { -10.0, 7.5 }, { 0.0, 15.0 } };
    for (auto [level, expected] : cases)
        EXPECT_NEAR (ox::staticCurveDb (curve, level), expected, 1e-12) << level;

    for (double edge : { -23.0, -17.0 })
        EXPECT_NEAR (ox::staticCurveDb (curve, edge - 1e-9), ox::staticCurveDb (curve, edge + 1e-9), 1e-8) << edge;

    const ox::StaticCurve hard { -20.0, 4.0, 0.0 };
    EXPECT_EQ (ox::staticCurveDb (hard, -20.5), 0.0);
    EXPECT_NEAR (ox::staticCurveDb (hard, -19.0), 0.75, 1e-5);
}

TEST (StaticCurve, IsTheCurveTheCompressorApplies)
{
    // With attack and release at 0 and peak detection, "Clean VCA" applies the curve to every
    // sample on its own: a staircase of levels through and around the knee, one sample per
    // step, comes out reduced by exactly the knee law, written out here piece by piece.
    struct Case
    {
        float thresholdDb, ratio, kneeDb;
    };
    for (auto c : { Case { -20.0f, 4.0f, 6.0f }, Case { -10.0f, 2.0f, 0.0f }, Case { -30.0f, 10.0f, 20.0f } })
    {
        const auto kneeLaw = [c] (double levelDb)
        {
            const double over = levelDb - c.thresholdDb, half = 0.5 * c.kneeDb, slope = 1.0 - 1.0 / c.ratio;
            if (over <= -half)
                return 0.0;
            if (over >= half)
                return slope * over;
            return slope * (over + half) * (over + half) / (2.0 * c.kneeDb);
        };

        auto s = compressor (cleanVca);
        s.thresholdDb = c.thresholdDb;
        s.ratio = c.ratio;
        s.kneeDb = c.kneeDb;
        s.attackMs = 0.0f;
        s.releaseMs = 0.0f;
        std::vector<float> in;
        for (double db = c.thresholdDb - 16.0; db <= c.thresholdDb + 16.0; db += 0.05)
            in.push_back ((float) ox::test::dbToGain (db));
        StationRig rig (ox::StationType::fast, s);
        const auto out = rig.run (in, 37);

        for (size_t n = 0; n < in.size(); ++n)
        {
            const double levelDb = 20.0 * std::log10 ((double) in[n]);
            ASSERT_NEAR (reductionDb (in[n], out[n]), kneeLaw (levelDb), 1e-4) << "at " << levelDb << " dB, threshold " << c.thresholdDb << ", ratio " << c.ratio << ", knee " << c.kneeDb;
        }
    }
}

TEST (Compressor, SteadyReductionOnDcPerModel)
{
    struct Case
    {
        int model;
        float ratio, kneeDb, levelDb;
        double expectedDb;
    };
    const Case cases[] = {
        { cleanVca, 4.0f, 6.0f, 0.0f, 15.0 },
        { cleanVca, 4.0f, 6.0f, -20.0f, 0.5625 },
        { cleanVca, 4.0f, 6.0f, -23.0f, 0.0 },
        { smoothBus, 4.0f, 6.0f, 0.0f, 15.0 },
        { smoothBus, 4.0f, 6.0f, -20.0f, 1.125 }, // twice the knee
        { fet, 4.0f, 6.0f, 0.0f, 15.0 },
        { fet, 4.0f, 6.0f, -10.0f, 7.5 },
        { fet, 4.0f, 6.0f, -20.5f, 0.0 }, // hard knee
        { opto, 4.0f, 6.0f, 0.0f, 20.25 }, // 35 % more once the reduction reaches 12 dB
        { opto, 4.0f, 6.0f, -20.0f, 0.9375 * (1.0 + 0.35 * 0.9375 / 12.0) }, // knee at least 10 dB
        { variMu, 4.0f, 6.0f, 0.0f, 15.0 },
        { variMu, 4.0f, 6.0f, -10.0f, 7.5 },
        { cleanVca, 0.5f, 6.0f, 0.0f, 0.0 }, // a ratio below 1 acts as 1
        { fet, 0.5f, 6.0f, 0.0f, 0.0 },
        { variMu, 0.5f, 6.0f, 0.0f, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto s = compressor (c.model);
        s.ratio = c.ratio;
        s.kneeDb = c.kneeDb;
        for (int type : { ox::StationType::fast, ox::StationType::slow })
        {
            StationRig rig (type, s);
            const float in = (float) ox::test::dbToGain (c.levelDb);
            const auto out = rig.run (constant ((int) (4.0 * fs), in));
            EXPECT_NEAR (reductionDb (in, out.back()), c.expectedDb, 0.01) << "model " << c.model << " at " << c.levelDb << " dB";
            EXPECT_NEAR (rig.station.gainReductionDb, c.expectedDb, 0.01) << "model " << c.model;
        }
    }
}

TEST (Compressor, FeedbackModelsSettleWithoutOscillating)
{
    for (int model : { fet, variMu })
        for (float attackMs : { 0.0f, 1.0f, 30.0f })
        {
            auto s = compressor (model);
            s.attackMs = attackMs;
            s.releaseMs = 50.0f;
            StationRig rig (ox::StationType::fast, s);
            const auto out = rig.run (ox::test::concat (constant ((int) fs, 0.01f), constant ((int) (2.0 * fs), 1.0f)));

            double lo = 1e9, hi = -1e9, largestStep = 0.0;
            for (size_t n = out.size() - (size_t) fs; n < out.size(); ++n)
            {
                const double r = reductionDb (1.0f, out[n]);
                lo = std::min (lo, r);
                hi = std::max (hi, r);
                largestStep = std::max (largestStep, std::abs (r - reductionDb (1.0f, out[n - 1])));
            }
            EXPECT_NEAR (lo, 15.0, 0.02) << "model " << model << " attack " << attackMs;
            EXPECT_NEAR (hi, 15.0, 0.02) << "model " << model << " attack " << attackMs;
            EXPECT_LT (largestStep, 0.005) << "model " << model << " attack " << attackMs;
        }
}

TEST (Compressor, FetIgnoresBlendAndKneeAndFloorsItsAttack)
{
    const auto in = ox::test::sine ((int) (0.5 * fs), 200.0, fs, 0.8);
    auto reference = compressor (fet);
    reference.attackMs = 0.02f;
    const auto expected = StationRig (ox::StationType::fast, reference).run (in);

    auto variant = reference;
    variant.attackMs = 0.01f;
    variant.blend = 1.0f;
    variant.kneeDb = 18.0f;
    EXPECT_EQ (StationRig (ox::StationType::fast, variant).run (in), expected);

    variant.attackMs = 2.0f; // a longer attack does change the result
    EXPECT_NE (StationRig (ox::StationType::fast, variant).run (in), expected);
}

TEST (Compressor, PeakDetectionIgnoresTheRmsWindow)
{
    const auto in = ox::test::sine ((int) (0.3 * fs), 150.0, fs, 0.7);
    auto s = compressor (cleanVca);
    s.rmsWindowMs = 1.0f;
    const auto a = StationRig (ox::StationType::fast, s).run (in);
    s.rmsWindowMs = 300.0f;
    EXPECT_EQ (StationRig (ox::StationType::fast, s).run (in), a);
    s.blend = 0.5f;
    EXPECT_NE (StationRig (ox::StationType::fast, s).run (in), a);
}

TEST (Compressor, AttackTimeIsTheTenToNinetyRiseOfTheReduction)
{
    // A step from -60 dB (no reduction) to 0 dB (15 dB of reduction at once for the curve): the
    // reduction rises from 10 % to 90 % of its 15 dB in the attack time. Each release is far
    // from its attack, so one taken for the other cannot pass.
    struct Case
    {
        int type;
        float attackMs, releaseMs;
        double rate;
    };
    const Case cases[] = {
        { ox::StationType::fast, 1.0f, 500.0f, 48000.0 },
        { ox::StationType::slow, 50.0f, 5.0f, 48000.0 },
        { ox::StationType::fast, 10.0f, 400.0f, 96000.0 },
    };
    for (const auto& c : cases)
    {
        auto s = compressor (cleanVca);
        s.attackMs = c.attackMs;
        s.releaseMs = c.releaseMs;
        StationRig rig (c.type, s, c.rate);
        const int stepAt = (int) (0.1 * c.rate);
        const auto out = rig.run (ox::test::concat (constant (stepAt, 0.001f), constant ((int) (0.3 * c.rate), 1.0f)));

        int tenth = -1, ninetieth = -1;
        for (int n = stepAt; n < (int) out.size() && ninetieth < 0; ++n)
        {
            const double r = reductionDb (1.0f, out[(size_t) n]);
            if (tenth < 0 && r >= 1.5)
                tenth = n;
            if (r >= 13.5)
                ninetieth = n;
        }
        ASSERT_GE (tenth, stepAt) << c.attackMs << " ms";
        ASSERT_GT (ninetieth, tenth) << c.attackMs << " ms";
        EXPECT_NEAR (ninetieth - tenth, c.attackMs * 0.001 * c.rate, 1.0) << "attack " << c.attackMs << " ms, release " << c.releaseMs << " ms at " << c.rate;
        EXPECT_NEAR (reductionDb (1.0f, out.back()), 15.0, 0.01);
    }
}

TEST (Compressor, ProgramDependentModelsReleaseInTwoStages)
{
    // After two seconds of reduction the signal drops to -60 dB; 100 ms (the release time)
    // later a one-stage release has let go of most of it, a two-stage release still holds most.
    struct Case
    {
        int model;
        bool twoStage;
    };
    for (auto c : { Case { cleanVca, false }, Case { fet, false }, Case { smoothBus, true }, Case { opto, true }, Case { variMu, true } })
    {
        auto s = compressor (c.model);
        StationRig rig (ox::StationType::slow, s);
        const float quiet = 0.001f;
        const auto out = rig.run (ox::test::concat (constant ((int) (2.0 * fs), 1.0f), constant ((int) (0.5 * fs), quiet)));
        const double burst = reductionDb (1.0f, out[(size_t) (2.0 * fs) - 1]);
        const double after100ms = reductionDb (quiet, out[(size_t) (2.1 * fs)]);

        if (c.twoStage)
        {
            EXPECT_GT (after100ms, 0.5 * burst) << "model " << c.model;
        }
        else
        {
            EXPECT_NEAR (after100ms, burst / 9.0, 0.1) << "model " << c.model; // the 10-90 % release time
        }
    }
}

TEST (Compressor, ReadOutIsTheLargestReductionOfTheBlock)
{
    auto s = compressor (cleanVca);
    s.attackMs = 0.0f;

    // One full-scale sample: 15 dB at once, then the release. It counts wherever it falls: in
    // a later chunk (the rig below), or among the last samples of a block that do not fill a
    // vector.
    struct Where
    {
        int length, at;
    };
    for (auto [length, at] : { Where { 37, 36 }, Where { 67, 65 }, Where { 64, 63 } })
    {
        StationRig fresh (ox::StationType::fast, s);
        auto block = constant (length, 0.01f);
        block[(size_t) at] = 1.0f;
        fresh.run (block, length);
        EXPECT_NEAR (fresh.station.gainReductionDb, 15.0, 1e-4) << "block " << length << " at " << at;
    }

    StationRig rig (ox::StationType::fast, s);
    auto block = constant (512, 0.01f);
    block[100] = 1.0f; // in the second chunk
    rig.run (block);
    EXPECT_NEAR (rig.station.gainReductionDb, 15.0, 1e-4);

    rig.run (constant (512, 0.01f)); // the release goes on, well below 15 dB by now
    EXPECT_GT (rig.station.gainReductionDb, 0.0f);
    EXPECT_LT (rig.station.gainReductionDb, 14.0f);

    float* none[2] = { block.data(), block.data() };
    rig.station.process (none, 2, 0);
    EXPECT_EQ (rig.station.gainReductionDb, 0.0f);
}

TEST (Compressor, ChannelsShareOneLinkedGain)
{
    StationRig rig (ox::StationType::fast, compressor (cleanVca));
    const auto [left, right] = rig.runStereo (constant (4800, 0.01f), constant (4800, 1.0f));
    EXPECT_NEAR (reductionDb (1.0f, right.back()), 15.0, 0.01);
    EXPECT_NEAR (reductionDb (0.01f, left.back()), 15.0, 0.01); // the quiet side is reduced alike
}

// The detector's mean square is the one-pole mean square of what it hears, kept across blocks of
// any size: its last four values each match the one-pole worked out sample by sample here. After
// a feedback model (whose detector hears the output) hands over to a feed-forward one, the mean
// square goes on from where the feedback model left it.
TEST (Compressor, MeanSquareIsTheOnePoleOfWhatTheDetectorHears)
{
    const auto left = ox::test::pinkNoise (3000, 5, -18.0);
    const auto right = ox::test::pinkNoise (3000, 6, -24.0);
    const double keep = std::exp (-1.0 / (0.010 * fs)); // the 10 ms window
    const auto settings = [] (int model)
    {
        auto s = compressor (model);
        s.blend = 0.5f;
        s.rmsWindowMs = 10.0f;
        return s;
    };
    const auto part = [] (const std::vector<float>& v, size_t from, size_t to)
    { return std::vector<float> (v.begin() + (long) from, v.begin() + (long) to); };

    for (bool feedbackFirst : { false, true })
        for (int blockSize : { 1, 3, 17, 64, 100, 512 })
        {
            StationRig rig (ox::StationType::fast, settings (feedbackFirst ? variMu : cleanVca));
            const size_t handOver = feedbackFirst ? 1000 : 0;
            if (feedbackFirst)
            {
                rig.runStereo (part (left, 0, handOver), part (right, 0, handOver), blockSize);
                rig.station.setSettings (settings (cleanVca));
            }

            // From the newest value the feedback model left, or from silence.
            const auto& detectors = rig.station.detectors;
            double reference[2] = { detectors[0].meanSquares[3], detectors[1].meanSquares[3] };
            std::vector<double> expected[2] = { std::vector<double> (handOver), std::vector<double> (handOver) };
            double worst = 0.0;
            for (size_t start = handOver; start < left.size(); start += (size_t) blockSize)
            {
                const size_t end = std::min (start + (size_t) blockSize, left.size());
                const auto l = part (left, start, end), r = part (right, start, end);
                for (size_t k = 0; k < l.size(); ++k)
                    for (int c = 0; c < 2; ++c)
                    {
                        const double x = c == 0 ? l[k] : r[k];
                        reference[c] = (1.0 - keep) * x * x + keep * reference[c];
                        expected[c].push_back (reference[c]);
                    }
                rig.runStereo (l, r, (int) l.size());

                // The last four values, as far back as the feed-forward model has run.
                for (int c = 0; c < 2; ++c)
                    for (size_t j = 0; j < 4; ++j)
                        if (end + j >= handOver + 4)
                        {
                            const double want = expected[c][end + j - 4];
                            worst = std::max (worst, std::abs (detectors[c].meanSquares[j] - want) / want);
                        }
            }
            EXPECT_LT (worst, 1e-12) << "block " << blockSize << (feedbackFirst ? " after the feedback model" : "");
        }
}

TEST (UpwardCompressor, SteadySineGetsTheStaticBoostForEveryBlend)
{
    // The level that the curve sees mixes the RMS level (3.01 dB under a sine's peak) with the
    // peak level; the boost must hold through every zero crossing.
    const double sineRms = -3.0103;
    struct Case
    {
        int model;
        double peakDb;
        double (*expected) (double levelDb);
    };
    const auto lift2to1 = [] (double l)
    { return std::min (12.0, 0.5 * (-18.0 - l)); };
    const auto parallel12 = [] (double l)
    { return 20.0 * std::log10 (1.0 + (ox::test::dbToGain (12.0) - 1.0) * ox::test::dbToGain (std::min (-18.0 - l, 0.0))); };
    const Case cases[] = { { lift, -30.0, lift2to1 }, { lift, -40.0, lift2to1 }, { lift, -24.0, lift2to1 }, { parallel, -30.0, parallel12 }, { parallel, -6.0, parallel12 } };

    for (const auto& c : cases)
        for (float blend : { 0.0f, 0.5f, 1.0f })
        {
            const double level = c.peakDb + blend * sineRms;
            EXPECT_NEAR (steadySineBoostDb (c.model, blend, c.peakDb), c.expected (level), 0.05)
                << "model " << c.model << " at " << c.peakDb << " dB, blend " << blend;
        }

    // The figures that the controls promise: Lift 2:1 under -18 dB gives a -30 dB tone 6 dB and a
    // -40 dB tone 11 dB; Parallel gives 12 dB under the threshold and about 4.85 dB at -6 dB.
    EXPECT_NEAR (steadySineBoostDb (lift, 0.0f, -30.0), 6.0, 0.05);
    EXPECT_NEAR (steadySineBoostDb (lift, 0.0f, -40.0), 11.0, 0.05);
    EXPECT_NEAR (steadySineBoostDb (parallel, 0.0f, -30.0), 12.0, 0.05);
    EXPECT_NEAR (steadySineBoostDb (parallel, 0.0f, -6.0), 4.85, 0.05);
}

TEST (UpwardCompressor, BoostFadesBelowTheFloor)
{
    // The fade spans 3 x the 12 dB maximum below the -55 dB floor: half of it at -73 dB, none
    // at -91 dB; the tone's level is held through its zero crossings.
    for (int model : { lift, parallel })
    {
        EXPECT_NEAR (steadySineBoostDb (model, 0.0f, -73.0), 6.0, 0.1) << model;
        EXPECT_NEAR (steadySineBoostDb (model, 0.0f, -95.0), 0.0, 0.01) << model;
        EXPECT_NEAR (steadySineBoostDb (model, 0.0f, -73.0, -90.0f), 12.0, 0.05) << model;
    }
}

TEST (UpwardCompressor, FloorFadeHoldsThroughTheCyclesOfLowTones)
{
    // A -60 dB tone, 5 dB under the -55 dB floor and far under the level where the 2:1 curve
    // reaches its 12 dB maximum: every sample of the cycle asks for the full 12 dB, so the boost
    // is 12 dB times the floor fade (3 x 12 dB wide) of the tone's level, peak and RMS blended in
    // dB (a 250 ms RMS window keeps the RMS level of a 30 Hz tone steady). Around its zero
    // crossings the tone's instantaneous level is far lower, but the fade must read the tone's
    // level, whatever the frequency down to 20 Hz and however short the release.
    const double peakDb = -60.0, floorDb = -55.0, sineRms = -3.0103;
    for (int model : { lift, parallel })
        for (double freqHz : { 30.0, 50.0, 100.0, 1000.0 })
            for (float releaseMs : { 5.0f, 100.0f })
                for (float blend : { 0.0f, 0.5f, 1.0f })
                {
                    const double level = peakDb + blend * sineRms;
                    const double expected = 12.0 * (1.0 + (level - floorDb) / 36.0);
                    EXPECT_NEAR (steadySineBoostDb (model, blend, peakDb, (float) floorDb, freqHz, releaseMs, 250.0f), expected, 0.05)
                        << "model " << model << " at " << freqHz << " Hz, release " << releaseMs << " ms, blend " << blend;
                }
}

TEST (UpwardCompressor, BoostDropsAtOnceAndRisesWithTheRelease)
{
    auto s = compressor (lift);
    s.thresholdDb = -18.0f;
    s.ratio = 2.0f;
    s.upMaxDb = 12.0f;
    StationRig rig (ox::StationType::up, s);

    const float quiet = 0.01f, loud = 0.5f; // -40 dB: 11 dB of boost; -6 dB: none
    const auto out = rig.run (ox::test::concat (ox::test::concat (constant ((int) fs, quiet), constant (4800, loud)), constant ((int) fs, quiet)));
    const size_t step = (size_t) fs, back = step + 4800;
    EXPECT_NEAR (-reductionDb (quiet, out[step - 1]), 11.0, 1e-3);
    EXPECT_NEAR (-reductionDb (loud, out[step]), 0.0, 1e-6); // the very first loud sample
    EXPECT_NEAR (-reductionDb (quiet, out[back + (size_t) (0.1 * fs)]), 11.0 * 8.0 / 9.0, 0.02); // the 100 ms (10-90 %) release
}

TEST (UpwardCompressor, InflateIsAnInstantaneousCurve)
{
    auto s = compressor (inflate);
    s.thresholdDb = -18.0f;
    s.upMaxDb = 12.0f;
    s.upFloorDb = -150.0f;
    struct Case
    {
        float sample;
        double expectedDb;
    };
    for (auto c : { Case { 1e-6f, 12.0 }, Case { (float) ox::test::dbToGain (-18.0), 7.93 }, Case { 1.0f, 2.50 } })
    {
        StationRig rig (ox::StationType::up, s);
        const auto out = rig.run (constant (256, c.sample));
        for (size_t n : { (size_t) 0, (size_t) 255 })
            EXPECT_NEAR (-reductionDb (c.sample, out[n]), c.expectedDb, 0.01) << c.sample;
        EXPECT_NEAR (rig.station.gainReductionDb, c.expectedDb, 0.01);
    }
}

TEST (Compressor, EmphasisRoutes)
{
    // A +12 dB bell on the tone: steering the detector adds 9 dB of reduction at 4:1 and adds no
    // colour; on the audio path the bell is restored around the gain; off or whole-rack, nothing.
    auto base = compressor (cleanVca);
    base.attackMs = 5.0f;
    base.releaseMs = 200.0f;
    base.emphasisOn = true;
    base.emphasisScope = 0;
    base.emphasis.bands[0].type = 1;
    base.emphasis.bands[0].freq = 1000.0f;
    base.emphasis.bands[0].gain = 12.0f;
    base.emphasis.bands[0].q = 0.5f;

    const int n = (int) fs;
    const auto in = ox::test::sine (n, 1000.0, fs, 0.1); // -20 dB peak
    const auto gainDb = [&] (const StationSettings& s)
    {
        const auto out = StationRig (ox::StationType::fast, s).run (in);
        return ox::test::rmsDb (out, (size_t) n / 2, (size_t) n) - ox::test::rmsDb (in, (size_t) n / 2, (size_t) n);
    };

    auto off = base;
    off.emphasisRoute = 0;
    auto wholeRack = base;
    wholeRack.emphasisScope = 1;
    auto detector = base;
    detector.emphasisRoute = 1;
    auto audio = base;
    audio.emphasisRoute = 2;

    const double plain = gainDb (off);
    EXPECT_NEAR (plain, -0.5625, 0.05);
    EXPECT_EQ (gainDb (wholeRack), plain);
    EXPECT_NEAR (gainDb (detector), -9.0, 0.3);
    EXPECT_NEAR (gainDb (audio), gainDb (detector), 0.05);

    // Detector only: the output is the input times one gain, sample for sample.
    const auto out = StationRig (ox::StationType::fast, detector).run (in);
    const double g = out[(size_t) n - 12] / in[(size_t) n - 12];
    for (size_t k = (size_t) n - 48; k < (size_t) n; ++k)
        EXPECT_NEAR (out[k], g * in[k], 5e-4) << k;

    // Audio path with every band at 0 dB equals no emphasis at all.
    auto flat = audio;
    flat.emphasis.bands[0].gain = 0.0f;
    flat.emphasis.bands[1] = { 3, 5000.0f, 0.0f, 0.7f, true };
    const auto flatOut = StationRig (ox::StationType::fast, flat).run (in);
    const auto offOut = StationRig (ox::StationType::fast, off).run (in);
    for (size_t k = 0; k < offOut.size(); ++k)
        ASSERT_NEAR (flatOut[k], offOut[k], 1e-6) << k;
}

// The AVX2 build of the block must give the very samples of the plain build, for every model,
// emphasis route and channel layout, also in blocks that end mid-vector.
TEST (Compressor, WideAndPlainBuildsGiveTheSameSamples)
{
    if (! ox::simd::cpuHasAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";

    struct FlagRestorer
    {
        bool was = ox::simd::avx2Allowed().load();
        ~FlagRestorer() { ox::simd::avx2Allowed() = was; }
    } restorer;

    // Quiet, loud and in-between passages, so every part of each curve and release is met.
    const auto passage = [] (unsigned seed, double amplitude)
    {
        const auto noise = ox::test::whiteNoise ((int) (0.15 * fs), seed, amplitude);
        return std::vector<float> (noise.begin(), noise.end());
    };
    const auto left = ox::test::concat (ox::test::concat (passage (1, 0.001), passage (2, 1.5)),
                                        ox::test::concat (ox::test::sine ((int) (0.1 * fs), 180.0, fs, 0.2), passage (3, 0.00001)));
    const auto right = ox::test::concat (ox::test::concat (passage (4, 0.3), passage (5, 0.002)),
                                         ox::test::concat (passage (6, 2.0), constant ((int) (0.1 * fs), 0.0f)));

    struct Case
    {
        int type, numModels;
    };
    for (auto [type, numModels] : { Case { ox::StationType::fast, 5 }, Case { ox::StationType::slow, 5 }, Case { ox::StationType::up, 3 } })
        for (int model = 0; model < numModels; ++model)
            for (int route : { -1, 1, 2 }) // -1: no emphasis of its own
                for (int blockSize : { 512, 37 })
                {
                    auto s = compressor (model);
                    s.blend = (float) ((model + route + 1) % 3) * 0.5f; // peak, blended and all RMS in turn
                    s.attackMs = 0.5f;
                    s.upFloorDb = -70.0f;
                    if (route >= 0)
                    {
                        s.emphasisOn = true;
                        s.emphasisScope = 0;
                        s.emphasisRoute = route;
                        s.emphasis.bands[0].type = 1;
                        s.emphasis.bands[0].freq = 2000.0f;
                        s.emphasis.bands[0].gain = 9.0f;
                    }

                    std::vector<float> out[2][2], mono[2];
                    float readOut[2] {};
                    for (int wide : { 0, 1 })
                    {
                        ox::simd::avx2Allowed() = wide == 1;
                        StationRig rig (type, s);
                        std::tie (out[wide][0], out[wide][1]) = rig.runStereo (left, right, blockSize);
                        readOut[wide] = rig.station.gainReductionDb;
                        mono[wide] = StationRig (type, s).runMono (right, blockSize);
                    }

                    const auto where = ::testing::Message() << "type " << type << " model " << model << " route " << route << " block " << blockSize;
                    EXPECT_EQ (out[0][0], out[1][0]) << where;
                    EXPECT_EQ (out[0][1], out[1][1]) << where;
                    EXPECT_EQ (mono[0], mono[1]) << where;
                    EXPECT_EQ (readOut[0], readOut[1]) << where;
                }
}

namespace
{
/** The clean VCA compressor worked out sample by sample in double precision with the library's
    logarithm and power: the peak and RMS detectors of both channels, the larger of the two
    levels, the knee law and the release and attack smoothing. Returns the gain reduction in dB
    it applies to each sample. */
std::vector<double> referenceReductionDb (const StationSettings& s, const std::vector<float>& left, const std::vector<float>& right)
{
    const auto tenToNinety = [] (double ms)
    { return std::exp (-std::log (9.0) / (ms * 0.001 * fs)); };
    const double release = tenToNinety (s.releaseMs), attack = tenToNinety (s.attackMs);
    const double keep = std::exp (-1.0 / (s.rmsWindowMs * 0.001 * fs));
    const double slope = 1.0 - 1.0 / s.ratio, knee = s.kneeDb;

    double meanSquare[2] {}, releaseState = 0.0, attackState = 0.0;
    std::vector<double> reduction (left.size());
    for (size_t n = 0; n < left.size(); ++n)
    {
        double level = -200.0;
        for (int c = 0; c < 2; ++c)
        {
            const double x = c == 0 ? left[n] : right[n];
            meanSquare[c] = (1.0 - keep) * x * x + keep * meanSquare[c];
            const double peakDb = 20.0 * std::log10 (std::max (std::abs (x), 1e-12));
            const double rmsDb = 10.0 * std::log10 (std::max (meanSquare[c], 1e-24));
            level = std::max (level, s.blend * rmsDb + (1.0 - s.blend) * peakDb);
        }

        const double d = level - s.thresholdDb;
        const double gr = 2.0 * d < -knee ? 0.0 : (2.0 * std::abs (d) <= knee ? slope * (d + 0.5 * knee) * (d + 0.5 * knee) / (2.0 * knee) : slope * d);
        releaseState = std::max (gr, (1.0 - release) * gr + release * releaseState);
        attackState = (1.0 - attack) * releaseState + attack * attackState;
        reduction[n] = attackState;
    }
    return reduction;
}
} // namespace

// The detector's logarithms and the gains run in single precision. Against the exact double
// computation on programme-like stereo (pink noise whose level steps around the threshold, the
// channels apart), every sample's reduction stays within a hundred-thousandth of a dB, for peak,
// blended and RMS detection, in whole and ragged blocks.
TEST (Compressor, SinglePrecisionDetectorMatchesTheExactComputation)
{
    const auto programme = [] (unsigned seed, std::initializer_list<double> levelsDb)
    {
        std::vector<float> x;
        for (double db : levelsDb)
            x = ox::test::concat (x, ox::test::pinkNoise (4800, seed++, db));
        return x;
    };
    const auto left = programme (10, { -40.0, -12.0, -25.0, -3.0, -60.0, -18.0, -30.0, -8.0 });
    const auto right = programme (30, { -20.0, -35.0, -6.0, -28.0, -15.0, -50.0, -10.0, -22.0 });

    for (float blend : { 0.0f, 0.4f, 1.0f })
        for (int blockSize : { 512, 37 })
        {
            auto s = compressor (cleanVca);
            s.blend = blend;
            s.attackMs = 0.5f;
            s.releaseMs = 80.0f;
            const auto expected = referenceReductionDb (s, left, right);
            StationRig rig (ox::StationType::fast, s);
            const auto [outLeft, outRight] = rig.runStereo (left, right, blockSize);

            double worst = 0.0, largest = 0.0;
            for (size_t n = 0; n < left.size(); ++n)
                for (const auto& [in, out] : { std::pair { left[n], outLeft[n] }, std::pair { right[n], outRight[n] } })
                    if (std::abs (in) > 1e-4f)
                    {
                        worst = std::max (worst, std::abs (reductionDb (in, out) - expected[n]));
                        largest = std::max (largest, expected[n]);
                    }
            EXPECT_LT (worst, 1e-5) << "blend " << blend << " block " << blockSize;
            EXPECT_GT (largest, 10.0) << "blend " << blend; // the programme reaches deep into the curve
        }
}
