#include "support/ScopedSimdChoice.h"
#include "support/Signals.h"
#include "support/StationRig.h"
#include "support/StationRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using ox::StationSettings;
using ox::test::StationRig;

constexpr int soft = 0, hard = 1, asymmetric = 2, foldback = 3, sine = 4;
constexpr const char* modelNames[] = { "Soft", "Hard", "Asymmetric", "Foldback", "Sine" };

StationSettings clipper (int model, float driveDb, float ceilingDb, float hardness, float asymmetry = 0.0f)
{
    StationSettings s;
    s.model = model;
    s.driveDb = driveDb;
    s.ceilingDb = ceilingDb;
    s.hardness = hardness;
    s.asymmetry = asymmetry;
    return s;
}

/** A full-scale tone with noise on it and a few peaks well past full scale. */
std::vector<float> loudProgramme (int n, double fs)
{
    auto x = ox::test::sine (n, 310.0, fs, 1.0);
    const auto noise = ox::test::whiteNoise (n, 17, 0.5);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (x[(size_t) i] + noise[(size_t) i]) * (i % 1000 == 0 ? 8.0f : 1.0f);
    return x;
}
} // namespace

TEST (ClipperStation, OutputStaysWithinTheCeilingForDrivesUpToThirtySixDb)
{
    // Every model but "Asymmetric" with some asymmetry runs without the DC blocker, so what
    // leaves is the clip stage itself.
    const double fs = 48000.0;
    const auto x = loudProgramme (9600, fs);
    for (int model : { soft, hard, asymmetric, foldback, sine })
        for (float driveDb : { -12.0f, 0.0f, 12.0f, 36.0f })
            for (float ceilingDb : { 0.0f, -6.0f, -24.0f })
                for (float hardness : { 0.0f, 0.5f, 1.0f })
                {
                    StationRig rig (ox::StationType::clip, clipper (model, driveDb, ceilingDb, hardness), fs);
                    const float peak = ox::test::peakOf (rig.run (x));
                    const float ceiling = (float) ox::test::dbToGain (ceilingDb);
                    EXPECT_LE (peak, ceiling * (1.0f + 1.0e-6f)) << modelNames[model] << " drive " << driveDb << " ceiling " << ceilingDb << " hardness " << hardness;
                    if (driveDb >= 12.0f && model != foldback && model != sine)
                        EXPECT_GT (peak, ceiling * 0.99f) << "driven this hard the output should reach the ceiling";
                }
}

TEST (ClipperStation, SmallSignalsPassWithTheDriveGain)
{
    // The clipper does not undo its drive. "Sine" adds the sine fold's slope pi / 2 in the share
    // 1 - 0.4 h that the hardness leaves it.
    const double fs = 48000.0;
    const int n = 48000;
    const float driveDb = 6.0f;
    for (int model : { soft, hard, asymmetric, foldback, sine })
        for (float hardness : { 0.0f, 0.5f, 1.0f })
        {
            StationRig rig (ox::StationType::clip, clipper (model, driveDb, -1.0f, hardness, model == asymmetric ? 0.0f : 0.7f), fs);
            const auto y = rig.run (ox::test::sine (n, 1000.0, fs, 1.0e-4));
            const double gainDb = ox::test::toneLevelDb (y, 0, (size_t) n, 1000.0, fs) + 80.0;
            const double h = hardness;
            const double expected = driveDb + (model == sine ? 20.0 * std::log10 (0.4 * h + (1.0 - 0.4 * h) * M_PI / 2.0) : 0.0);
            EXPECT_NEAR (gainDb, expected, 0.01) << modelNames[model] << " hardness " << hardness;
        }
}

