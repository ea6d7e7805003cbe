#include "support/ScopedSimdChoice.h"
#include "support/Signals.h"
#include "support/StationRig.h"
#include "support/StationRunner.h"

#include "engine/ShaperCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using ox::StationSettings;
using ox::test::StationRig;

constexpr const char* modelNames[] = { "Silk", "Glass", "Iron", "Valve", "Pentode", "Fold", "Diode", "Kernel", "Hard" };

StationSettings saturation (int model, float driveDb, float asymmetry = 0.0f)
{
    StationSettings s;
    s.model = model;
    s.driveDb = driveDb;
    s.asymmetry = asymmetry;
    return s;
}

/** Gain in dB of the 10 Hz DC blocker y = x - x1 + coef y1 at f. */
double blockerGainDb (double f, double fs)
{
    const double coef = 1.0 - 2.0 * M_PI * 10.0 / fs;
    const double w = 2.0 * M_PI * f / fs;
    const double num = std::hypot (1.0 - std::cos (w), std::sin (w));
    const double den = std::hypot (1.0 - coef * std::cos (w), coef * std::sin (w));
    return 20.0 * std::log10 (num / den);
}

/** A programme with a swelling tone, noise, a burst and a pause. */
std::vector<float> programme (int n, double fs, unsigned seed)
{
    auto x = ox::test::sine (n, 220.0, fs, 0.6);
    const auto noise = ox::test::whiteNoise (n, seed, 0.3);
    for (int i = 0; i < n; ++i)
    {
        const double swell = 0.1 + std::abs (std::sin (M_PI * i / n * 3.0));
        x[(size_t) i] = (float) (swell * (x[(size_t) i] + noise[(size_t) i])) * (i > n / 3 && i < n / 2 ? 4.0f : 1.0f);
        if (i > 3 * n / 4 && i < 7 * n / 8)
            x[(size_t) i] = 0.0f;
    }
    return x;
}
} // namespace

TEST (VuravazoviStation, SilenceInGivesSilenceOutForEveryModel)
{
    for (int model = 0; model < 9; ++model)
    {
        StationRig rig (ox::StationType::sat, saturation (model, 36.0f, 0.8f));
        const auto y = rig.run (std::vector<float> (4800, 0.0f));
        EXPECT_EQ (ox::test::peakOf (y), 0.0f) << modelNames[model];
        EXPECT_EQ (rig.station.gainReductionDb, 0.0f);
    }
}

TEST (VuravazoviStation, SmallSignalGainOfEveryModelAfterTheInverseDrive)
{
    // At a low level every curve is linear and the output scaling undoes the drive, so what is
    // left is each curve's slope at 0: 1.56 for "Fold", 1 and 1.18 on the two half-waves of
    // "Pentode" (1.09 on the fundamental), 1 for the rest. "Iron"'s low shelf and its inverse
    // cancel, at 50 Hz where the shelf is at full boost as at 1 kHz. The anti-aliased models
    // average successive curve inputs, which costs cos (pi f / fs); the DC blocker costs its own
    // response.
    const double slopeDb[] = { 0.0, 0.0, 0.0, 0.0, 20.0 * std::log10 (1.09), 20.0 * std::log10 (1.56), 0.0, 0.0, 0.0 };

    for (double fs : { 44100.0, 192000.0 })
        for (double f : { 50.0, 1000.0 })
            for (int model = 0; model < 9; ++model)
            {
                StationRig rig (ox::StationType::sat, saturation (model, 12.0f), fs);
                const int n = (int) fs; // one second of whole cycles
                const auto y = rig.run (ox::test::sine (n, f, fs, 1.0e-4));
                const double gainDb = ox::test::toneLevelDb (y, (size_t) n / 2, (size_t) n, f, fs) + 80.0;
                const bool antiAliased = model == 1 || model == 2 || model == 6 || model == 8;
                const double expected = slopeDb[model] + blockerGainDb (f, fs) + (antiAliased ? 20.0 * std::log10 (std::cos (M_PI * f / fs)) : 0.0);
                EXPECT_NEAR (gainDb, expected, 0.01) << modelNames[model] << " at " << f << " Hz, " << fs << " Hz";
            }
}

