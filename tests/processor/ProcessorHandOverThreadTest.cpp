// The hand-over from the parameters to the engine with the audio on a thread of its own, as a
// host runs it: presets set on the message thread while blocks run free.
#include "presets/FactoryPreset.h"
#include "support/PresetIndex.h"
#include "support/ProcessorHost.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using ox::test::presetIndex;
using ox::test::ProcessorHost;

namespace
{
using Stations = std::array<ox::StationSettings, ox::numStations>;

// The stations' settings a processor of its own hands its engine for the preset.
Stations settingsOf (int preset)
{
    ProcessorHost host;
    host.prepare (48000.0, 64);
    host.processor.presetManager.applyFactoryPreset (preset);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    host.process (buffer);
    Stations stations;
    for (int i = 0; i < ox::numStations; ++i)
        stations[(size_t) i] = host.processor.engine.getTarget().stations[i];
    return stations;
}

bool holds (const ox::RackTarget& target, const Stations& stations)
{
    for (int i = 0; i < ox::numStations; ++i)
        if (! (target.stations[i] == stations[(size_t) i]))
            return false;
    return true;
}
} // namespace

TEST (ProcessorHandOverThreads, APresetIsHandedOverWholeOrNotAtAll)
{
    // Two presets that differ in every station, set one after the other on this thread while
    // blocks of 2 samples run free on another. A block that read the parameters while the next preset
    // began to be set has read part of each: it must hand nothing over. Every target the engine
    // is handed holds one preset or the other.
    const int first = presetIndex ("Pick Attack"), second = presetIndex ("Room Explode");
    const auto firstSettings = settingsOf (first), secondSettings = settingsOf (second);

    // At 1x and in short blocks the read of the parameters takes a good part of each block.
    ProcessorHost host;
    host.set ("os_factor", 0.0f);
    host.set ("latency_class", 0.0f);
    host.prepare (48000.0, 2);
    std::atomic<bool> done { false };
    std::atomic<int> wholeSounds { 0 }, mixed { 0 };
    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 2);
        juce::Random random (7);
        ox::RackTarget last;
        while (! done.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 2; ++k)
                    buffer.setSample (c, k, 0.1f * (random.nextFloat() - 0.5f));
            host.process (buffer);

            // The engine is the audio thread's own: read here, between blocks. From the first
            // preset on, every target it is handed holds one preset or the other.
            const auto& target = host.processor.engine.getTarget();
            if (target.entry == ox::RackTarget::Entry::wholeSound && target.designRevision != last.designRevision)
                ++wholeSounds;
            bool same = true;
            for (int i = 0; i < ox::numStations; ++i)
                same = same && target.stations[i] == last.stations[i];
            if (wholeSounds.load() > 0 && ! same && ! holds (target, firstSettings) && ! holds (target, secondSettings))
                ++mixed;
            last = target;
        } });

    // Meanwhile a host's automation moves the volume on a third thread, so that the audio
    // thread reads every parameter at nearly every block, and a preset that starts is as likely
    // to start inside such a read as outside it.
    std::atomic<bool> presetsDone { false };
    std::thread automation ([&]
                            {
        for (int i = 0; ! presetsDone.load(); ++i)
        {
            host.set ("out_gain", (float) (i % 7) * 0.01f);
            std::this_thread::yield();
        } });

    juce::Random random (11);
    for (int i = 0; i < 120; ++i)
    {
        host.processor.presetManager.applyFactoryPreset (i % 2 == 0 ? second : first);
        std::this_thread::sleep_for (std::chrono::microseconds (500 + random.nextInt (1500)));
    }
    presetsDone.store (true);
    automation.join();
    done.store (true);
    audio.join();

    EXPECT_EQ (mixed.load(), 0) << "of " << wholeSounds.load() << " whole sounds handed over";
    EXPECT_GT (wholeSounds.load(), 0);
}
