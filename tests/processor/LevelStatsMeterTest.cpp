#include "processor/LevelStatsMeter.h"

#include <gtest/gtest.h>

#include <cmath>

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
