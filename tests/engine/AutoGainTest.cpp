#include "engine/AutoGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

double db (double linear) { return 20.0 * std::log10 (linear); }

ox::AutoGain makeAutoGain (int mode)
{
    ox::AutoGain ag;
    ag.prepare (rate, 0);
    ag.setMode (mode);
    return ag;
}

// One block of constant magnitudes into both detectors of channel 0, then the block's update.
double runBlock (ox::AutoGain& ag, float in, float out, int n = blockSize)
{
    for (int i = 0; i < n; ++i)
    {
        ag.detectInput (0, (i & 1) ? in : -in);
        ag.detectOutput (0, (i & 1) ? -out : out);
    }
    return ag.update (n);
}
} // namespace

TEST (AutoGain, OffIsExactlyUnityWhateverTheDetectorsRead)
{
    auto ag = makeAutoGain (0);
    ag.gainDb = 7.0;
    ag.estimateDb = 5.0;
    for (int b = 0; b < 10; ++b)
    {
        EXPECT_EQ (runBlock (ag, 1.0f, 0.1f), 1.0);
        EXPECT_EQ (ag.gainDb, 0.0);
    }
}

TEST (AutoGain, PeakDetectorHoldsHalfASecondThenFallsTwentyDbPerSecond)
{
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        ox::AutoGain ag;
        ag.prepare (fs, 0);
        const int hold = (int) (0.5 * fs);

        ag.detectOutput (1, 1.0f);
        for (int i = 0; i < hold; ++i)
            ag.detectOutput (1, 0.0f);
        EXPECT_EQ (ag.outputPeak[1], 1.0) << fs;

        ag.detectOutput (1, 0.0f);
        EXPECT_LT (ag.outputPeak[1], 1.0) << fs;

        for (int i = 1; i < (int) fs; ++i)
            ag.detectOutput (1, 0.0f);
        EXPECT_NEAR (db (ag.outputPeak[1]), -20.0, 1.0e-6) << fs;
        EXPECT_EQ (ag.outputPeak[0], 0.0) << "the other channel stays untouched";
    }
}

TEST (AutoGain, InputDetectorSeesTheInputThroughItsDelay)
{
    ox::AutoGain ag;
    ag.prepare (rate, 100);
    ag.setInputDelay (37);

    ag.detectInput (0, 0.8f);
    for (int i = 0; i < 36; ++i)
        ag.detectInput (0, 0.0f);
    EXPECT_EQ (ag.inputPeak[0], 0.0);

    ag.detectInput (0, 0.0f);
    EXPECT_DOUBLE_EQ (ag.inputPeak[0], (double) 0.8f);

    ag.setInputDelay (100000);
    EXPECT_EQ (ag.inputDelay[0].delay, 108) << "clamped to the line of delayLength + 9 samples";
}

TEST (AutoGain, LivePeakMatchFallsFastAndRisesAtMostTwelveDbPerSecond)
{
    const double dt = blockSize / rate;

    // Output louder than input: the gain falls with the 60 ms smoothing and no limit.
    {
        auto ag = makeAutoGain (2);
        runBlock (ag, 0.5f, 1.0f);
        const double target = db (0.5);
        EXPECT_NEAR (ag.gainDb, (1.0 - std::exp (-dt / 0.06)) * target, 1.0e-9);
    }

    // Output half the input: heads for +6.02 dB, each block capped at 12 dB/s.
    auto ag = makeAutoGain (2);
    double previous = 0.0;
    for (int b = 0; b < 200; ++b)
    {
        const double g = runBlock (ag, 1.0f, 0.5f);
        EXPECT_NEAR (db (g), ag.gainDb, 1.0e-9);
        EXPECT_LE (ag.gainDb - previous, blockSize * 12.0 / rate + 1.0e-12) << "block " << b;
        EXPECT_GE (ag.gainDb, previous);
        previous = ag.gainDb;
    }
    EXPECT_NEAR (ag.gainDb, 6.0206, 0.05);

    // The first blocks are limited by the rise cap, not by the 0.2 s smoothing.
    auto fresh = makeAutoGain (2);
    runBlock (fresh, 1.0f, 0.5f);
    EXPECT_NEAR (fresh.gainDb, blockSize * 12.0 / rate, 1.0e-12);
}

