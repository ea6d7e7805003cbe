/*
 * Exercises ox::LevelWindow, which follows a signal's mean square with a one-pole coefficient and
 * its peak with a per-sample decay of 0.99999, and reports their ratio as a crest in dB. prepare
 * sets the coefficient from a 0.3 s window, the rate and an optional oversampling factor; push
 * feeds samples, and reset brings the crest back to 0. The tests also check that a precomputed
 * block summary passed to apply matches pushing, and that the plain and AVX2 summaries agree bit
 * for bit.
 */
#include "engine/LevelWindow.h"
#include "engine/SimdDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (LevelWindow, CrestOfASineIsThreeDbAndOfNothingZero)
{
    for (double fs : { 44100.0, 192000.0 })
    {
        ox::LevelWindow w;
        w.prepare (0.3, fs);
        // At 44.1 kHz this is exp(-1/13230), about 0.9999244.
        EXPECT_DOUBLE_EQ (w.coefficient, std::exp (-1.0 / (0.3 * fs)));
        // With nothing pushed, the crest reads 0 dB.
        EXPECT_EQ (w.crestDb(), 0.0f);

        std::vector<float> x ((size_t) (3 * fs));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) std::sin (2.0 * M_PI * 997.0 * (double) i / fs);

        // Fed in uneven pieces: the window keeps its state between pushes.
        for (size_t i = 0; i < x.size(); i += 333)
            w.push (x.data() + i, (int) std::min<size_t> (333, x.size() - i));

        // A sine's peak is sqrt 2 times its RMS, and 20·log10(sqrt 2) = 3.0103 dB. Three seconds
        // is ten windows, so the mean square has settled.
        EXPECT_NEAR (w.crestDb(), 3.0103, 0.05) << fs;
    }
}

TEST (LevelWindow, ASquareWaveHasNoCrestAndSilenceDecaysThePeak)
{
    ox::LevelWindow w;
    w.prepare (0.3, 48000.0);
    std::vector<float> square (3 * 48000); // ten window lengths: the mean square has settled
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 24) % 2 ? 0.5f : -0.5f;
    w.push (square.data(), (int) square.size());
    EXPECT_NEAR (w.crestDb(), 0.0f, 0.01f);

    std::vector<float> silence (1000, 0.0f);
    w.push (silence.data(), (int) silence.size());
    // The peak loses a factor of 0.99999 per sample: 0.5 · 0.99999^1000 ≈ 0.4950.
    EXPECT_NEAR (w.peak, 0.5 * std::pow (0.99999, 1000.0), 1.0e-9);

    w.reset();
    EXPECT_EQ (w.crestDb(), 0.0f);
}

TEST (LevelWindow, ThePeakFallsInTheSameTimeAtEveryFactor)
{
    // Fed at 1x to 16x the host rate: after one second of silence a peak has fallen by
    // 0.99999 per host sample whatever the factor (about 0.62 at 48 kHz); the mean square keeps
    // its 300 ms at the rate given.
    const double fs = 48000.0;
    for (int factor : { 1, 2, 4, 8, 16 })
    {
        ox::LevelWindow w;
        w.prepare (0.3, fs * factor, factor);
        EXPECT_DOUBLE_EQ (w.coefficient, std::exp (-1.0 / (0.3 * fs * factor)));

        std::vector<float> x ((size_t) (fs * factor), 0.0f);
        x[0] = 1.0f;
        w.push (x.data(), (int) x.size());
        // fs·factor samples follow the impulse, so fs·factor − 1 decays of 0.99999^(1/factor) each
        // give 0.99999^(fs − 1/factor).
        EXPECT_NEAR (w.peak, std::pow (0.99999, fs - 1.0 / factor), 1.0e-9) << factor;
        // The impulse enters as (1 − c)·1 and then decays by c over fs·factor − 1 samples.
        EXPECT_NEAR (w.meanSquare, (1.0 - w.coefficient) * std::exp (-(fs * factor - 1.0) / (0.3 * fs * factor)), 1.0e-15) << factor;
    }
}

TEST (LevelWindow, ABlockSummaryDoesWhatPushingSampleBySampleDoes)
{
    const double rate = 192000.0;
    ox::LevelWindow pushed, summarised;
    pushed.prepare (0.3, rate);
    summarised.prepare (0.3, rate);

    // These hold coefficient^j and 0.99999^j for every block length up to 4096.
    std::vector<double> msPowers (4097), peakPowers (4097);
    msPowers[0] = peakPowers[0] = 1.0;
    for (size_t j = 1; j < msPowers.size(); ++j)
    {
        msPowers[j] = msPowers[j - 1] * pushed.coefficient;
        peakPowers[j] = peakPowers[j - 1] * 0.99999;
    }

    std::vector<float> x (4096);
    for (int block : { 4096, 1, 7, 333, 4096, 64 })
    {
        for (int i = 0; i < block; ++i)
            x[(size_t) i] = (float) (std::sin (0.01 * i) * (i % 50 == 0 ? 1.0 : 0.2));
        pushed.push (x.data(), block);
        // summarise reads the block without touching a window, and apply folds the result in.
        summarised.apply (ox::LevelWindow::summarise (x.data(), block, pushed.coefficient, msPowers.data(), peakPowers.data()));
        // The tolerance is relative, because the block form multiplies by table powers where push
        // multiplies step by step.
        EXPECT_NEAR (summarised.meanSquare, pushed.meanSquare, 1.0e-12 * pushed.meanSquare) << block;
        EXPECT_NEAR (summarised.peak, pushed.peak, 1.0e-12) << block;
    }
}

TEST (LevelWindow, PlainAndAvx2SummariesAreBitIdentical)
{
    if (! ox::simd::cpuHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2: there is only the plain build";
    const double coefficient = std::exp (-1.0 / (0.3 * 192000.0));
    std::vector<double> msPowers (4097), peakPowers (4097);
    msPowers[0] = peakPowers[0] = 1.0;
    for (size_t j = 1; j < msPowers.size(); ++j)
    {
        msPowers[j] = msPowers[j - 1] * coefficient;
        peakPowers[j] = peakPowers[j - 1] * 0.99999;
    }

    std::vector<float> x (4096);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (std::sin (0.013 * (double) i) * (i % 37 == 0 ? -1.5 : 0.3));

    // The AVX2 switch is shared state, so it is saved here and restored after the loop.
    const bool avx2WasAllowed = ox::simd::avx2Allowed().load();
    for (int block : { 1, 3, 4, 7, 333, 4096 })
    {
        ox::LevelWindow::BlockSummary summaries[2];
        for (bool avx2 : { false, true })
        {
            ox::simd::avx2Allowed().store (avx2);
            // Each block ends at the last sample, and the sizes include ones that are not
            // multiples of four.
            summaries[avx2 ? 1 : 0] = ox::LevelWindow::summarise (x.data() + 4096 - block, block, coefficient, msPowers.data(), peakPowers.data());
        }
        EXPECT_EQ (summaries[0].meanSquareInput, summaries[1].meanSquareInput) << block;
        EXPECT_EQ (summaries[0].peak, summaries[1].peak) << block;
        EXPECT_EQ (summaries[0].meanSquareDecay, summaries[1].meanSquareDecay) << block;
        EXPECT_EQ (summaries[0].peakDecay, summaries[1].peakDecay) << block;
        // This keeps the equality from passing trivially on an all-zero summary.
        EXPECT_GT (summaries[0].peak, 0.0) << block;
    }
    ox::simd::avx2Allowed().store (avx2WasAllowed);
}
