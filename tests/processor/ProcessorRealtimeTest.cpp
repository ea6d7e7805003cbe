// The audio thread must never wait for the heap or for another thread.
#include "presets/FactoryPreset.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/ProcessorHost.h"

#include <gtest/gtest.h>

#include <functional>

using ox::test::ProcessorHost;
using ox::test::Signal;

namespace
{
struct Counts
{
    int64_t allocations = 0;
    int64_t locks = 0;
};

/** One processBlock inside both counters. The host's callback lock is taken outside them. */
Counts countedBlock (ProcessorHost& host, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock hostLock (host.processor.getCallbackLock());

    Counts counts;
    {
        ox::test::AllocationCounter allocations;
        ox::test::LockCounter locks;
        host.processor.processBlock (buffer, midi);
        counts = { allocations.count(), locks.count() };
    }
    return counts;
}
} // namespace

TEST (ProcessorRealtime, ProcessBlockNeitherAllocatesNorLocks)
{
    struct Case
    {
        int channels, latencyClass, osChoice;
    };
    const Case cases[] = { { 2, 1, 2 }, { 2, 0, 0 }, { 2, 2, 4 }, { 1, 1, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, class " + juce::String (c.latencyClass) + ", os choice "
                      + juce::String (c.osChoice));
        ProcessorHost host (c.channels);
        host.set ("latency_class", (float) c.latencyClass);
        host.set ("os_factor", (float) c.osChoice);
        for (int i = 0; i < ox::numStations; ++i) // every station and its emphasis in the path
        {
            const juce::String prefix (ox::stationSpecs[i].idPrefix);
            host.set (prefix + "_bypass", 0.0f);
            host.set (prefix + "_emph_on", 1.0f);
            host.set (prefix + "_mus_on", 1.0f);
            host.set (prefix + "_auto_stage", 1.0f);
        }
        host.prepare (48000.0, 512);
        host.processor.timerCallback();

        std::mt19937 rng (8);
        juce::AudioBuffer<float> buffer (c.channels, 512);
        // Blocks of every kind: the announced size, a longer and a shorter one, an empty one,
        // a parameter change, a new rack order (a bank crossfade), master bypass, delta, new
        // models and look-aheads (crossfades of their own, one during another), and presets
        // (a whole-rack emphasis, stations switched on, the automatic gain carried through the
        // fade, and another mode chosen during its warm-up), applied between blocks as the preset
        // browser does.
        const auto preset = [&] (const char* name)
        {
            const auto& table = ox::factoryPresets();
            for (size_t i = 0; i < table.size(); ++i)
                if (juce::String (table[i].name) == name)
                    host.processor.presetManager.applyFactoryPreset ((int) i);
        };
        const std::function<void()> changes[] = {
            [] {},
            [] {},
            [&]
            { host.set ("sat_drive", 12.0f); },
            [&]
            { host.set ("up_pos", 0.0f); },
            [] {},
            [&]
            { host.set ("lim_bypass", 1.0f); },
            [&]
            { host.set ("bypass", 1.0f); },
            [&]
            { host.set ("delta", 1.0f); host.set ("bypass", 0.0f); },
            [&]
            { host.set ("autogain_mode", 2.0f); },
            [&]
            { host.set ("sat_model", 4.0f); host.set ("lim_look", 3.2f); host.set ("delta", 0.0f); },
            [&]
            { host.set ("lim_model", 3.0f); host.set ("up_model", 2.0f); },
            [&]
            { preset ("Tilt Into The Curve"); },
            [] {},
            [&]
            { preset ("Kit Loud & Flat"); },
            [] {},
            [&]
            { host.set ("autogain_mode", 0.0f); }, // while the preset still warms up
            [] {},
        };
        const int lengths[] = { 512, 1500, 100, 0, 512, 512, 512, 33, 512, 512, 512, 512, 1500, 512, 1500, 512, 1500 };
        static_assert (std::size (lengths) == std::size (changes));

        int64_t position = 0;
        for (size_t b = 0; b < std::size (lengths); ++b)
        {
            changes[b]();
            buffer.setSize (c.channels, lengths[b], false, false, true);
            ox::test::fill (buffer, Signal::noise, 48000.0, position, rng);
            const auto counts = countedBlock (host, buffer);
            EXPECT_EQ (counts.allocations, 0) << "block " << b;
            EXPECT_EQ (counts.locks, 0) << "block " << b;
            position += lengths[b];
        }
    }
}
