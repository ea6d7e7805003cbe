#include "processor/HeldPeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
double db (double linear) { return 20.0 * std::log10 (linear); }
} // namespace

TEST (HeldPeakMeter, HoldsHalfASecondThenFallsTwentyDbASecond)
{
    for (double fs : { 44100.0, 48000.0, 192000.0 })
    {
        ox::HeldPeakMeter m;
        m.setSampleRate (fs);
        const int block = 512;
        std::vector<float> left ((size_t) block, 0.0f), right ((size_t) block, 0.0f);
        right[10] = -0.5f; // -6.02 dBFS in the second channel only
        left[11] = 0.25f;
        m.pushBlock (left.data(), right.data(), block);
        EXPECT_EQ (m.peak, 0.5) << fs;

        // Silence: the peak holds for half a second after the sample, then falls 20 dB/s.
        std::fill (right.begin(), right.end(), 0.0f);
        std::fill (left.begin(), left.end(), 0.0f);
        int done = block - 10;
        while (done + block <= (int) (0.5 * fs))
        {
            m.pushBlock (left.data(), right.data(), block);
            done += block;
        }
        EXPECT_EQ (m.peak, 0.5) << fs << " still held";

        while (done < (int) (1.5 * fs))
        {
            m.pushBlock (left.data(), right.data(), block);
            done += block;
        }
        const double fallen = (done - 1 - (int) (0.5 * fs)) / fs; // seconds past the hold
        EXPECT_NEAR (db (m.peak), db (0.5) - 20.0 * fallen, 0.05) << fs;
    }
}

TEST (HeldPeakMeter, ABlockDoesWhatPushingSampleBySampleDoes)
{
    // Rises, holds that end inside a block, falls, one channel and two, any block length.
    ox::HeldPeakMeter single, block, mono;
    for (auto* m : { &single, &block, &mono })
        m->setSampleRate (8000.0); // a hold of 4000 samples
    ox::HeldPeakMeter monoSingle = mono;

    long n = 0;
    for (int length : { 512, 1, 17, 4096, 3000, 64, 8192, 700, 512, 512 })
    {
        std::vector<float> left ((size_t) length), right ((size_t) length);
        for (int k = 0; k < length; ++k, ++n)
        {
            const double envelope = n % 9000 < 200 ? 0.9 : (n % 5000 < 50 ? 0.3 : 0.01);
            left[(size_t) k] = (float) (envelope * std::sin (0.05 * (double) n));
            right[(size_t) k] = (float) (0.7 * envelope * std::cos (0.031 * (double) n));
            single.push (std::max (std::abs (left[(size_t) k]), std::abs (right[(size_t) k])));
            monoSingle.push (std::abs (left[(size_t) k]));
        }
        block.pushBlock (left.data(), right.data(), length);
        mono.pushBlock (left.data(), nullptr, length);

        EXPECT_NEAR (block.peak, single.peak, 1.0e-9 * single.peak) << length;
        EXPECT_EQ (block.hold, single.hold) << length;
        EXPECT_NEAR (mono.peak, monoSingle.peak, 1.0e-9 * monoSingle.peak) << length;
        EXPECT_EQ (mono.hold, monoSingle.hold) << length;
    }
}

namespace
{
// Silence sample by sample from sample `done` on: the index of the first sample at which the
// peak falls below `held`, or `limit` when it has not by then.
long firstFall (ox::HeldPeakMeter& m, long done, long limit, double held)
{
    const float silence = 0.0f;
    for (; done < limit; ++done)
    {
        m.pushBlock (&silence, nullptr, 1);
        if (m.peak < held)
            return done;
    }
    return limit;
}
} // namespace

