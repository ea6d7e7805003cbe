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
            if (fs > 96000.0 && factor > 4)
                continue; // above 96 kHz the engine runs at 4x at most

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

TEST (DspEngine, AResetLeavesNoOldAudioInTheDryFilters)
{
    // A host's reset clears every signal state: silence after it comes out as silence from the
    // first sample, also where the output plays against the input through the oversampler's
    // filters (a mix between 0 and 1, delta) and those filters ran on loud noise just before.
    const auto noise = ox::test::pinkNoise (6144, 17, -3.0);
    const std::vector<float> silence (4096, 0.0f);
    struct Case
    {
        float mix;
        bool delta;
    };
    for (int factor : { 2, 4, 8, 16 })
        for (const auto& c : { Case { 0.5f, false }, Case { 0.25f, false }, Case { 1.0f, true } })
        {
            auto engine = makeEngine (48000.0, mastering, factor, workingRack());
            ASSERT_EQ (engine->oversamplingFactor, factor);
            engine->mix = c.mix;
            engine->delta = c.delta;
            engine->reset();
            const auto before = run (*engine, noise);
            ASSERT_GT (rmsDb (before, 2048, before.size()), -20.0) << "the noise plays";

            engine->reset();
            const auto after = run (*engine, silence);
            float peak = 0.0f;
            int at = 0;
            for (int k = 0; k < (int) after.size(); ++k)
                if (std::abs (after[(size_t) k]) > peak)
                {
                    peak = std::abs (after[(size_t) k]);
                    at = k;
                }
            EXPECT_LT (20.0 * std::log10 (peak + 1.0e-30), -120.0)
                << factor << "x, mix " << c.mix << (c.delta ? ", delta" : "") << ": " << peak << " at sample " << at << " after the reset";
        }
}

TEST (DspEngine, AMixRampToOrFromZeroLeavesNoStepAtTheBlockEdges)
{
    // Every station bypassed: at a mix of 0 the output is the input itself, late by the
    // latency; at any other mix it is the input through the oversampler's filters, whose phase
    // near the top of the band differs from the input's. A block that ramps the mix from 0 to a
    // value within (or back) must cross from the one to the other along the ramp, not at either
    // edge of the block.
    //
    // A tone near the top of the band changes sign from sample to sample; what it keeps from one
    // sample to the next is y[k] + y[k-1], which moves only by 2 A cos(pi f / fs) a sample, the
    // tone's own step near Nyquist. A crossing along the ramp adds at most 2 A / 512 to it (the
    // weight moves 1/512 a sample); a jump from one dry signal to the other at an edge adds
    // their whole difference there. So the step near Nyquist at each edge, and across the whole
    // ramp, stays within the larger of the tone's own steps before and after the ramp, with a
    // quarter for margin.
    const int block = 512;
    const int rampBlock = 8;
    const int total = (rampBlock + 6) * block;
    for (double fs : ox::test::sampleRates)
        for (int factor : { 2, 4, 8, 16 })
        {
            if (fs > 96000.0 && factor > 4)
                continue; // above 96 kHz the engine runs at 4x at most
            auto engine = makeEngine (fs, mastering, factor, allBypassed());
            ASSERT_EQ (engine->oversamplingFactor, factor);
            for (const auto& [from, to] : { std::pair { 0.0f, 0.5f }, std::pair { 0.0f, 0.2f }, std::pair { 0.5f, 0.0f }, std::pair { 0.2f, 0.0f } })
                for (double phase : { 0.0, M_PI / 3.0, 2.0 * M_PI / 3.0 })
                {
                    const double f = 0.42 * fs;
                    std::vector<float> in ((size_t) total);
                    for (int k = 0; k < total; ++k)
                        in[(size_t) k] = (float) (0.5 * std::sin (2.0 * M_PI * f / fs * k + phase));

                    // The dry filters run for the first blocks, then (from 0) stop until the ramp
                    // brings them back.
                    engine->mix = 0.5f;
                    engine->reset();
                    std::vector<float> out ((size_t) total);
                    juce::AudioBuffer<float> buffer (2, block);
                    for (int b = 0; b < total / block; ++b)
                    {
                        if (b == 2)
                            engine->mix = from;
                        if (b == rampBlock)
                            engine->mix = to;
                        for (int c = 0; c < 2; ++c)
                            buffer.copyFrom (c, 0, in.data() + b * block, block);
                        engine->process (buffer);
                        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + block, out.begin() + b * block);
                    }

                    const auto nyquistStep = [&] (int k)
                    { return std::abs ((double) out[(size_t) k] + (double) out[(size_t) k - 1]); };
                    const auto largestStep = [&] (int first, int last)
                    {
                        double s = 0.0;
                        for (int k = first; k <= last; ++k)
                            s = std::max (s, nyquistStep (k));
                        return s;
                    };
                    const int edge = rampBlock * block;
                    const double own = std::max (largestStep (edge - 4 * block, edge - 1), largestStep (edge + block + 1, edge + 5 * block));
                    ASSERT_NEAR (own, std::cos (M_PI * 0.42), 0.02 * std::cos (M_PI * 0.42)) << "the tone's own step, 2 A cos (pi f / fs)";
                    const auto where = [&]
                    { return ::testing::Message() << fs << " Hz, " << factor << "x, mix " << from << " to " << to << ", phase " << phase << ", own step " << own; };
                    EXPECT_LE (nyquistStep (edge), 1.25 * own) << where() << ": the ramp's first sample";
                    EXPECT_LE (nyquistStep (edge + block), 1.25 * own) << where() << ": the sample after the ramp";
                    EXPECT_LE (largestStep (edge, edge + block), 1.25 * own) << where() << ": along the ramp";
                }
        }
}

TEST (DspEngine, TheDryFiltersComeBackInWithoutATransientEveryTime)
{
    // The mix goes from 100 % to 50 % and back, twice. At 100 % nothing needs the dry filters and
    // they stop; each time the mix comes down again they must come back in with the input's
    // recent history, not with what they held when they stopped: the output is then the mix of
    // the bypassed rack's output (the filters alone) and the working rack's, at every sample.
    const auto in = ox::test::pinkNoise (16384, 23, -6.0);
    const int block = 512;
    const auto mixOfBlock = [] (int b)
    { return (b >= 8 && b < 12) || b >= 20 ? 0.5f : 1.0f; };
    for (int factor : { 2, 4, 16 })
    {
        const auto dry = run (*makeEngine (48000.0, mastering, factor, allBypassed()), in);
        const auto wet = run (*makeEngine (48000.0, mastering, factor, workingRack()), in);

        auto engine = makeEngine (48000.0, mastering, factor, workingRack());
        juce::AudioBuffer<float> buffer (2, block);
        for (int b = 0; b < (int) in.size() / block; ++b)
        {
            const float before = engine->mix;
            engine->mix = mixOfBlock (b);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, in.data() + b * block, block);
            engine->process (buffer);
            for (int k = 0; k < block; ++k)
            {
                const float m = before + (engine->mix - before) * (float) k / (float) block;
                const size_t i = (size_t) (b * block + k);
                ASSERT_NEAR (buffer.getSample (0, k), (1.0f - m) * dry[i] + m * wet[i], 1.0e-5f) << factor << "x, sample " << i;
            }
        }
    }
}
