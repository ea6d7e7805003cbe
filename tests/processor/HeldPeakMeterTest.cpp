#include "processor/HeldPeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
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