// Each block's smoothing follows that block's length, the direction of the move and the rate,
// however they change from block to block.
TEST (AutoGain, LivePeakMatchSmoothingFollowsBlockLengthDirectionAndRate)
{
    struct Step
    {
        double fs; // a new rate prepares the gain again (it keeps its gain)
        float in, out;
        int n;
        bool rising;
    };
    const Step steps[] = {
        // Falling towards -6 dB with 60 ms.
        { rate, 0.5f, 1.0f, 512, false },
        { rate, 0.5f, 1.0f, 512, false },
        { rate, 0.5f, 1.0f, 64, false },
        { rate, 0.5f, 1.0f, 64, false },
        { rate, 0.5f, 1.0f, 100, false },
        { rate, 0.5f, 1.0f, 4096, false },
        { rate, 0.5f, 1.0f, 4096, false },
        // Rising towards -5 dB with 0.2 s.
        { rate, 0.56f, 1.0f, 4096, true },
        { rate, 0.56f, 1.0f, 512, true },
        { rate, 0.56f, 1.0f, 64, true },
        { rate, 0.56f, 1.0f, 333, true },
        // The same lengths at another rate.
        { 96000.0, 0.56f, 1.0f, 333, true },
        { 96000.0, 0.56f, 1.0f, 512, true },
    };

    auto ag = makeAutoGain (2);
    double fs = rate;
    for (size_t k = 0; k < std::size (steps); ++k)
    {
        const auto& step = steps[k];
        if (step.fs != fs)
        {
            fs = step.fs;
            ag.prepare (fs, 0);
        }

        const double before = ag.gainDb;
        const double target = db ((double) step.in) - db ((double) step.out);
        const double tau = before > target ? 0.06 : 0.2;
        const double a = std::exp (-(step.n / fs) / tau);
        const double smoothed = (1.0 - a) * target + a * before;
        const double capped = before + step.n * 12.0 / fs;
        ASSERT_GT (std::abs (target - before), 0.05) << "step " << k << " must move";
        ASSERT_EQ (before < target, step.rising) << "step " << k;
        ASSERT_LT (smoothed, capped) << "step " << k << ": the smoothing, not the rise limit, sets the step";

        runBlock (ag, step.in, step.out, step.n);
        EXPECT_NEAR (ag.gainDb, smoothed, 1.0e-12) << "step " << k;
    }
}

TEST (AutoGain, LivePeakMatchHoldsItsGainBelowTheInputGate)
{
    auto ag = makeAutoGain (2);
    ag.gainDb = 3.0;
    const double g = runBlock (ag, 0.0009f, 0.5f);
    EXPECT_EQ (ag.gainDb, 3.0);
    EXPECT_DOUBLE_EQ (g, std::pow (10.0, 3.0 / 20.0));

    // The clamp keeps a silent output from asking for more than 24 dB.
    auto loud = makeAutoGain (2);
    for (int b = 0; b < 2000; ++b)
        runBlock (loud, 1.0f, 1.0e-6f);
    EXPECT_NEAR (loud.gainDb, 24.0, 0.05);
}

TEST (AutoGain, AutoStaticGlidesToTheEstimateAndCorrectsOnceAfterOneAndAHalfSeconds)
{
    auto ag = makeAutoGain (1);
    ag.setDesignEstimate (-3.0);

    // First usable block starts tracking; counting starts with the next one, and the
    // correction comes in the first block that ends with more than 1.5 s counted.
    const int correctingBlock = (int) (1.5 * rate) / blockSize + 1;
    for (int b = 0; b <= correctingBlock; ++b)
    {
        EXPECT_FALSE (ag.corrected) << "block " << b;
        runBlock (ag, 1.0f, 0.5f);
    }
    EXPECT_TRUE (ag.corrected);
    EXPECT_FALSE (ag.tracking);
    // input 0 dB, output -6.02 dB at an applied -3 dB estimate: 9.02 dB missing.
    EXPECT_NEAR (ag.correctionDb, 6.0206 + 3.0, 1.0e-3);

    // Once corrected, the target is fixed and reached with the 0.5 s glide.
    for (int b = 0; b < 2000; ++b)
        runBlock (ag, 1.0f, 0.5f);
    EXPECT_NEAR (ag.gainDb, 6.0206, 0.05);
    EXPECT_NEAR (ag.correctionDb, 6.0206 + 3.0, 1.0e-3);
}

