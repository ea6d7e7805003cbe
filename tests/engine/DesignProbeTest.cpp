#include "engine/DesignProbe.h"
#include "support/DefaultSettings.h"
#include "support/EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using ox::test::allBypassed;
using Rack = std::array<ox::StationSettings, ox::numStations>;

const int rackOrder[ox::numStations] = { 0, 1, 2, 3, 4, 5 };
const float noStageGains[ox::numStations] = {};

std::unique_ptr<ox::DesignProbe> makeProbe (double fs = 48000.0, int channels = 2, int factor = 4)
{
    auto probe = std::make_unique<ox::DesignProbe>();
    probe->prepare (fs, channels, factor);
    return probe;
}
} // namespace

TEST (DesignProbe, ReturnsZeroBeforePrepareAndWithoutChannels)
{
    const auto rack = ox::test::defaultRack();
    ox::DesignProbe unprepared;
    EXPECT_EQ (unprepared.run (rack.data(), rackOrder, 0.5, noStageGains, 0.0), 0.0);

    auto probe = makeProbe (48000.0, 0, 1);
    EXPECT_EQ (probe->run (rack.data(), rackOrder, 0.5, noStageGains, 0.0), 0.0);
}

TEST (DesignProbe, TestSignalIsSeededNormalisedAndSizedByTheOversampledRate)
{
    auto probe = makeProbe (48000.0, 2, 4);
    EXPECT_EQ (probe->rate, 192000.0);
    ASSERT_EQ (probe->testSignal.size(), 57600u);

    float peak = 0.0f;
    for (float x : probe->testSignal)
        peak = std::max (peak, std::abs (x));
    EXPECT_EQ (peak, 1.0f);

    const auto first = probe->testSignal;
    probe->makeTestSignal();
    EXPECT_EQ (probe->testSignal, first);
    auto other = makeProbe (48000.0, 1, 4);
    EXPECT_EQ (other->testSignal, first);

    // A burst starts every 9600 samples from 4800: its 0.7 rad/sample sine stands out of the
    // noise in the difference between neighbouring samples.
    for (int p = 4800; p < 57600; p += 9600)
        EXPECT_GT (std::abs (probe->testSignal[(size_t) p + 3] - probe->testSignal[(size_t) p + 7]), 0.15f) << p;
}

TEST (DesignProbe, AnUnchangedSignalGivesZeroAndTheTrimIsTakenBack)
{
    // Without the limiter's look-ahead the render hands the scaled signal back unchanged.
    const int withoutLimiter[ox::numStations] = { 0, 1, 2, 3, -1, 5 };
    auto probe = makeProbe();
    const auto rack = allBypassed();

    struct Case
    {
        double trim;
        double expected;
    };
    for (auto c : { Case { 0.0, 0.0 }, Case { 6.0, -6.0 }, Case { -12.0, 12.0 }, Case { 40.0, -24.0 } })
        EXPECT_NEAR (probe->run (rack.data(), withoutLimiter, 0.25, noStageGains, c.trim), c.expected, 1.0e-6) << c.trim;

    // The whole rack bypassed: the limiter keeps its delay, the peak does not change.
    EXPECT_NEAR (probe->run (rack.data(), rackOrder, 0.25, noStageGains, 0.0), 0.0, 0.05);
    EXPECT_NEAR (probe->run (rack.data(), rackOrder, 0.25, noStageGains, 6.0), -6.0, 0.05);

    // A source level of 0 renders at -80 dBFS instead of failing.
    EXPECT_NEAR (probe->run (rack.data(), withoutLimiter, 0.0, noStageGains, 0.0), 0.0, 1.0e-6);
}

