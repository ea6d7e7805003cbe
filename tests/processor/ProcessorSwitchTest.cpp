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
