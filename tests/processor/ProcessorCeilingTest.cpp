// The last limiter's ceiling at the processor's output: from the very first sample a host plays,
// and at any level the stations in front of it may reach.
#include "engine/DspEngine.h"
#include "support/ProcessorHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using ox::test::ProcessorHost;

namespace
{
/** The host's input, the same on both channels, played in blocks; the output's magnitudes. */
std::vector<float> render (ProcessorHost& host, const std::vector<float>& input, int blockSize)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, n);
        host.process (buffer);
        for (int k = 0; k < n; ++k)
            output[start + (size_t) k] = std::max (std::abs (buffer.getSample (0, k)), std::abs (buffer.getSample (1, k)));
    }
    return output;
}

float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t k = from; k < std::min (to, x.size()); ++k)
        peak = std::max (peak, x[k]);
    return peak;
}

std::vector<float> fullScaleSine (double fs, int length)
{
    std::vector<float> x ((size_t) length);
    for (int k = 0; k < length; ++k)
        x[(size_t) k] = (float) std::sin (2.0 * M_PI * 997.0 * (k + 1) / fs);
    return x;
}

constexpr float ceilingDb = -20.0f;
const float ceilingGain = std::pow (10.0f, ceilingDb / 20.0f);
} // namespace

// One rate a test, so that the rates run side by side.
class ProcessorCeilingAtRate : public ::testing::TestWithParam<double>
{
};

TEST_P (ProcessorCeilingAtRate, AnOfflineRenderHoldsTheLastLimitersCeilingFromItsFirstSample)
{
    // A fresh processor whose first block is already full scale, as an offline render plays:
    // the clipper in front of the limiter drives hard. Nothing has played before, so the rack
    // order the parameters give is the one that plays from the first sample. At 1x the ceiling
    // holds to the sample; oversampled, the downsampling filter may overshoot it a little, but
    // the start may not pass what the settled render reaches.
    const double fs = GetParam();
    const int blockSizes[] = { 1, 17, 512, 4096 };

    for (int choice = 0; choice < 5; ++choice)
    {
        const int factor = 1 << choice;
        if (ox::DspEngine::factorFor (factor, 2, fs) != factor)
            continue; // the rate caps it: a row above already plays it

        for (int block : blockSizes)
        {
            ProcessorHost host;
            host.set ("latency_class", factor > 4 ? 2.0f : 1.0f); // "Mastering" for 8x and 16x
            host.set ("os_factor", (float) choice);
            host.set ("autogain_mode", 0.0f);
            host.set ("lim_ceiling", ceilingDb);
            host.set ("lim_pos", 1.0f);
            host.set ("clip_pos", 0.99f);
            host.set ("clip_bypass", 0.0f);
            host.set ("clip_ceiling", 0.0f);
            host.set ("clip_drive", 36.0f);
            host.prepare (fs, block);
            ASSERT_EQ (host.processor.engine.oversamplingFactor, factor);

            // The first 35 ms hold what a fade over the first 20 ms would play, late by
            // the latency; the settled part follows from 40 ms on.
            const auto out = render (host, fullScaleSine (fs, (int) (0.07 * fs)), block);
            const auto ms = [fs] (double t)
            { return (size_t) (t * 0.001 * fs); };
            const float start = peakOf (out, 0, ms (35.0));
            const float settled = peakOf (out, ms (40.0), out.size());
            const auto where = juce::String (fs) + " Hz, " + juce::String (factor) + "x, blocks of " + juce::String (block);

            ASSERT_GT (settled, 0.5f * ceilingGain) << where << ": the limiter should be at work";
            if (factor == 1)
                EXPECT_LE (std::max (start, settled), ceilingGain * 1.00001f) << where;
            else
                EXPECT_LE (start, settled * 1.02f) << where << ": settled at " << juce::Decibels::gainToDecibels (settled) << " dBFS";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryRate, ProcessorCeilingAtRate, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));

TEST (ProcessorCeiling, TheLastLimiterHoldsItsCeilingAtAnyLevelInFrontOfIt)
{
    // Two compressors that never compress lift the path by 120 dB each through their own
    // emphasis (four +30 dB shelves, no restore), so the limiter meets levels from far under its
    // ceiling to 1e18 and back, every few milliseconds: the gains it needs reach 1e-19, and a
    // stretch at unity comes before each. Every sample leaves at or under the ceiling.
    struct Run
    {
        double fs;
        int block;
    };
    for (const auto run : { Run { 44100.0, 1 }, Run { 192000.0, 512 } })
    {
        const double fs = run.fs;
        const int block = run.block;
        ProcessorHost host;
        host.set ("os_factor", 0.0f);
        host.set ("autogain_mode", 0.0f);
        host.set ("lim_ceiling", ceilingDb);
        host.set ("lim_pos", 1.0f);
        host.set ("sat_bypass", 1.0f);
        for (const juce::String station : { "fast", "slow" })
        {
            host.set (station + "_bypass", 0.0f);
            host.set (station + "_ratio", 1.0f);
            host.set (station + "_emph_on", 1.0f);
            host.set (station + "_emph_scope", 0.0f);
            host.set (station + "_emph_route", 2.0f);
            host.set (station + "_emph_mir", 0.0f);
            for (int b = 0; b < 4; ++b)
            {
                const auto band = station + "_eq" + juce::String (b);
                host.set (band + "_type", 2.0f);
                host.set (band + "_f", 20000.0f);
                host.set (band + "_g", 30.0f);
            }
        }
        host.prepare (fs, block);
        ASSERT_EQ (host.processor.engine.oversamplingFactor, 1);

        // Bursts of 5 ms of a 997 Hz tone, each at one of seven levels in an order that
        // comes back to the quiet ones often.
        const double levels[] = { 1e-14, 1e-6, 1e-14, 1.0, 1e-13, 1e-9, 1e-14, 1e6, 1e-12, 1e-3 };
        const int burst = (int) (0.005 * fs);
        std::vector<float> input ((size_t) (0.3 * fs));
        for (size_t k = 0; k < input.size(); ++k)
            input[k] = (float) (levels[(k / (size_t) burst) % std::size (levels)] * std::sin (2.0 * M_PI * 997.0 * (double) k / fs));

        const auto out = render (host, input, block);
        const float peak = peakOf (out, 0, out.size());
        EXPECT_LE (peak, ceilingGain * 1.00001f) << fs << " Hz, blocks of " << block << ": " << juce::Decibels::gainToDecibels (peak / ceilingGain) << " dB over";
        EXPECT_GT (peak, 0.9f * ceilingGain) << "the limiter should be at work";
    }
}
