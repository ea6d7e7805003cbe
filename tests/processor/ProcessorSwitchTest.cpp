// Global switches while a tone plays through every station: the master bypass, the global mix,
// and latency class and oversampling choices that change nothing that plays.
#include "support/ProcessorHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using ox::test::ProcessorHost;

namespace
{
constexpr double fs = 44100.0;
constexpr int block = 512;
constexpr double toneHz = 997.0;
constexpr double toneAmp = 0.5; // -6 dBFS

// The tone's own largest step from one sample to the next: 2 A sin (pi f / fs), 0.0710.
double toneStep()
{
    return 2.0 * toneAmp * std::sin (M_PI * toneHz / fs);
}

struct TonePlayer
{
    ProcessorHost& host;
    long phase = 0;
    float last = 0.0f;
    bool started = false;

    /** The largest step between neighbouring output samples of channel 0 over `seconds`, the
        step from the last sample played before included. */
    double play (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, block);
        double largest = 0.0;
        for (int done = 0; done < (int) (seconds * fs); done += block)
        {
            for (int k = 0; k < block; ++k)
            {
                const auto v = (float) (toneAmp * std::sin (2.0 * M_PI * toneHz * (double) (phase + k) / fs));
                buffer.setSample (0, k, v);
                buffer.setSample (1, k, v);
            }
            phase += block;
            host.process (buffer);
            for (int k = 0; k < block; ++k)
            {
                const float x = buffer.getSample (0, k);
                if (started)
                    largest = std::max (largest, (double) std::abs (x - last));
                last = x;
                started = true;
            }
        }
        return largest;
    }
};

using Settings = std::vector<std::pair<const char*, float>>;
} // namespace

TEST (ProcessorSwitch, GlobalSwitchesStayWithinTwiceTheTonesOwnStep)
{
    // Each change is followed by a timer tick and half a second of the tone; the output may step
    // no more than twice as far as the tone itself does. None of them changes the factor or the
    // latency in force.
    struct Case
    {
        std::string name;
        Settings setup;
        std::vector<Settings> changes;
    };
    const Case cases[] = {
        { "master bypass", {}, { { { "bypass", 1.0f } }, { { "bypass", 0.0f } } } },
        { "global mix", {}, { { { "global_mix", 0.0f } }, { { "global_mix", 100.0f } }, { { "global_mix", 40.0f } } } },
        { "master bypass over delta", { { "delta", 1.0f } }, { { { "bypass", 1.0f } }, { { "bypass", 0.0f } } } },
        // "Normal" runs at most 4x, "Live" 1x: these choices keep the factor.
        { "capped factor, normal", { { "latency_class", 1.0f }, { "os_factor", 2.0f } }, { { { "os_factor", 3.0f } }, { { "os_factor", 4.0f } }, { { "os_factor", 2.0f } } } },
        { "capped factor, live", { { "latency_class", 0.0f }, { "os_factor", 0.0f } }, { { { "os_factor", 4.0f } }, { { "os_factor", 1.0f } } } },
        // At 1x a 5 ms look-ahead (220 samples) passes the 3 ms minimum of "Normal": "Live" keeps the latency.
        { "class over a long look-ahead", { { "latency_class", 1.0f }, { "os_factor", 0.0f }, { "lim_look", 5.0f } }, { { { "latency_class", 0.0f } }, { { "latency_class", 1.0f } } } },
    };

    const double bar = 2.0 * toneStep();
    for (const auto& c : cases)
    {
        ProcessorHost host;
        for (const auto& spec : ox::stationSpecs)
            host.set (juce::String (spec.idPrefix) + "_bypass", 0.0f);
        for (const auto& [id, value] : c.setup)
            host.set (id, value);
        host.prepare (fs, block);
        auto& p = host.processor;
        p.timerCallback();

        TonePlayer player { host };
        player.play (1.0);
        ASSERT_LE (player.play (0.5), bar) << c.name << ": the steady output already steps";

        const int factor = p.engine.oversamplingFactor;
        const int latency = p.getLatencySamples();
        for (size_t i = 0; i < c.changes.size(); ++i)
        {
            for (const auto& [id, value] : c.changes[i])
                host.set (id, value);
            p.timerCallback();
            EXPECT_EQ (p.engine.oversamplingFactor, factor) << c.name << " " << i;
            EXPECT_EQ (p.getLatencySamples(), latency) << c.name << " " << i;
            EXPECT_LE (player.play (0.5), bar) << c.name << ", change " << i << " (the tone alone: " << toneStep() << ")";
        }
    }
}

