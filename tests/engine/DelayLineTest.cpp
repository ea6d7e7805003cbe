#include "engine/DelayLine.h"

#include <gtest/gtest.h>

TEST (DelayLine, ReturnsTheSamplePushedDelayCallsEarlier)
{
    for (int d : { 0, 1, 5, 15 })
    {
        ox::DelayLine line;
        line.resize (16);
        line.setDelay (d);
        for (int i = 0; i < 100; ++i)
        {
            const float out = line.pushPop ((float) (i + 1));
            EXPECT_EQ (out, i >= d ? (float) (i + 1 - d) : 0.0f) << "delay " << d << " call " << i;
        }
    }
}

TEST (DelayLine, DelayIsKeptInsideTheBuffer)
{
    ox::DelayLine line;
    line.resize (8);
    line.setDelay (100);
    EXPECT_EQ (line.delay, 7);
    line.setDelay (-4);
    EXPECT_EQ (line.delay, 0);
}
