#include "engine/DelayLine.h"

#include <gtest/gtest.h>

#include <vector>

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

// The block form must give exactly the sample-by-sample result, across blocks shorter and longer
// than the ring, and in place; 11 and 12 put a block and the history it reads (delay 5) just
// inside and just beyond the ring.
TEST (DelayLine, BlockProcessEqualsPushPopSampleBySample)
{
    for (int d : { 0, 1, 5, 15 })
        for (int block : { 1, 3, 11, 12, 16, 17, 40, 300 })
            for (bool inPlace : { false, true })
            {
                ox::DelayLine single, blockwise;
                single.resize (16);
                blockwise.resize (16);
                single.setDelay (d);
                blockwise.setDelay (d);

                std::vector<float> in (700), expected (700), out (700);
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = (float) (i + 1);
                for (size_t i = 0; i < in.size(); ++i)
                    expected[i] = single.pushPop (in[i]);

                if (inPlace)
                    out = in;
                for (int start = 0; start < (int) in.size(); start += block)
                {
                    const int n = std::min (block, (int) in.size() - start);
                    blockwise.process (inPlace ? out.data() + start : in.data() + start, out.data() + start, n);
                }

                EXPECT_EQ (out, expected) << "delay " << d << " block " << block << " in place " << inPlace;
                EXPECT_EQ (blockwise.writeIndex, single.writeIndex);
                EXPECT_EQ (blockwise.buffer, single.buffer);
            }
}

// A line that only records must keep the history that a line giving its outputs keeps, across
// blocks shorter and longer than the ring: its later outputs are the same.
TEST (DelayLine, PushKeepsTheHistoryProcessKeeps)
{
    for (int d : { 0, 5, 15 })
        for (int block : { 1, 11, 12, 17, 40 })
        {
            ox::DelayLine reading, recording;
            reading.resize (16);
            recording.resize (16);
            reading.setDelay (d);
            recording.setDelay (d);

            std::vector<float> in (200), out (200);
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = (float) (i + 1);
            for (int start = 0; start + block <= (int) in.size(); start += block)
            {
                reading.process (in.data() + start, out.data() + start, block);
                recording.push (in.data() + start, block);
            }

            EXPECT_EQ (recording.writeIndex, reading.writeIndex) << "delay " << d << " block " << block;
            EXPECT_EQ (recording.buffer, reading.buffer) << "delay " << d << " block " << block;
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ (recording.pushPop (0.0f), reading.pushPop (0.0f)) << "delay " << d << " block " << block << " sample " << k;
        }
}
