#include "editor/panels/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int ringSize = 16384;
constexpr double tick = 0.033; // the analyser well's first tick

std::vector<float> sineRing (double freq, double amplitude, double rate)
{
    std::vector<float> ring (ringSize);
    for (int n = 0; n < ringSize; ++n)
        ring[(size_t) n] = (float) (amplitude * std::sin (2.0 * M_PI * freq * n / rate));
    return ring;
}

int nearestBand (const SpectrumAnalyser& a, double freq)
{
    int best = 0;
    for (int k = 1; k < SpectrumAnalyser::numBands; ++k)
        if (std::abs (std::log (a.bandFrequency[k] / freq)) < std::abs (std::log (a.bandFrequency[best] / freq)))
            best = k;
    return best;
}

void settle (SpectrumAnalyser& a, const std::vector<float>& ring, double rate, int ticks = 90)
{
    for (int t = 0; t < ticks; ++t)
        a.process (ring.data(), ringSize, 0, rate, tick);
}
} // namespace

TEST (SpectrumAnalyser, BandsRunFrom20HzTo20kHzInEqualRatios)
{
    SpectrumAnalyser a;
    EXPECT_DOUBLE_EQ (a.bandFrequency[0], 20.0);
    EXPECT_NEAR (a.bandFrequency[511], 20000.0, 1e-9);
    EXPECT_NEAR (a.bandFrequency[1] / a.bandFrequency[0], 1.0136, 1e-4);
    for (float level : a.levelDb)
        EXPECT_EQ (level, -140.0f);
}

TEST (SpectrumAnalyser, SixKilohertzSineSettlesAtItsLevelPlusTheTilt)
{
    // 6 kHz lies on bin 256 of the 2048-point transform at 48 kHz; a Hann-windowed sine of
    // amplitude 0.5 reads 0.5 (-6.02 dB), and the band's tilt adds 4.5 dB per octave above 1 kHz.
    SpectrumAnalyser a;
    settle (a, sineRing (6000.0, 0.5, 48000.0), 48000.0);

    const int k = nearestBand (a, 6000.0);
    const double expected = 20.0 * std::log10 (0.5) + 4.5 * std::log2 (a.bandFrequency[k] / 1000.0);
    EXPECT_NEAR (expected, 5.61, 0.01);
    EXPECT_NEAR (a.levelDb[k], expected, 0.05);

    // An octave away the spectrum is far below the peak.
    EXPECT_LT (a.levelDb[nearestBand (a, 3000.0)], a.levelDb[k] - 60.0f);
    EXPECT_LT (a.levelDb[nearestBand (a, 12000.0)], a.levelDb[k] - 60.0f);
}

TEST (SpectrumAnalyser, BassComesFromTheLongTransform)
{
    // A 100 Hz sine seen from the band at 150 Hz: 8.5 bins away in the 8192-point transform,
    // where the Hann window's side lobes are about 60 dB down, but only 2.1 bins away in the
    // 2048-point one (side lobes about 36 dB down). Blending in the short transform this low
    // would lift the skirt by more than 20 dB.
    SpectrumAnalyser a;
    settle (a, sineRing (100.0, 0.5, 48000.0), 48000.0);

    const int peak = nearestBand (a, 100.0);
    const int skirt = nearestBand (a, 150.0);
    const float tiltDifference = (float) (4.5 * std::log2 (a.bandFrequency[skirt] / a.bandFrequency[peak]));
    EXPECT_NEAR (a.levelDb[peak] - 4.5f * std::log2 ((float) a.bandFrequency[peak] / 1000.0f), -6.02f, 1.5f);
    EXPECT_LT (a.levelDb[skirt] - tiltDifference, a.levelDb[peak] - 50.0f);
}

TEST (SpectrumAnalyser, SilenceSettlesAtTheFloorPlusTheTilt)
{
    SpectrumAnalyser a;
    const std::vector<float> silence (ringSize, 0.0f);
    settle (a, silence, 48000.0);

    // -140 dB plus 4.5 dB per octave: 20 Hz lies log2(50) octaves below 1 kHz, 20 kHz log2(20) above.
    EXPECT_NEAR (a.levelDb[0], -165.40f, 0.01f);
    EXPECT_NEAR (a.levelDb[511], -120.55f, 0.01f);
    EXPECT_NEAR (a.levelDb[nearestBand (a, 1000.0)], -140.0f, 0.05f);
}