TEST (ClipperStation, ModelsShapeTheKneeAsTheirNamesSay)
{
    // The clip stage is memoryless (no DC blocker runs here), so each case is one sample.
    const double fs = 48000.0;
    const double c6 = ox::test::dbToGain (-6.0);

    struct Case
    {
        const char* what;
        StationSettings settings;
        double input, expected;
    };
    const Case cases[] = {
        { "Soft is at most the cubic", clipper (soft, 0.0f, 0.0f, 1.0f), 0.75, 0.6875 },
        { "Soft at hardness 0 is the quintic", clipper (soft, 0.0f, 0.0f, 0.0f), 1.0, 0.826552 },
        { "Hard is at least the cubic", clipper (hard, 0.0f, 0.0f, 0.0f), 0.75, 0.6875 },
        { "Hard at hardness 1 is the hard clip", clipper (hard, 0.0f, 0.0f, 1.0f), 0.9, 0.9 },
        { "the cubic reaches the ceiling at 1.5 times it", clipper (soft, 0.0f, -6.0f, 0.5f), 1.5 * c6, c6 },
        { "and is the scaled cubic below it", clipper (soft, 0.0f, -6.0f, 0.5f), 0.75 * c6, 0.6875 * c6 },
        { "the drive comes before the curve", clipper (hard, 6.0f, 0.0f, 1.0f), 0.4, 0.4 * ox::test::dbToGain (6.0) },
        { "Asymmetric at 0 is the plain curve below zero", clipper (asymmetric, 0.0f, 0.0f, 0.5f), -0.75, -0.6875 },
        { "Foldback at hardness 1 folds back to 0 at twice the ceiling", clipper (foldback, 0.0f, 0.0f, 1.0f), 2.0, 0.25 },
        { "Foldback at hardness 0 is the plain curve", clipper (foldback, 0.0f, 0.0f, 0.0f), 1.0, 0.826552 },
        { "Sine beyond 3 times the ceiling gives 0.8 h - 1", clipper (sine, 0.0f, 0.0f, 0.5f), 3.0, -0.6 },
        { "Sine folds back between 1 and 3", clipper (sine, 0.0f, 0.0f, 0.0f), 2.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        StationRig rig (ox::StationType::clip, c.settings, fs);
        const auto y = rig.run ({ (float) c.input });
        EXPECT_NEAR (y[0], c.expected, 1.0e-6) << c.what;
    }
}

TEST (ClipperStation, AsymmetricClipsNegativePeaksLowerAndBlocksTheDc)
{
    // Negative peaks clip at ceiling / (1 + asymmetry), positive ones at the ceiling. The DC
    // that this leaves on a loud tone (positive, as the top is the larger flat) is taken out by
    // the blocker, which moves the whole clipped wave down.
    const double fs = 48000.0;
    const int n = 96000;
    const auto x = ox::test::sine (n, 2000.0, fs, 4.0);
    StationRig rig (ox::StationType::clip, clipper (asymmetric, 0.0f, 0.0f, 1.0f, 0.5f), fs);
    const auto y = rig.run (x);

    double mean = 0.0, top = -10.0, bottom = 10.0;
    for (size_t i = (size_t) n / 2; i < (size_t) n; ++i)
    {
        mean += y[i];
        top = std::max (top, (double) y[i]);
        bottom = std::min (bottom, (double) y[i]);
    }
    mean /= n / 2;
    EXPECT_NEAR (mean, 0.0, 1.0e-3);
    EXPECT_NEAR (top - bottom, 1.0 + 1.0 / 1.5, 0.03); // the blocker's droop adds a little
    EXPECT_LT (top, 0.95);
    EXPECT_LT (bottom, -1.0 / 1.5 - 0.05);

    // With no asymmetry the blocker stays off and the flats sit exactly at the ceiling.
    StationRig plain (ox::StationType::clip, clipper (asymmetric, 0.0f, 0.0f, 1.0f, 0.0f), fs);
    const auto z = plain.run (x);
    EXPECT_EQ (ox::test::peakOf (z), 1.0f);
    EXPECT_EQ (*std::min_element (z.begin(), z.end()), -1.0f);
}

TEST (ClipperStation, BlockSizesResetAndBadSamples)
{
    const double fs = 48000.0;
    const auto x = loudProgramme (12000, fs);
    for (int model : { soft, hard, asymmetric, foldback, sine })
    {
        auto s = clipper (model, 9.0f, -3.0f, 0.4f, 0.6f);
        s.emphasisOn = true;
        s.emphasisScope = 0;
        s.emphasisRoute = 1; // acts on the audio like "Audio path"
        s.emphasis.bands[0] = { 1, 3000.0f, 6.0f, 1.0f, true };

        StationRig rig (ox::StationType::clip, s, fs);
        const auto oneBlock = rig.run (x, 4096);
        rig.station.reset();
        EXPECT_EQ (rig.run (x, 4096), oneBlock) << modelNames[model] << ": reset then rerun";

        StationRig mixed (ox::StationType::clip, s, fs);
        auto left = x, right = x;
        ox::test::runStation (mixed.station, left, right, ox::test::mixedBlockSizes, [&] (int)
                              { return s; });
        EXPECT_EQ (left, oneBlock) << modelNames[model] << ": block sizes";

        auto bad = x, zeroed = x;
        bad[700] = std::numeric_limits<float>::quiet_NaN();
        bad[9000] = -std::numeric_limits<float>::infinity();
        zeroed[700] = zeroed[9000] = 0.0f;
        StationRig withBad (ox::StationType::clip, s, fs), withZeros (ox::StationType::clip, s, fs);
        EXPECT_EQ (withBad.run (bad), withZeros.run (zeroed)) << modelNames[model] << ": bad samples";
        EXPECT_EQ (withBad.station.gainReductionDb, 0.0f);
    }
}

TEST (ClipperStation, PlainAndAvx2BuildsGiveTheSameBits)
{
    if (! ox::simd::cpuHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2: there is only the plain build";
    // The block loops run four samples at a time where the processor allows; every model at the
    // single-knee hardnesses and between them, with and without the blocker and the emphasis,
    // must give the bits of the plain build. Signed zeros and tiny values ride along.
    const double fs = 48000.0;
    auto x = loudProgramme (3000, fs);
    x[10] = -0.0f;
    x[11] = 0.0f;
    x[12] = 1.0e-40f;
    x[13] = -1.0e-38f;

    for (int model : { soft, hard, asymmetric, foldback, sine })
        for (float hardness : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f })
            for (float asymmetry : { 0.0f, 0.6f })
                for (bool emphasis : { false, true })
                {
                    auto s = clipper (model, 9.0f, -3.0f, hardness, asymmetry);
                    s.emphasisOn = emphasis;
                    s.emphasisScope = 0;
                    s.emphasis.bands[0] = { 1, 3000.0f, 6.0f, 1.0f, true };

                    auto runWith = [&] (bool avx2)
                    {
                        ox::test::ScopedSimdChoice choice (avx2);
                        return StationRig (ox::StationType::clip, s, fs).run (x, 333);
                    };
                    EXPECT_EQ (ox::test::firstBitDifference (runWith (false), runWith (true)), -1)
                        << modelNames[model] << " hardness " << hardness << " asymmetry " << asymmetry << " emphasis " << emphasis;
                }
}