TEST (AutoGain, AutoStaticCorrectionNeedsMoreThanFourTenthsOfADb)
{
    struct Case
    {
        float out;
        bool expectCorrection;
    };
    // Estimate 0 dB: the residual is the input/output peak ratio.
    for (auto c : { Case { 0.96f, false }, Case { 0.95f, true }, Case { 1.045f, false }, Case { 1.05f, true } })
    {
        auto ag = makeAutoGain (1);
        for (int b = 0; b < 200; ++b)
            runBlock (ag, 1.0f, c.out);
        EXPECT_TRUE (ag.corrected) << c.out;
        if (c.expectCorrection)
            EXPECT_NEAR (ag.correctionDb, -db (c.out), 1.0e-4) << c.out;
        else
            EXPECT_EQ (ag.correctionDb, 0.0) << c.out;
    }
}

TEST (AutoGain, UnsettledStationsAndNewEstimatesRestartTheCollection)
{
    const int blocksToCorrect = (int) (1.5 * rate) / blockSize + 2;

    // A station still measuring clears what was collected.
    {
        auto ag = makeAutoGain (1);
        for (int b = 0; b < blocksToCorrect - 5; ++b)
            runBlock (ag, 1.0f, 0.5f);
        ag.stagesSettled = false;
        runBlock (ag, 1.0f, 0.5f);
        EXPECT_EQ (ag.trackedSamples, 0);
        ag.stagesSettled = true;
        for (int b = 0; b < blocksToCorrect - 1; ++b)
            runBlock (ag, 1.0f, 0.5f);
        EXPECT_FALSE (ag.corrected);
        runBlock (ag, 1.0f, 0.5f);
        EXPECT_TRUE (ag.corrected);
    }

    // A new estimate before the correction is taken at once and restarts the count.
    {
        auto ag = makeAutoGain (1);
        for (int b = 0; b < blocksToCorrect - 5; ++b)
            runBlock (ag, 1.0f, 0.5f);
        ag.setDesignEstimate (2.0);
        EXPECT_EQ (ag.estimateDb, 2.0);
        EXPECT_EQ (ag.trackedSamples, 0);
        for (int b = 0; b < blocksToCorrect; ++b)
            runBlock (ag, 1.0f, 0.5f);
        EXPECT_TRUE (ag.corrected);
        EXPECT_NEAR (ag.correctionDb, 6.0206 - 2.0, 1.0e-3);

        // Once corrected a new estimate waits for the next restart.
        ag.setDesignEstimate (-4.0);
        EXPECT_EQ (ag.estimateDb, 2.0);
        ag.restartLearning();
        EXPECT_EQ (ag.estimateDb, -4.0);
        EXPECT_EQ (ag.correctionDb, 0.0);
        EXPECT_FALSE (ag.corrected);
    }
}

TEST (AutoGain, QuietBlocksPauseLearningWithoutLosingTheCount)
{
    auto ag = makeAutoGain (1);
    for (int b = 0; b < 50; ++b)
        runBlock (ag, 0.002f, 0.001f);
    ASSERT_TRUE (ag.tracking);

    // The held peak carries the first half second of silence; then it falls below the gate.
    for (int b = 0; b < 100; ++b)
        runBlock (ag, 0.0f, 0.0f);
    EXPECT_FALSE (ag.tracking);
    EXPECT_FALSE (ag.corrected);
    const auto counted = ag.trackedSamples;
    EXPECT_GT (counted, 49 * blockSize);

    runBlock (ag, 0.0f, 0.0f);
    EXPECT_EQ (ag.trackedSamples, counted);

    // Signal again: tracking resumes, and the count goes on from where it stopped.
    runBlock (ag, 0.002f, 0.001f);
    EXPECT_TRUE (ag.tracking);
    EXPECT_EQ (ag.trackedSamples, counted);
    runBlock (ag, 0.002f, 0.001f);
    EXPECT_EQ (ag.trackedSamples, counted + blockSize);
}