TEST (ProcessorSwitch, AClassChosenDuringAFadeThatKeepsFactorAndLatencyDoesNotStep)
{
    // At 1x, only the limiter on, under a -12 dBFS tone at 48 kHz in blocks of 64: a longer
    // look-ahead fades in on a pad of its own, and while the crossfade is heard another latency
    // class is chosen. The class keeps the factor (1x) and the latency the rack heads for (8 ms
    // passes the minimum of both), so nothing starts again: the old sound keeps its delay until
    // the fade ends, and the output steps no further than twice the tone's own step.
    constexpr double rate = 48000.0;
    constexpr int smallBlock = 64;
    constexpr double amp = 0.25;
    const double bar = 2.0 * 2.0 * amp * std::sin (M_PI * toneHz / rate);

    struct Case
    {
        float classBefore, classAfter;
        int after; // samples between the look-ahead's hand-over and the class
    };
    for (const auto& c : { Case { 0.0f, 1.0f, 128 }, Case { 1.0f, 0.0f, 128 }, Case { 0.0f, 1.0f, 512 } })
    {
        ProcessorHost host;
        for (const auto& spec : ox::stationSpecs)
            host.set (juce::String (spec.idPrefix) + "_bypass", juce::String (spec.idPrefix) == "lim" ? 0.0f : 1.0f);
        host.set ("os_factor", 0.0f);
        host.set ("latency_class", c.classBefore);
        host.set ("lim_look", 1.5f);
        host.prepare (rate, smallBlock);
        auto& p = host.processor;
        p.timerCallback();

        long phase = 0;
        float last = 0.0f;
        const auto play = [&] (int numSamples)
        {
            juce::AudioBuffer<float> buffer (2, smallBlock);
            double largest = 0.0;
            for (int done = 0; done < numSamples; done += smallBlock)
            {
                for (int k = 0; k < smallBlock; ++k)
                {
                    const auto v = (float) (amp * std::sin (2.0 * M_PI * toneHz * (double) (phase + k) / rate));
                    buffer.setSample (0, k, v);
                    buffer.setSample (1, k, v);
                }
                phase += smallBlock;
                host.process (buffer);
                for (int k = 0; k < smallBlock; ++k)
                {
                    const float x = buffer.getSample (0, k);
                    if (phase > smallBlock || k > 0)
                        largest = std::max (largest, (double) std::abs (x - last));
                    last = x;
                }
            }
            return largest;
        };

        play ((int) rate / 2);
        ASSERT_LE (play ((int) rate / 4), bar) << "the steady output already steps";
        host.set ("lim_look", 8.0f);
        double largest = play (c.after);
        ASSERT_GT (p.engine.getFadePosition(), 0) << "the look-ahead fades in";
        const int latency = p.engine.latencySamples;
        host.set ("latency_class", c.classAfter);
        p.timerCallback();
        ASSERT_EQ (p.engine.oversamplingFactor, 1);
        ASSERT_EQ (p.engine.latencySamples, latency) << "the class moves the latency the rack heads for";
        ASSERT_GT (p.engine.getFadePosition(), 0) << "the fade runs on";
        largest = std::max (largest, play ((int) rate / 4));
        EXPECT_LE (largest, bar) << "class " << c.classBefore << " to " << c.classAfter << " after " << c.after << " samples (the tone alone: " << bar / 2.0 << ")";
        EXPECT_EQ (p.getLatencySamples(), latency);
    }
}