TEST (SpectrumAnalyser, FirstTickRisesWithTheTimeConstantAndFallsAtItsRate)
{
    // Rise: 1 - exp(-33 ms / 28 ms) = 0.6923 of the way; fall: 26 dB/s for 33 ms = 0.858 dB.
    const auto loud = sineRing (6000.0, 0.5, 48000.0);
    SpectrumAnalyser rising, settled;
    settle (settled, loud, 48000.0);
    rising.process (loud.data(), ringSize, 0, 48000.0, tick);
    const int k = nearestBand (rising, 6000.0);
    EXPECT_NEAR ((rising.levelDb[k] + 140.0f) / (settled.levelDb[k] + 140.0f), 0.6923f, 1e-4f);

    SpectrumAnalyser falling;
    std::fill (std::begin (falling.levelDb), std::end (falling.levelDb), 0.0f);
    const std::vector<float> silence (ringSize, 0.0f);
    falling.process (silence.data(), ringSize, 0, 48000.0, tick);
    for (float level : falling.levelDb)
        ASSERT_NEAR (level, -0.858f, 1e-5f);

    // Steps are held to 1 ms .. 250 ms: a pause of 5 s falls 6.5 dB, a 0.1 ms tick 0.026 dB.
    falling.process (silence.data(), ringSize, 0, 48000.0, 5.0);
    EXPECT_NEAR (falling.levelDb[300], -0.858f - 6.5f, 1e-4f);
    falling.process (silence.data(), ringSize, 0, 48000.0, 0.0001);
    EXPECT_NEAR (falling.levelDb[300], -0.858f - 6.5f - 0.026f, 1e-4f);
}

TEST (SpectrumAnalyser, ARateOfZeroIsTakenAs48kHz)
{
    const auto ring = sineRing (440.0, 0.25, 48000.0);
    SpectrumAnalyser unknown, known;
    for (int t = 0; t < 3; ++t)
    {
        unknown.process (ring.data(), ringSize, 1234, 0.0, tick);
        known.process (ring.data(), ringSize, 1234, 48000.0, tick);
    }
    for (int k = 0; k < SpectrumAnalyser::numBands; ++k)
        ASSERT_EQ (unknown.levelDb[k], known.levelDb[k]) << k;
}

TEST (SpectrumAnalyser, AFrameThatWrapsTheRingEqualsAnUnwrappedCopy)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> ring (ringSize);
    for (auto& x : ring)
        x = dist (rng);

    // The same samples rotated so that the newest lie just before index 12000: no frame wraps.
    const int wrappedWrite = 100;
    const int plainWrite = 12000;
    std::vector<float> copy (ringSize);
    for (int n = 0; n < ringSize; ++n)
        copy[(size_t) ((n - wrappedWrite + plainWrite) & (ringSize - 1))] = ring[(size_t) n];

    SpectrumAnalyser wrapped, plain;
    wrapped.process (ring.data(), ringSize, wrappedWrite, 48000.0, tick);
    plain.process (copy.data(), ringSize, plainWrite, 48000.0, tick);
    for (int k = 0; k < SpectrumAnalyser::numBands; ++k)
        ASSERT_EQ (wrapped.levelDb[k], plain.levelDb[k]) << k;

    // And the frame really is the newest samples: older ones make another spectrum.
    SpectrumAnalyser older;
    older.process (copy.data(), ringSize, plainWrite - 3000, 48000.0, tick);
    int differing = 0;
    for (int k = 0; k < SpectrumAnalyser::numBands; ++k)
        differing += older.levelDb[k] != plain.levelDb[k] ? 1 : 0;
    EXPECT_GT (differing, 400);
}

TEST (SpectrumAnalyser, RealTransformGivesTheMagnitudesOfTheDiscreteFourierTransform)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (int order : { 2, 6, 11 })
    {
        const int n = 1 << order;
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = dist (rng);

        auto data = x;
        SpectrumAnalyser::RealTransform transform (order);
        ASSERT_EQ (transform.size(), n);
        transform.magnitudes (data.data());

        // The sum itself, in double, bin by bin.
        for (int k = 0; k < n / 2; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int t = 0; t < n; ++t)
            {
                re += x[(size_t) t] * std::cos (2.0 * M_PI * k * t / n);
                im -= x[(size_t) t] * std::sin (2.0 * M_PI * k * t / n);
            }
            ASSERT_NEAR (data[(size_t) k], std::hypot (re, im), 1e-4 * std::sqrt ((double) n)) << n << " bin " << k;
        }
    }
}

