// The dry signal that the global mix and delta play against, at every oversampling factor.
#include "engine/DspEngine.h"
#include "support/DefaultSettings.h"
#include "support/EngineRig.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using ox::test::allBypassed;
using ox::test::makeEngine;
using ox::test::rmsDb;

constexpr int mastering = 2; // the class that allows every factor

// Runs a signal through the engine in blocks of `block` samples, the same signal on every
// channel; returns channel 0.
std::vector<float> run (ox::DspEngine& engine, const std::vector<float>& in, int block = 512, int channels = 2)
{
    std::vector<float> out (in.size());
    juce::AudioBuffer<float> buffer (channels, block);
    for (size_t start = 0; start < in.size(); start += (size_t) block)
    {
        const int len = (int) std::min ((size_t) block, in.size() - start);
        buffer.setSize (channels, len, false, false, true);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, in.data() + start, len);
        engine.process (buffer);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + len, out.begin() + (std::ptrdiff_t) start);
    }
    return out;
}

// A rack that changes the signal plainly: the saturation driven, the limiter working.
std::array<ox::StationSettings, ox::numStations> workingRack()
{
    auto rack = ox::test::defaultRack();
    rack[ox::sat].driveDb = 12.0f;
    rack[ox::lim].ceilingDb = -12.0f;
    return rack;
}
} // namespace

TEST (DspEngine, MixAndDeltaMatchTheProcessedPathAtEveryFactor)
{
    // With every station bypassed the processed path is the oversampler's filters alone, whose
    // phase bends near the top of the band. The dry signal must bend with it: delta is then
    // silent and any mix plays the processed path's level, from 20 Hz to 20 kHz.
    const double frequencies[] = { 20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0 };
    const double amplitude = 0.5;
    const double sineDb = 20.0 * std::log10 (amplitude / std::sqrt (2.0));

    for (double fs : ox::test::sampleRates)
        for (int factor : { 1, 2, 4, 8, 16 })
        {
            if (ox::DspEngine::factorFor (factor, mastering, fs) != factor)
                continue;

            auto engine = makeEngine (fs, mastering, factor, allBypassed());
            ASSERT_EQ (engine->oversamplingFactor, factor);
            const int from = engine->latencySamples + 512;

            const auto render = [&] (const std::vector<float>& in, float mix, bool delta)
            {
                engine->mix = mix;
                engine->delta = delta;
                engine->reset(); // the mix and delta take their values at once
                return run (*engine, in);
            };

            for (double f : frequencies)
            {
                if (f > 0.45 * fs)
                    continue; // the oversampler's transition band

                // Whole periods, at least 2048 samples of them, measured once the filters settle.
                const double period = fs / f;
                const int to = from + (int) std::round (std::ceil (2048.0 / period) * period);
                const auto in = ox::test::sine (to, f, fs, amplitude);
                const auto wetDb = rmsDb (render (in, 1.0f, false), (size_t) from, (size_t) to);
                ASSERT_NEAR (wetDb, sineDb, 0.5) << fs << " Hz, " << factor << "x, " << f << " Hz: the filters pass the sine";

                EXPECT_LT (rmsDb (render (in, 1.0f, true), (size_t) from, (size_t) to) - sineDb, -60.0)
                    << "delta at " << fs << " Hz, " << factor << "x, " << f << " Hz";

                for (float mix : { 0.5f, 0.25f })
                    EXPECT_NEAR (rmsDb (render (in, mix, false), (size_t) from, (size_t) to), wetDb, 0.05)
                        << "mix " << mix << " at " << fs << " Hz, " << factor << "x, " << f << " Hz";
            }
        }
}

TEST (DspEngine, MasterBypassPlaysTheInputExactlyWhenOversampling)
{
    // Whatever the mix was (all processed, or half of it), once the master bypass has taken
    // the mix to 0 over one block, the output is the input itself, late by the latency.
    const auto in = ox::test::pinkNoise (12288, 5, -12.0);
    for (int factor : { 4, 16 })
        for (float mixBefore : { 1.0f, 0.5f })
        {
            auto engine = makeEngine (48000.0, mastering, factor, workingRack());
            engine->mix = mixBefore;
            engine->reset();
            const int latency = engine->latencySamples;
            const int switchAt = 4096;

            juce::AudioBuffer<float> buffer (2, 512);
            for (int start = 0; start < (int) in.size(); start += 512)
            {
                if (start == switchAt)
                    engine->mix = 0.0f;
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, in.data() + start, 512);
                engine->process (buffer);

                for (int k = 0; k < 512 && start >= switchAt + 512; ++k)
                    for (int c = 0; c < 2; ++c)
                        ASSERT_EQ (buffer.getSample (c, k), in[(size_t) (start + k - latency)])
                            << factor << "x, mix before " << mixBefore << ", channel " << c << ", sample " << start + k;
            }
        }
}