TEST (VuravazoviStation, LoudSignalsSettleAtTheCurveLimitTimesTheInverseDrive)
{
    // "Hard" holds its curve within +-1 and "Glass" within +-2/3, so the output stays near that
    // limit divided by the drive gain; the DC blocker's droop on the flattened wave adds a little.
    const double fs = 96000.0;
    for (float driveDb : { 6.0f, 24.0f, 36.0f })
        for (auto [model, limit] : { std::pair { 8, 1.0 }, std::pair { 1, 2.0 / 3.0 } })
        {
            StationRig rig (ox::StationType::sat, saturation (model, driveDb), fs);
            const auto y = rig.run (ox::test::sine ((int) fs, 2000.0, fs, 1.0));
            const double expected = limit / ox::test::dbToGain (driveDb);
            const float peak = ox::test::peakOf (y, (size_t) fs / 2);
            EXPECT_LT (peak, expected * 1.02) << modelNames[model] << " drive " << driveDb;
            EXPECT_GT (peak, expected * 0.98) << modelNames[model] << " drive " << driveDb;
        }
}

TEST (VuravazoviStation, IronDrivesTheLowBandHarder)
{
    // The shelf adds 12 dB below 180 Hz before the curve and takes it out after, so a low tone
    // is distorted as if driven 12 dB harder while a high tone barely feels the shelf. The
    // curve's third harmonic grows with the square of the drive relative to the fundamental:
    // about 24 dB more for the low tone.
    const double fs = 48000.0;
    const int n = 48000;
    auto thirdHarmonicRatioDb = [&] (double f)
    {
        StationRig rig (ox::StationType::sat, saturation (2, 0.0f), fs);
        const auto y = rig.run (ox::test::sine (n, f, fs, 0.05));
        return ox::test::toneLevelDb (y, (size_t) n / 2, (size_t) n, 3.0 * f, fs) - ox::test::toneLevelDb (y, (size_t) n / 2, (size_t) n, f, fs);
    };
    const double low = thirdHarmonicRatioDb (40.0);
    const double high = thirdHarmonicRatioDb (4000.0);
    EXPECT_GT (low - high, 15.0) << "low " << low << " high " << high;
}

TEST (VuravazoviStation, AsymmetryBiasesValveAndPentodeOnly)
{
    // The envelope bias shifts the operating point of the two asymmetric curves, which raises
    // their second harmonic; every other model ignores the asymmetry.
    const double fs = 48000.0;
    const int n = 24000;
    for (int model = 0; model < 9; ++model)
    {
        auto secondHarmonicDb = [&] (float asymmetry)
        {
            StationRig rig (ox::StationType::sat, saturation (model, 12.0f, asymmetry), fs);
            const auto y = rig.run (ox::test::sine (n, 200.0, fs, 0.5));
            return ox::test::toneLevelDb (y, (size_t) n / 2, (size_t) n, 400.0, fs);
        };
        const double without = secondHarmonicDb (0.0f), with = secondHarmonicDb (1.0f);
        if (model == 3 || model == 4)
            EXPECT_GT (with - without, 6.0) << modelNames[model];
        else
            EXPECT_EQ (with, without) << modelNames[model];
    }
}