TEST (SpectrumAnalyser, BandLevelInterpolatesNarrowBandsAndPeaksWideOnes)
{
    std::vector<float> m (1024, 0.0f);
    for (int i = 0; i < 1024; ++i)
        m[(size_t) i] = (float) i; // magnitude i at bin i, so interpolation reads back the position
    m[40] = 1000.0f;
    const int n = 2048;
    const float scale = 4.0f / n;

    struct Case
    {
        double lo, hi, f, binHz;
        float expected;
    };
    const Case cases[] = {
        { 10.0, 10.2, 10.1, 1.0, 10.1f * scale }, // narrower than a bin: interpolated at the centre
        { 0.1, 0.2, 0.15, 1.0, 1.0f * scale }, // below bin 1: reads bin 1, never DC
        { 2000.0, 2000.5, 2000.2, 1.0, 1023.0f * scale }, // above the last bin: reads the last
        { 36.5, 44.5, 40.0, 1.0, 1000.0f * scale }, // wide: the largest bin inside the band
        { 36.5, 39.5, 38.0, 1.0, 39.0f * scale }, // wide, peak just outside: bins 37..39 only
        { 73.0, 89.0, 80.0, 2.0, 1000.0f * scale }, // the same band edges at 2 Hz per bin
    };
    for (const auto& c : cases)
        EXPECT_NEAR (SpectrumAnalyser::bandLevel (m.data(), n, c.lo, c.hi, c.f, c.binHz), c.expected, 1e-5f)
            << c.lo << ".." << c.hi;
}

TEST (SpectrumAnalyser, SamplesNearTheFloatRangeNeverLatchTheLevels)
{
    // Samples near the float range overflow the transforms, and a NaN poisons a whole frame:
    // neither may leave a level that never falls again.
    SpectrumAnalyser a;
    std::vector<float> huge (ringSize);
    for (int n = 0; n < ringSize; ++n)
        huge[(size_t) n] = (n % 2 == 0 ? 3e38f : -3e38f);
    for (int t = 0; t < 5; ++t)
        a.process (huge.data(), ringSize, 0, 48000.0, tick);
    for (float level : a.levelDb)
        ASSERT_TRUE (std::isfinite (level));

    huge[77] = std::numeric_limits<float>::quiet_NaN();
    a.process (huge.data(), ringSize, 0, 48000.0, tick);
    for (float level : a.levelDb)
        ASSERT_TRUE (std::isfinite (level));

    const std::vector<float> silence (ringSize, 0.0f);
    std::vector<float> before (std::begin (a.levelDb), std::end (a.levelDb));
    a.process (silence.data(), ringSize, 0, 48000.0, 0.25);
    for (int k = 0; k < SpectrumAnalyser::numBands; ++k)
    {
        const float floor = -140.0f + 4.5f * std::log2 ((float) a.bandFrequency[k] / 1000.0f);
        ASSERT_LE (a.levelDb[k], std::max (before[(size_t) k] - 6.49f, floor + 0.001f)) << k;
    }
}

TEST (SpectrumAnalyser, AHalfUpdatedRingNeverGivesNaN)
{
    // The writer fills blocks of varying size and loudness and moves the index after each,
    // as the audio thread does, while the analyser reads.
    std::vector<float> ring (ringSize, 0.0f);
    std::atomic<int> writeIndex { 0 };
    std::atomic<bool> running { true };

    std::thread writer ([&]
                        {
                            std::mt19937 rng (9);
                            std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
                            int w = 0;
                            float gain = 1.0f;
                            while (running.load())
                            {
                                const int block = 1 + (int) (rng() % 700);
                                gain = (rng() % 4 == 0) ? 0.0f : (float) std::pow (10.0, (double) (rng() % 12) - 6.0);
                                for (int n = 0; n < block; ++n)
                                {
                                    ring[(size_t) w] = gain * dist (rng);
                                    w = (w + 1) & (ringSize - 1);
                                }
                                writeIndex.store (w, std::memory_order_release);
                            } });

    SpectrumAnalyser a;
    bool clean = true;
    for (int t = 0; t < 60 && clean; ++t)
    {
        a.process (ring.data(), ringSize, writeIndex.load (std::memory_order_acquire), 48000.0, tick);
        for (float level : a.levelDb)
            clean = clean && std::isfinite (level);
    }
    running.store (false);
    writer.join();
    EXPECT_TRUE (clean);
}