TEST (AutoGain, ResetClearsDetectorsButKeepsWhatWasLearned)
{
    auto ag = makeAutoGain (1);
    ag.setDesignEstimate (-2.0);
    for (int b = 0; b < 300; ++b)
        runBlock (ag, 1.0f, 0.5f);
    ASSERT_TRUE (ag.corrected);
    const double correction = ag.correctionDb, gain = ag.gainDb;

    ag.reset();
    EXPECT_EQ (ag.inputPeak[0], 0.0);
    EXPECT_EQ (ag.outputPeak[0], 0.0);
    EXPECT_FALSE (ag.tracking);
    EXPECT_TRUE (ag.corrected);
    EXPECT_EQ (ag.correctionDb, correction);
    EXPECT_EQ (ag.estimateDb, -2.0);
    EXPECT_EQ (ag.gainDb, gain);

    // A mode change restarts learning; the gain glides on from where it was.
    ag.setMode (2);
    EXPECT_FALSE (ag.corrected);
    EXPECT_EQ (ag.correctionDb, 0.0);
    EXPECT_EQ (ag.gainDb, gain);
}

TEST (AutoGain, BlockDetectionIsSampleBySampleDetection)
{
    // Bursts and silences long enough to hold, release and catch new peaks, with the input
    // delay and learning on, in blocks that straddle the stack pieces; at 8 kHz the hold (4000
    // samples) runs out inside the longest blocks, and some blocks are all equal samples.
    std::vector<float> x (40000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (std::sin (0.031 * (double) i) * ((i / 7000) % 2 ? 0.05 : 0.9) * (i % 11 == 0 ? -1.0 : 1.0));
    std::fill (x.begin() + 20000, x.begin() + 21000, 0.95f);
    // NaNs never raise a peak, alone or in a run.
    x[3001] = std::numeric_limits<float>::quiet_NaN();
    std::fill (x.begin() + 30000, x.begin() + 30020, std::numeric_limits<float>::quiet_NaN());

    for (double sampleRate : { rate, 8000.0 })
    {
        ox::AutoGain single, block;
        for (auto* ag : { &single, &block })
        {
            ag->prepare (sampleRate, 700);
            ag->setInputDelay (613);
            ag->setMode (1);
            ag->tracking = true;
        }

        size_t at = 0;
        for (int n : { 1, 255, 256, 257, 1000, 4096, 7, 12000, 511, 10000, 600, 400 })
        {
            for (int c = 0; c < 2; ++c)
            {
                for (int k = 0; k < n; ++k)
                {
                    single.detectInput (c, x[at + (size_t) k]);
                    single.detectOutput (c, 0.5f * x[at + (size_t) k + 3]);
                }

                std::vector<float> out (x.begin() + (long) at + 3, x.begin() + (long) at + 3 + n);
                for (auto& v : out)
                    v *= 0.5f;
                block.detectInputBlock (c, x.data() + at, n);
                block.detectOutputBlock (c, out.data(), n);

                EXPECT_EQ (block.inputPeak[c], single.inputPeak[c]) << sampleRate << " " << n;
                EXPECT_EQ (block.outputPeak[c], single.outputPeak[c]) << sampleRate << " " << n;
                EXPECT_EQ (block.inputHold[c], single.inputHold[c]) << sampleRate << " " << n;
                EXPECT_EQ (block.outputHold[c], single.outputHold[c]) << sampleRate << " " << n;
            }
            EXPECT_EQ (block.inputMax, single.inputMax) << sampleRate << " " << n;
            EXPECT_EQ (block.outputMax, single.outputMax) << sampleRate << " " << n;
            at += (size_t) n;
        }
        EXPECT_GT (single.inputMax, 0.8);
        EXPECT_GT (single.inputPeak[0], 0.0);
    }

    ox::AutoGain block;
    block.prepare (rate, 700);
    block.detectInputBlock (1, x.data(), 100);
    // A channel that does not exist is ignored.
    const auto before = block.inputPeak[1];
    block.detectInputBlock (2, x.data(), 100);
    block.detectOutputBlock (-1, x.data(), 100);
    EXPECT_EQ (block.inputPeak[1], before);
}