TEST (VuravazoviStation, BlockSizesResetAndBadSamplesLeaveNoTrace)
{
    const double fs = 48000.0;
    const int n = 12000;
    const auto x = programme (n, fs, 21);

    // The same signal with three bad samples, which must act as silence.
    auto bad = x, zeroed = x;
    for (int at : { 1000, 4001, 7777 })
        zeroed[(size_t) at] = 0.0f;
    bad[1000] = std::numeric_limits<float>::quiet_NaN();
    bad[4001] = std::numeric_limits<float>::infinity();
    bad[7777] = -std::numeric_limits<float>::infinity();

    for (int model = 0; model < 9; ++model)
    {
        auto s = saturation (model, 18.0f, 0.6f);
        s.mix = 0.8f;
        StationRig rig (ox::StationType::sat, s, fs);
        const auto oneBlock = rig.run (x, 4096);
        rig.station.reset();
        EXPECT_EQ (rig.run (x, 4096), oneBlock) << modelNames[model] << ": reset then rerun";

        StationRig mixed (ox::StationType::sat, s, fs);
        auto left = x, right = x;
        ox::test::runStation (mixed.station, left, right, ox::test::mixedBlockSizes, [&] (int)
                              { return s; });
        EXPECT_EQ (left, oneBlock) << modelNames[model] << ": block sizes";

        StationRig withBad (ox::StationType::sat, s, fs), withZeros (ox::StationType::sat, s, fs);
        const auto badOut = withBad.run (bad);
        EXPECT_EQ (badOut, withZeros.run (zeroed)) << modelNames[model] << ": bad samples";
    }
}

TEST (VuravazoviStation, StatesDrainToExactZeroAfterTheSignalStops)
{
    // Every recursive state is flushed below 1e-30, so once the slowest of them (the 120 ms
    // bias envelope, some 9 s from a 24 dB drive down to 1e-30) has drained, the output is exact
    // silence, and no subnormal number is produced on the way.
    const double fs = 44100.0;
    for (int model = 0; model < 9; ++model)
    {
        StationRig rig (ox::StationType::sat, saturation (model, 24.0f, 1.0f), fs);
        std::vector<float> x ((size_t) fs * 12, 0.0f);
        const auto burst = ox::test::sine (4410, 60.0, fs, 1.0);
        std::copy (burst.begin(), burst.end(), x.begin());
        const auto y = rig.run (x, 4096);
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_TRUE (ox::test::isCleanSample (y[i])) << modelNames[model] << " sample " << i;
        EXPECT_EQ (ox::test::peakOf (y, y.size() - 4410), 0.0f) << modelNames[model];

        const auto& st = rig.station;
        EXPECT_EQ (st.dcBlockers[0].y1, 0.0);
        EXPECT_EQ (st.biasEnvelopes[0].state, 0.0);
        EXPECT_EQ (st.kernelEnvelopes[0].state, 0.0);
        EXPECT_EQ (st.lowShelves[0].preState, 0.0);
        EXPECT_EQ (st.lowShelves[0].postState, 0.0);
    }
}

TEST (VuravazoviStation, DetectorOnlyEmphasisStillShapesTheAudio)
{
    // The saturation has no detector: "Detector only" tilts the audio into the curve and
    // restores it after, as "Audio path" does.
    auto s = saturation (0, 18.0f);
    s.emphasisOn = true;
    s.emphasisScope = 0;
    s.emphasis.bands[0] = { 1, 2000.0f, 12.0f, 1.0f, true };
    const auto x = programme (9600, 48000.0, 4);

    s.emphasisRoute = 1;
    const auto detectorOnly = StationRig (ox::StationType::sat, s).run (x);
    s.emphasisRoute = 2;
    const auto audioPath = StationRig (ox::StationType::sat, s).run (x);
    s.emphasisRoute = 0;
    const auto off = StationRig (ox::StationType::sat, s).run (x);

    EXPECT_EQ (detectorOnly, audioPath);
    EXPECT_NE (detectorOnly, off);
}

