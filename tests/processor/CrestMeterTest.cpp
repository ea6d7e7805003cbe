/*
 * Tests a crest meter that tracks a peak and a smoothed mean square and reports their ratio in dB,
 * with a 20 Hz DC blocker ahead of the mean square. A helper feeds three seconds of a 1 kHz sine
 * so the meter settles. The tests check the sine reading at several rates, the reading on silence
 * and on an offset, that a rate change keeps the levels, and that block pushes, plain or AVX2,
 * match sample-by-sample pushes.
 */
#include "processor/CrestMeter.h"
#include "support/ScopedSimdChoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Three seconds gives the 0.3 s mean-square smoothing ten time constants to settle.
double settledCrest (double fs, double amp, double offset)
{
    ox::CrestMeter m;
    m.setSampleRate (fs);
    for (int i = 0; i < (int) (3 * fs); ++i)
        m.push (offset + amp * std::sin (2.0 * M_PI * 1000.0 * i / fs));
    return m.crestDb();
}
} // namespace

TEST (CrestMeter, ReadsThreeDbForASineAndZeroForSilence)
{
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        EXPECT_NEAR (settledCrest (fs, 1.0, 0.0), 3.0103, 0.05) << fs;

    ox::CrestMeter silent;
    silent.setSampleRate (48000.0);
    for (int i = 0; i < 1000; ++i)
        silent.push (0.0);
    // Silence must read exactly 0 dB.
    EXPECT_DOUBLE_EQ (silent.crestDb(), 0.0);
}

TEST (CrestMeter, AnOffsetRaisesThePeakButNotTheMeanSquare)
{
    // Peak 1.5 over the sine's own RMS 0.7071: the 20 Hz blocker keeps the offset out.
    EXPECT_NEAR (settledCrest (48000.0, 1.0, 0.5), 20.0 * std::log10 (1.5 / std::sqrt (0.5)), 0.05);
}

TEST (CrestMeter, SettingTheRateKeepsTheLevels)
{
    ox::CrestMeter m;
    m.setSampleRate (48000.0);
    m.push (0.8);
    const double peak = m.peak, ms = m.meanSquare;
    m.setSampleRate (96000.0);
    EXPECT_EQ (m.peak, peak);
    EXPECT_EQ (m.meanSquare, ms);
    // At 96 kHz the blocker coefficient is 1 − 2π·20/96000 ≈ 0.998691.
    EXPECT_DOUBLE_EQ (m.dcCoeff, 1.0 - 2.0 * M_PI * 20.0 / 96000.0);
    EXPECT_DOUBLE_EQ (m.meanSquareCoeff, std::exp (-1.0 / (0.3 * 96000.0)));
}

TEST (CrestMeter, ABlockPushDoesWhatPushingSampleBySampleDoes)
{
    // A sine on an offset with bursts and a stretch of silence, in blocks that straddle the
    // meter's pieces and its groups of eight, at a low and a high rate.
    for (double fs : { 44100.0, 192000.0 })
    {
        ox::CrestMeter single, block;
        single.setSampleRate (fs);
        block.setSampleRate (fs);

        long n = 0;
        // Lengths such as 7, 8, 9 and 255, 256, 257 end just below, on and just above multiples of
        // eight and 256, so partly filled groups must carry state across calls.
        for (int length : { 1, 7, 8, 9, 255, 256, 257, 4096, 513, 3000, 64 })
        {
            std::vector<float> x ((size_t) length);
            for (auto& v : x)
            {
                // Samples 6001 to 9499 are silent. Outside that stretch, the first 40 samples of
                // every 997 are scaled by 1.8 as a burst.
                const bool silent = n > 6000 && n < 9500;
                v = silent ? 0.0f : (float) (0.2 + 0.5 * std::sin (0.021 * (double) n) * (n % 997 < 40 ? 1.8 : 1.0));
                ++n;
            }
            for (float v : x)
                single.push ((double) v);
            block.pushBlock (x.data(), length);

            // The tolerance is relative to the sample-by-sample value.
            EXPECT_NEAR (block.meanSquare, single.meanSquare, 1.0e-10 * single.meanSquare) << fs << " " << length;
            EXPECT_NEAR (block.peak, single.peak, 1.0e-12 * single.peak) << fs << " " << length;
            EXPECT_EQ (block.dcLastInput, single.dcLastInput) << fs << " " << length;
            EXPECT_NEAR (block.dcLastOutput, single.dcLastOutput, 1.0e-12) << fs << " " << length;
        }
        EXPECT_GT (single.meanSquare, 0.01);
        EXPECT_NEAR (block.crestDb(), single.crestDb(), 1.0e-9);
    }
}

TEST (CrestMeter, PlainAndAvx2BlockPushesAreBitIdentical)
{
    if (! ox::simd::cpuHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2: there is only the plain build";

    std::vector<float> x (2000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.1 + std::sin (0.013 * (double) i) * (i % 37 == 0 ? -1.5 : 0.3));

    ox::CrestMeter meters[2];
    for (int wide = 0; wide < 2; ++wide)
    {
        // The choice is held only for this iteration: meters[0] runs the plain path and meters[1]
        // runs AVX2.
        const ox::test::ScopedSimdChoice choice (wide == 1);
        meters[wide].setSampleRate (48000.0);
        int at = 0;
        for (int length : { 3, 300, 1000, 697 })
        {
            meters[wide].pushBlock (x.data() + at, length);
            at += length;
        }
    }
    // These checks use exact equality, unlike the tolerances in the block-versus-sample test.
    EXPECT_EQ (meters[0].meanSquare, meters[1].meanSquare);
    EXPECT_EQ (meters[0].peak, meters[1].peak);
    EXPECT_EQ (meters[0].dcLastOutput, meters[1].dcLastOutput);
    EXPECT_GT (meters[0].meanSquare, 0.0);
}
