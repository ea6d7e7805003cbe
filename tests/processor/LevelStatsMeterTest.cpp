#include "processor/LevelStatsMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST (LevelStatsMeter, RecordsHowFarAndHowLongTheSignalGoesOver)
{
    ox::LevelStatsMeter m;
    m.addSample (0.5f, 1.0);
    EXPECT_EQ (m.maxOvershootDb, 0.0);

    m.addSample (2.0f, 1.0);
    EXPECT_NEAR (m.maxOvershootDb, 6.0206, 1.0e-4);
    EXPECT_EQ (m.maxOverRun, 1.0);

    m.addSample (-1.5f, 1.0);
    m.addSample (1.1f, 1.0);
    EXPECT_EQ (m.overRun, 3);
    EXPECT_EQ (m.maxOverRun, 3.0);
    EXPECT_NEAR (m.maxOvershootDb, 6.0206, 1.0e-4) << "the largest excursion stays";

    // Back under the ceiling: the run ends and both maxima decay slowly.
    for (int i = 0; i < 1000; ++i)
        m.addSample (1.0f, 1.0);
    EXPECT_EQ (m.overRun, 0);
    EXPECT_NEAR (m.maxOverRun, 3.0 * std::pow (0.99999, 1000.0), 1.0e-9);
    EXPECT_NEAR (m.maxOvershootDb, 20.0 * std::log10 (2.0) * std::pow (0.99999, 1000.0), 1.0e-6);

    // A new, shorter run does not replace the longer one.
    m.addSample (1.2f, 1.0);
    EXPECT_EQ (m.overRun, 1);
    EXPECT_GT (m.maxOverRun, 2.9);

    m.clear();
    EXPECT_EQ (m.maxOvershootDb, 0.0);
    EXPECT_EQ (m.maxOverRun, 0.0);
    EXPECT_EQ (m.overRun, 0);
}

TEST (LevelStatsMeter, HonoursOtherCeilings)
{
    ox::LevelStatsMeter m;
    m.addSample (0.5f, std::pow (10.0, -12.0 / 20.0));
    EXPECT_NEAR (m.maxOvershootDb, 20.0 * std::log10 (0.5) + 12.0, 1.0e-5);
}

TEST (LevelStatsMeter, ABlockDoesWhatAddingSampleBySampleDoes)
{
    // Quiet blocks (decayed in one step), blocks with overs at the start, the end and across
    // block edges, against a ceiling of 1 and of -6 dB.
    for (double ceiling : { 1.0, 0.5 })
    {
        ox::LevelStatsMeter single, block;
        long n = 0;
        for (int length : { 512, 1, 64, 700, 1723, 4096, 33, 512, 2048 })
        {
            std::vector<float> x ((size_t) length);
            for (auto& v : x)
            {
                const long phase = n % 3000;
                v = (float) ((phase > 2990 || phase < 4 ? 1.6 : 0.3) * (n % 2 == 0 ? 1.0 : -1.0));
                if (n % 1000 == 500)
                    v = std::numeric_limits<float>::quiet_NaN(); // never an over
                ++n;
            }
            for (float v : x)
                single.addSample (v, ceiling);
            block.addBlock (x.data(), length, ceiling);

            EXPECT_EQ (block.overRun, single.overRun) << ceiling << " " << length;
            EXPECT_NEAR (block.maxOvershootDb, single.maxOvershootDb, 1.0e-12 * single.maxOvershootDb) << ceiling << " " << length;
            EXPECT_NEAR (block.maxOverRun, single.maxOverRun, 1.0e-12 * single.maxOverRun) << ceiling << " " << length;
        }
        EXPECT_GT (single.maxOverRun, 5.0) << ceiling;
        EXPECT_GT (single.maxOvershootDb, 4.0) << ceiling;
    }
}

TEST (LevelStatsMeter, TwoChannelsCountTheLargerAtEachSample)
{
    // Overs in either channel, apart or overlapping, against the larger magnitude of the two at
    // each sample added one by one; in blocks that split runs.
    ox::LevelStatsMeter single, both, leftOnly;
    long n = 0;
    for (int length : { 512, 7, 300, 1024, 64 })
    {
        std::vector<float> left ((size_t) length), right ((size_t) length);
        for (int k = 0; k < length; ++k, ++n)
        {
            const long phase = n % 700;
            left[(size_t) k] = phase < 5 ? 1.5f : 0.2f;
            right[(size_t) k] = phase >= 3 && phase < 12 ? -3.0f : -0.4f;
            single.addSample (std::max (std::abs (left[(size_t) k]), std::abs (right[(size_t) k])), 1.0);
        }
        both.addBlock (left.data(), right.data(), length, 1.0);
        leftOnly.addBlock (left.data(), nullptr, length, 1.0);

        EXPECT_EQ (both.overRun, single.overRun) << length;
        EXPECT_NEAR (both.maxOvershootDb, single.maxOvershootDb, 1.0e-12 * single.maxOvershootDb) << length;
        EXPECT_NEAR (both.maxOverRun, single.maxOverRun, 1.0e-12 * single.maxOverRun) << length;
    }
    // Less what fell since the last over, some 700 samples ago.
    EXPECT_NEAR (both.maxOvershootDb, 20.0 * std::log10 (3.0), 0.1); // the right channel's 3.0
    EXPECT_GT (both.maxOverRun, 11.9); // 0..11 together: twelve in a row
    EXPECT_NEAR (leftOnly.maxOvershootDb, 20.0 * std::log10 (1.5), 0.1);
    EXPECT_LT (leftOnly.maxOverRun, 5.01);
}