TEST (HeldPeakMeter, ALouderPeakDuringAHoldHoldsHalfASecondFromItsOwnSample)
{
    // A first peak starts a hold; a louder one arrives in a later block, somewhere inside it,
    // while that hold still runs. The louder peak holds for half a second after its own sample,
    // whatever the block's length and wherever in the block it lies.
    struct Case
    {
        double fs;
        int block;
        int position; // of the louder peak in its block
    };
    for (const auto& c : { Case { 44100.0, 512, 100 }, Case { 48000.0, 512, 7 }, Case { 192000.0, 512, 300 }, Case { 48000.0, 4096, 1000 }, Case { 44100.0, 64, 40 } })
    {
        ox::HeldPeakMeter m;
        m.setSampleRate (c.fs);
        std::vector<float> left ((size_t) c.block, 0.0f), right ((size_t) c.block, 0.0f);
        left[3] = 0.25f;
        m.pushBlock (left.data(), right.data(), c.block);
        left[3] = 0.0f;
        m.pushBlock (left.data(), right.data(), c.block); // the first peak's hold runs on

        right[(size_t) c.position] = -0.5f;
        m.pushBlock (left.data(), right.data(), c.block);
        ASSERT_EQ (m.peak, 0.5);

        const long peakAt = 2L * c.block + c.position;
        const long holdEnd = peakAt + (long) (0.5 * c.fs); // the last sample that still holds
        const long fall = firstFall (m, 3L * c.block, holdEnd + 3L * c.block + 10, 0.5);
        EXPECT_EQ (fall, holdEnd + 1) << c.fs << " Hz, blocks of " << c.block << ": the peak fell "
                                      << (double) (fall - 1 - peakAt) / c.fs << " s after its sample";
    }
}

TEST (HeldPeakMeter, FallsTwentyDbASecondAfterARateChange)
{
    // The same block length before and after a change of rate: the fall, worked out per block,
    // must follow the new rate.
    const int block = 512;
    const std::vector<float> silence ((size_t) block, 0.0f);
    for (const auto& [from, to] : { std::pair { 44100.0, 192000.0 }, std::pair { 192000.0, 44100.0 }, std::pair { 48000.0, 96000.0 } })
    {
        ox::HeldPeakMeter m;
        m.setSampleRate (from);
        std::vector<float> x ((size_t) block, 0.0f);
        x[0] = 1.0f;
        m.pushBlock (x.data(), nullptr, block);
        for (long done = block; done < (long) (1.5 * from); done += block)
            m.pushBlock (silence.data(), nullptr, block); // a second of fall at the first rate
        ASSERT_NEAR (db (m.peak), -20.0, 0.5) << from << " Hz";

        m.setSampleRate (to);
        x[0] = 0.5f;
        m.pushBlock (x.data(), nullptr, block);
        long done = block; // samples since the new peak's block began (the peak is sample 0)
        const auto levelAt = [&] (double seconds)
        {
            while (done + block <= (long) (seconds * to))
            {
                m.pushBlock (silence.data(), nullptr, block);
                done += block;
            }
            return std::pair { db (m.peak), (double) (done - 1) / to };
        };
        const auto [early, earlyTime] = levelAt (0.8);
        const auto [late, lateTime] = levelAt (1.6);
        EXPECT_NEAR ((early - late) / (lateTime - earlyTime), 20.0, 0.1) << from << " Hz to " << to << " Hz: dB/s";
        EXPECT_NEAR (late, db (0.5) - 20.0 * (lateTime - 0.5), 0.05) << from << " Hz to " << to << " Hz";
    }
}

TEST (HeldPeakMeter, AHoldRunningThroughARateChangeStillLastsHalfASecond)
{
    // A peak, a tenth of a second at the first rate, then a change of rate: the peak holds the
    // rest of its half second, 0.4 s at the new rate, and then falls.
    for (const auto& [from, to] : { std::pair { 192000.0, 44100.0 }, std::pair { 44100.0, 192000.0 }, std::pair { 48000.0, 96000.0 } })
    {
        ox::HeldPeakMeter m;
        m.setSampleRate (from);
        const int block = 64;
        std::vector<float> x ((size_t) block, 0.0f);
        x[0] = 0.5f;
        m.pushBlock (x.data(), nullptr, block);
        x[0] = 0.0f;
        const long before = (long) std::round (0.1 * from); // samples since the peak, the peak's own included
        for (long done = block; done < before; done += block)
            m.pushBlock (x.data(), nullptr, std::min ((long) block, before - done));

        m.setSampleRate (to);
        // Within a sample of either rate: where the old rate's samples end and the new one's
        // begin is that uncertain.
        const long fall = firstFall (m, 0, (long) (2.5 * to), 0.5);
        EXPECT_NEAR ((double) fall, 0.4 * to, 1.0 + to / from) << from << " Hz to " << to << " Hz: the peak held "
                                                               << 0.1 + (double) fall / to << " s (" << fall << " samples at the new rate)";
    }
}
