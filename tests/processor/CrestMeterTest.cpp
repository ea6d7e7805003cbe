#include "processor/CrestMeter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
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
    EXPECT_DOUBLE_EQ (m.dcCoeff, 1.0 - 2.0 * M_PI * 20.0 / 96000.0);
    EXPECT_DOUBLE_EQ (m.meanSquareCoeff, std::exp (-1.0 / (0.3 * 96000.0)));
}
