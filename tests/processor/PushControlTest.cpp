/*
 * Checks the push shaping: pushCurve maps any push onto 0..1, clamping out-of-range values and
 * NaN, and applyPush moves only the settings each station type responds to, leaving a bypassed
 * station untouched.
 */
#include "processor/PushControl.h"

#include "engine/StationType.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (PushCurve, ShapesThePushValue)
{
    EXPECT_EQ (ox::pushCurve (0.0f), 0.0f);
    EXPECT_EQ (ox::pushCurve (1.0f), 1.0f);
    EXPECT_NEAR (ox::pushCurve (0.5f), 0.392f, 1e-3f);
    EXPECT_EQ (ox::pushCurve (-3.0f), 0.0f);
    EXPECT_EQ (ox::pushCurve (7.0f), 1.0f);
    // NaN lands on 0, the same as no push, so it cannot reach the settings.
    EXPECT_EQ (ox::pushCurve (std::nanf ("")), 0.0f);
}

TEST (ApplyPush, DrivesEachActiveStationWithinItsRange)
{
    ox::StationSettings base;
    base.thresholdDb = -55.0f;
    base.upMaxDb = 20.0f;
    base.driveDb = 30.0f;

    // p is the push given to applyPush; the last three fields are the expected threshold, upward
    // maximum and drive.
    struct Case { int type; float p; float thresh, upMax, drive; };
    const Case cases[] = {
        { ox::fast, 1.0f, -60.0f, 20.0f, 30.0f }, // floor of the threshold range, not -67
        { ox::slow, 0.25f, -58.0f, 20.0f, 30.0f },
        { ox::up, 1.0f, -55.0f, 24.0f, 30.0f },
        { ox::up, 0.5f, -55.0f, 23.0f, 30.0f },
        { ox::sat, 1.0f, -55.0f, 20.0f, 36.0f },
        { ox::sat, 0.5f, -55.0f, 20.0f, 34.5f },
        { ox::clip, 0.5f, -55.0f, 20.0f, 33.0f },
        { ox::lim, 1.0f, -55.0f, 20.0f, 30.0f },
        { ox::fast, 0.0f, -55.0f, 20.0f, 30.0f },
    };
    // Each type moves one field: fast and slow the threshold, up the upward maximum, sat and clip
    // the drive (sat 30 to 36 dB at full push); lim and zero push change nothing.
    for (const auto& c : cases)
    {
        const auto s = ox::applyPush (base, c.type, c.p);
        EXPECT_FLOAT_EQ (s.thresholdDb, c.thresh) << c.type << " " << c.p;
        EXPECT_FLOAT_EQ (s.upMaxDb, c.upMax) << c.type << " " << c.p;
        EXPECT_FLOAT_EQ (s.driveDb, c.drive) << c.type << " " << c.p;
    }

    auto bypassed = base;
    bypassed.bypass = true;
    EXPECT_TRUE (ox::applyPush (bypassed, ox::sat, 1.0f) == bypassed);
}
