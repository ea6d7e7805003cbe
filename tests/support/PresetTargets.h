#pragma once

#include "support/PresetIndex.h"
#include "support/ProcessorHost.h"

#include <array>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

/** Two factory presets and the stations each hands the engine. */
struct PresetPair
{
    PresetPair (const std::string& firstName, const std::string& secondName)
        : first (presetIndex (firstName)), second (presetIndex (secondName)),
          firstStations (stationsOfPreset (first)), secondStations (stationsOfPreset (second))
    {
    }

    /** 0 when the target holds the first preset's stations, 1 the second's, else -1. */
    int heldBy (const ox::RackTarget& target) const
    {
        return targetHolds (target, firstStations) ? 0 : (targetHolds (target, secondStations) ? 1 : -1);
    }

    int first, second;
    Stations firstStations, secondStations;
};

/** What the engine is handed while the presets of a pair take turns on another thread: from
    the first preset on, every target holds one preset or the other, and carries the design
    estimate (by its revision) of the preset it holds. */
class HandOverLog
{
public:
    explicit HandOverLog (const PresetPair& pairToWatch) : pair (pairToWatch) { entries.reserve (capacity); }

    /** Audio thread, after each block: the engine's newest target. Allocates nothing. */
    void note (const ox::RackTarget& target)
    {
        const Entry entry { pair.heldBy (target), target.designRevision };
        if (entry.held == last.held && entry.revision == last.revision)
            return;
        last = entry;
        if (entries.size() < capacity)
            entries.push_back (entry);
    }

    /** Message thread, once a preset of the pair was applied: the revision of its estimate. */
    void applied (int preset, int revision) { revisions[revision] = preset == pair.first ? 0 : 1; }

    /** After both threads are done: targets that held part of each preset. */
    int mixedTargets() const
    {
        int mixed = 0;
        bool presetArrived = false;
        for (const auto& entry : entries)
        {
            presetArrived = presetArrived || entry.held >= 0;
            mixed += presetArrived && entry.held < 0 ? 1 : 0;
        }
        return mixed;
    }

    /** ... and targets that held one preset with the other one's estimate. */
    int estimatesOfTheOtherPreset() const
    {
        int wrong = 0;
        for (const auto& entry : entries)
        {
            const auto found = revisions.find (entry.revision);
            wrong += entry.held >= 0 && found != revisions.end() && found->second != entry.held ? 1 : 0;
        }
        return wrong;
    }

    /** The targets of a preset whose estimate's revision is known: what the check above saw. */
    int targetsWithAKnownEstimate() const
    {
        int known = 0;
        for (const auto& entry : entries)
            known += entry.held >= 0 && revisions.count (entry.revision) > 0 ? 1 : 0;
        return known;
    }

private:
    struct Entry
    {
        int held = -2;
        int revision = -1;
    };
    static constexpr size_t capacity = 1 << 16;
    const PresetPair& pair;
    std::vector<Entry> entries;
    Entry last;
    std::map<int, int> revisions; // revision -> 0 or 1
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
