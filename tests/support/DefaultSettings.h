#pragma once

#include "engine/StationSettings.h"
#include "engine/StationType.h"
#include "processor/ParameterLayout.h"

#include <array>

namespace ox::test
{

/** The settings a station gets from the parameters' defaults (what a fresh processor hands
    the engine), built from the layout's own default tables. */
inline StationSettings defaultStationSettings (int station)
{
    const auto& d = stationParameterDefaults[station];
    StationSettings s;
    s.bypass = d.bypassed;
    s.thresholdDb = d.thresholdDb;
    s.ratio = d.ratio;
    s.attackMs = d.attackMs;
    s.releaseMs = d.releaseMs;
    s.kneeDb = d.kneeDb;
    s.blend = d.blend;
    s.driveDb = d.driveDb;
    s.rmsWindowMs = d.rmsWindowMs;
    s.model = defaultModelIndex[station];
    s.upMaxDb = 12.0f;
    s.upFloorDb = -55.0f;
    s.mix = 1.0f;
    s.emphasisRoute = 2;
    s.emphasisScope = 1;
    for (int n = 0; n < 4; ++n)
    {
        s.emphasis.bands[n].type = n == 0 ? 1 : 0;
        s.emphasis.bands[n].freq = bandFrequencyDefaults[n];
        s.emphasis.bands[n].gain = n == 0 ? -6.0f : 0.0f;
    }
    return s;
}

inline std::array<StationSettings, numStations> defaultRack()
{
    std::array<StationSettings, numStations> rack;
    for (int i = 0; i < numStations; ++i)
        rack[(size_t) i] = defaultStationSettings (i);
    return rack;
}

/** The default rack with every station bypassed. */
inline std::array<StationSettings, numStations> allBypassed()
{
    auto rack = defaultRack();
    for (auto& s : rack)
        s.bypass = true;
    return rack;
}

} // namespace ox::test
