#pragma once

#include "support/PresetIndex.h"
#include "support/ProcessorHost.h"

#include <array>
#include <atomic>
#include <string>
#include <thread>

namespace ox::test
{

using Stations = std::array<ox::StationSettings, ox::numStations>;

/** The stations' settings a processor of its own hands its engine for the factory preset. */
inline Stations stationsOfPreset (int preset)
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

inline bool targetHolds (const ox::RackTarget& target, const Stations& stations)
{
    for (int i = 0; i < ox::numStations; ++i)
        if (! (target.stations[i] == stations[(size_t) i]))
            return false;
    return true;
}

inline bool sameStations (const ox::RackTarget& a, const ox::RackTarget& b)
{
    for (int i = 0; i < ox::numStations; ++i)
        if (! (a.stations[i] == b.stations[i]))
            return false;
    return true;
}

/** Two factory presets and the stations each hands the engine. */
struct PresetPair
{
    PresetPair (const std::string& firstName, const std::string& secondName)
        : first (presetIndex (firstName)), second (presetIndex (secondName)),
          firstStations (stationsOfPreset (first)), secondStations (stationsOfPreset (second))
    {
    }

    bool holdsEither (const ox::RackTarget& target) const
    {
        return targetHolds (target, firstStations) || targetHolds (target, secondStations);
    }

    int first, second;
    Stations firstStations, secondStations;
};

/** At 1x and in blocks of 2 samples the read of the parameters takes a good part of each block. */
inline void prepareForShortBlocks (ProcessorHost& host)
{
    host.set ("os_factor", 0.0f);
    host.set ("latency_class", 0.0f);
    host.prepare (48000.0, 2);
}

/** A host's automation moving the volume on a thread of its own for as long as it lives, so
    that nearly every block reads every parameter. */
class VolumeAutomation
{
public:
    explicit VolumeAutomation (ProcessorHost& hostToMove)
        : host (hostToMove), thread ([this]
                                     {
              for (int i = 0; ! done.load(); ++i)
              {
                  host.set ("out_gain", (float) (i % 7) * 0.01f);
                  std::this_thread::yield();
              } })
    {
    }

    ~VolumeAutomation()
    {
        done.store (true);
        thread.join();
    }

private:
    ProcessorHost& host;
    std::atomic<bool> done { false };
    std::thread thread;
};

} // namespace ox::test