TEST (DesignProbe, CallersStageGainsStandInForTheStationsOwn)
{
    const int order[ox::numStations] = { 5, 4, 3, 2, 1, 0 };
    auto probe = makeProbe (44100.0, 2, 1);
    auto rack = allBypassed();
    float gains[ox::numStations] = {};

    // A bypassed station gets no stage gain, even with its switch on.
    rack[ox::sat].autoStage = true;
    gains[ox::sat] = 12.0f;
    EXPECT_NEAR (probe->run (rack.data(), order, 0.25, gains, 0.0), 0.0, 0.05);

    rack[ox::clip].bypass = false;
    rack[ox::clip].autoStage = true;
    rack[ox::clip].driveDb = 0.0f;
    rack[ox::clip].ceilingDb = 0.0f;
    rack[ox::clip].mix = 0.0f; // the clipper contributes only its frame
    const double plain = probe->run (rack.data(), order, 0.25, gains, 0.0);
    gains[ox::clip] = -7.0f;
    EXPECT_NEAR (probe->run (rack.data(), order, 0.25, gains, 0.0), plain + 7.0, 0.01);

    // Estimates beyond +-24 dB are held at the limit.
    gains[ox::clip] = -36.0f;
    EXPECT_EQ (probe->run (rack.data(), order, 0.25, gains, 0.0), 24.0);
    gains[ox::clip] = 36.0f;
    EXPECT_EQ (probe->run (rack.data(), order, 0.25, gains, 0.0), -24.0);

    // An output that stays below 1e-9 gives 0, not +24.
    for (auto& s : rack)
    {
        s.autoStage = true;
        s.bypass = false;
    }
    for (auto& g : gains)
        g = -36.0f;
    EXPECT_EQ (probe->run (rack.data(), order, 0.0, gains, -24.0), 0.0);
}

TEST (DesignProbe, AnOutputGainCountsWholeWhateverWasRenderedBefore)
{
    // The clipper alone, mixed fully dry: it adds nothing but its output gain, so the estimate
    // takes that gain back, and that whatever output gain the station rendered last.
    const int withoutLimiter[ox::numStations] = { 0, 1, 2, 3, -1, 5 };
    auto probe = makeProbe (48000.0, 1, 1);
    auto rack = allBypassed();
    rack[ox::clip].bypass = false;
    rack[ox::clip].mix = 0.0f;

    for (float previous : { 6.0f, 0.0f, -12.0f, 18.0f })
    {
        rack[ox::clip].outputGainDb = previous;
        probe->run (rack.data(), withoutLimiter, 0.25, noStageGains, 0.0);
        rack[ox::clip].outputGainDb = 6.0f;
        EXPECT_NEAR (probe->run (rack.data(), withoutLimiter, 0.25, noStageGains, 0.0), -6.0, 0.01) << "after " << previous << " dB";
    }
}

TEST (DesignProbe, AStationFlaggedToMeasureTakesTheStageGainItWouldMeasure)
{
    // The fast compressor alone, 10:1 from -30 dB, 5 dB of output gain, its automatic stage
    // gain on: the gain the probe measures for it is the one a station of its own measures on
    // the same signal, block by block.
    auto probe = makeProbe (48000.0, 2, 1);
    auto rack = allBypassed();
    auto& fast = rack[ox::fast];
    fast.bypass = false;
    fast.autoStage = true;
    fast.thresholdDb = -30.0f;
    fast.ratio = 10.0f;
    fast.outputGainDb = 5.0f;
    constexpr double level = 0.5;

    ox::StationProcessor station;
    station.type = ox::fast;
    station.prepare (probe->rate, 512, 2);
    station.setSettings (fast);
    std::vector<float> left (512), right (512);
    float* channels[2] = { left.data(), right.data() };
    const auto& signal = probe->testSignal;
    for (size_t start = 0; start + 512 <= signal.size(); start += 512)
    {
        for (size_t k = 0; k < 512; ++k)
            left[k] = right[k] = (float) (signal[start + k] * level);
        station.process (channels, 2, 512);
    }
    ASSERT_TRUE (station.autoStageHasGain);
    ASSERT_GT (station.autoStageGainDb, 6.0f); // the compressor takes that much away

    bool measure[ox::numStations] = {};
    measure[ox::fast] = true;
    float gains[ox::numStations] = {};
    const double measured = probe->run (rack.data(), rackOrder, level, gains, 0.0, measure);
    EXPECT_NEAR (probe->stageDbApplied[ox::fast], station.autoStageGainDb, 0.2);

    // The estimate is the one made with that gain handed in; with 0 dB handed in instead, the
    // station's whole output, and so the estimate, moves by the gain.
    gains[ox::fast] = probe->stageDbApplied[ox::fast];
    probe->run (rack.data(), rackOrder, level, gains, 0.0); // the output gain settles again
    EXPECT_NEAR (probe->run (rack.data(), rackOrder, level, gains, 0.0), measured, 0.02);
    gains[ox::fast] = 0.0f;
    EXPECT_NEAR (probe->run (rack.data(), rackOrder, level, gains, 0.0), measured + probe->stageDbApplied[ox::fast], 0.02);

    // A bypassed station, or one with its stage gain off, measures nothing.
    fast.autoStage = false;
    probe->run (rack.data(), rackOrder, level, gains, 0.0, measure);
    EXPECT_EQ (probe->stageDbApplied[ox::fast], 0.0f);
}