TEST (DspEngine, ALowerMixBringsTheDryInWithoutATransient)
{
    // At 100 % nothing needs the dry signal. When the mix then moves to 50 % over one block, the
    // dry part it brings in is the oversampler's filters on the input from the first sample, as
    // the bypassed rack plays it: no filter starting from rest, no step.
    const auto in = ox::test::pinkNoise (8192, 9, -6.0);
    const int switchAt = 4096;
    for (int factor : { 2, 4, 16 })
        for (int channels : { 2, 1 }) // a mono block in a stereo engine too
        {
            auto engine = makeEngine (48000.0, mastering, factor, workingRack());
            auto bypassed = makeEngine (48000.0, mastering, factor, allBypassed());
            ASSERT_EQ (engine->latencySamples, bypassed->latencySamples);
            const auto wet = run (*makeEngine (48000.0, mastering, factor, workingRack()), in);
            const auto dry = run (*bypassed, in);

            std::vector<float> difference (in.size());
            for (size_t i = 0; i < in.size(); ++i)
                difference[i] = wet[i] - dry[i];
            ASSERT_GT (rmsDb (difference, (size_t) switchAt, in.size()) - rmsDb (dry, (size_t) switchAt, in.size()), -20.0)
                << "the rack must change the signal";

            const std::vector<float> before (in.begin(), in.begin() + switchAt);
            const std::vector<float> after (in.begin() + switchAt, in.end());
            run (*engine, before, 512, channels);
            engine->mix = 0.5f;
            const auto out = run (*engine, after, 512, channels);

            for (int k = 0; k < (int) after.size(); ++k)
            {
                const float m = k < 512 ? 1.0f - 0.5f * (float) k / 512.0f : 0.5f;
                const size_t i = (size_t) (switchAt + k);
                ASSERT_NEAR (out[(size_t) k], (1.0f - m) * dry[i] + m * wet[i], 1.0e-5f) << factor << "x, " << channels << " channels, sample " << k;
            }
        }
}

TEST (DspEngine, DeltaStaysSilentThroughAFadeThatMovesTheLatency)
{
    // Every station bypassed, "Normal": a new look-ahead moves the latency from 3 ms to about
    // 4 ms and back, each through a 20 ms fade between two taps of the processed path. The dry
    // signal fades between two taps of its own with it, so delta stays far below the tone.
    for (int factor : { 2, 4 })
        for (double f : { 1000.0, 5000.0, 10000.0 })
        {
            auto rack = allBypassed();
            auto engine = makeEngine (48000.0, 1, factor, rack);
            engine->delta = true;
            engine->reset();
            const int latencyBefore = engine->latencySamples;
            const int total = 36 * 1024;
            const auto in = ox::test::sine (total, f, 48000.0, 0.5);

            juce::AudioBuffer<float> buffer (2, 256);
            double peak = 0.0;
            for (int start = 0; start < total; start += 256)
            {
                if (start == 8192 || start == 20480)
                {
                    rack[ox::lim].lookaheadMs = start == 8192 ? 4.0f : 1.5f;
                    ox::test::handOver (*engine, rack);
                    ASSERT_EQ (engine->getFadePosition(), 0);
                    if (start == 8192)
                        ASSERT_GT (engine->latencySamples, latencyBefore + 24) << "the fade moves the latency";
                }
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, in.data() + start, 256);
                engine->process (buffer);
                if (start >= 4096)
                    for (int k = 0; k < 256; ++k)
                        peak = std::max (peak, (double) std::abs (buffer.getSample (0, k)));
            }
            EXPECT_EQ (engine->latencySamples, latencyBefore);
            EXPECT_LT (20.0 * std::log10 (peak / 0.5 + 1.0e-30), -50.0) << factor << "x, " << f << " Hz";
        }
}

TEST (DspEngine, MixAndDeltaGiveTheSameOutputAtAnyBlockLength)
{
    const auto in = ox::test::pinkNoise (6000, 13, -10.0);
    for (bool delta : { false, true })
    {
        const auto render = [&] (int block)
        {
            auto engine = makeEngine (44100.0, 1, 4, workingRack());
            engine->mix = 0.5f;
            engine->delta = delta;
            engine->reset();
            return run (*engine, in, block);
        };
        const auto expected = render (512);
        for (int block : { 1, 17, 4096 })
        {
            const auto out = render (block);
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_NEAR (out[i], expected[i], 1.0e-6f) << (delta ? "delta" : "mix 50 %") << ", blocks of " << block << ", sample " << i;
        }
    }
}