TEST (VuravazoviStation, PlainAndAvx2BuildsGiveTheSameBits)
{
    if (! ox::simd::cpuHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2: there is only the plain build";
    // The curves run four samples at a time where the processor allows; every model, with and
    // without the bias and the emphasis in front of the curve, must give the plain build's bits.
    const double fs = 48000.0;
    auto x = programme (6000, fs, 8);
    x[100] = -0.0f;
    x[101] = 1.0e-40f;
    for (int i = 3000; i < 3040; ++i)
        x[(size_t) i] = x[2999]; // a held value: the anti-aliasing's near-equal inputs

    for (int model = 0; model < 9; ++model)
        for (float asymmetry : { 0.0f, 0.7f })
            for (bool emphasis : { false, true })
            {
                auto s = saturation (model, 18.0f, asymmetry);
                s.emphasisOn = emphasis;
                s.emphasisScope = 0;
                s.emphasis.bands[0] = { 1, 2000.0f, 9.0f, 1.0f, true };

                auto runWith = [&] (bool avx2)
                {
                    ox::test::ScopedSimdChoice choice (avx2);
                    return StationRig (ox::StationType::sat, s, fs).run (x, 317);
                };
                EXPECT_EQ (ox::test::firstBitDifference (runWith (false), runWith (true)), -1)
                    << modelNames[model] << " asymmetry " << asymmetry << " emphasis " << emphasis;
            }
}

TEST (VuravazoviStation, StereoGivesEachChannelItsMonoBitsThroughTheDecay)
{
    // Side by side, the two DC blockers skip the flush of tiny states while no output needs it;
    // one channel alone always flushes. A burst that decays into silence (the blocker's tail
    // goes through 1e-30 on the way to zero) must give the same bits either way.
    const double fs = 192000.0;
    std::vector<float> left ((size_t) fs * 2, 0.0f), right ((size_t) fs * 2, 0.0f);
    const auto burst = ox::test::sine (9600, 70.0, fs, 0.9);
    const auto noise = ox::test::whiteNoise (9600, 3, 0.5);
    for (size_t i = 0; i < burst.size(); ++i)
    {
        left[i] = burst[i];
        right[i] = (float) noise[i];
    }

    for (int model = 0; model < 9; ++model)
    {
        const auto s = saturation (model, 12.0f, 0.5f);
        StationRig stereo (ox::StationType::sat, s, fs), leftAlone (ox::StationType::sat, s, fs), rightAlone (ox::StationType::sat, s, fs);
        const auto [outLeft, outRight] = stereo.runStereo (left, right, 1024);
        EXPECT_EQ (ox::test::firstBitDifference (outLeft, leftAlone.runMono (left, 1024)), -1) << modelNames[model];
        EXPECT_EQ (ox::test::firstBitDifference (outRight, rightAlone.runMono (right, 1024)), -1) << modelNames[model];
        // The bias and the kernel's envelopes keep the curve's output moving for seconds more.
        if (model != 3 && model != 4 && model != 7)
            EXPECT_EQ (stereo.station.dcBlockers[0].y1, 0.0) << modelNames[model] << ": the tail should have reached exact zero";
    }
}

// The tanh of Silk, Valve and Pentode runs in single precision. Against the exact double
// computation (the library's curve, the 10 Hz blocker, the inverse drive) on a loud, swelling
// programme, every output sample stays within a few units in the last place of a float at the
// curve's full scale (1 / drive after the inverse drive), at every drive from gentle to hard, in
// whole and ragged blocks.
TEST (VuravazoviStation, SinglePrecisionTanhMatchesTheExactComputation)
{
    constexpr double fs = 48000.0;
    const auto in = programme (24000, fs, 5);
    const double coef = 1.0 - 2.0 * M_PI * 10.0 / fs;

    for (int model : { 0, 3, 4 })
        for (float driveDb : { 0.0f, 12.0f, 30.0f })
            for (int blockSize : { 512, 37 })
            {
                const auto out = StationRig (ox::StationType::sat, saturation (model, driveDb)).run (in, blockSize);

                const double drive = std::pow (10.0, driveDb / 20.0);
                double x1 = 0.0, y1 = 0.0, worst = 0.0, loudest = 0.0;
                for (size_t n = 0; n < in.size(); ++n)
                {
                    const double curve = ox::ShaperCurve::apply (model, drive * in[n]);
                    y1 = (curve - x1) + coef * y1;
                    x1 = curve;
                    const double expected = y1 / drive;
                    worst = std::max (worst, std::abs (out[n] - expected));
                    loudest = std::max (loudest, std::abs (expected));
                }
                EXPECT_LT (worst * drive, 3e-7) << modelNames[model] << " at " << driveDb << " dB, block " << blockSize;
                EXPECT_GT (loudest, 0.1 / drive) << modelNames[model]; // the curve is driven well into its bend
            }
}
