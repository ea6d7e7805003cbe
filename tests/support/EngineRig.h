#pragma once

#include "engine/DspEngine.h"
#include "engine/RackLayout.h"
#include "support/DefaultSettings.h"

#include <array>
#include <memory>
#include <optional>

namespace ox::test
{

/** The layout that bypasses exactly the rack's bypassed stations, in the default order. */
inline RackLayout layoutOf (const std::array<StationSettings, numStations>& rack)
{
    RackLayout layout;
    for (int i = 0; i < numStations; ++i)
        layout.bypass[i] = rack[(size_t) i].bypass;
    return layout;
}

/** A design estimate for the automatic gain, and the revision it comes with. */
struct DesignEstimate
{
    double db = 0.0;
    int revision = 0;
};

/** Hands the engine a target: the rack's settings in the order of the layout given, each
    station's bypass the layout's, with the estimate given or else the one it has. */
inline void handOver (DspEngine& engine, std::array<StationSettings, numStations> rack, const RackLayout& layout,
                      RackTarget::Entry entry = RackTarget::Entry::control, std::optional<DesignEstimate> estimate = std::nullopt)
{
    auto target = engine.getTarget();
    if (estimate.has_value())
    {
        target.designEstimateDb = estimate->db;
        target.designRevision = estimate->revision;
    }
    for (int i = 0; i < numStations; ++i)
    {
        rack[(size_t) i].bypass = layout.bypass[i];
        target.stations[i] = rack[(size_t) i];
    }
    target.layout = layout;
    target.entry = entry;
    engine.setTarget (target);
}

/** The rack's settings in the order the engine heads for, each station's bypass its own. */
inline void handOver (DspEngine& engine, const std::array<StationSettings, numStations>& rack)
{
    auto layout = engine.getTarget().layout;
    for (int i = 0; i < numStations; ++i)
        layout.bypass[i] = rack[(size_t) i].bypass;
    handOver (engine, rack, layout);
}

/** A new layout, the settings as the engine heads for them but for the layout's bypasses. */
inline void handOverLayout (DspEngine& engine, const RackLayout& layout)
{
    std::array<StationSettings, numStations> rack;
    for (int i = 0; i < numStations; ++i)
        rack[(size_t) i] = engine.getTarget().stations[i];
    handOver (engine, rack, layout);
}

/** A prepared engine holding the rack, settled (no fade running), automatic gain in the mode
    given (0 = "Off"). */
inline std::unique_ptr<DspEngine> makeEngine (double fs, int latencyClass, int factor, const std::array<StationSettings, numStations>& rack, int autoGainMode = 0, int blockSize = 512, int channels = 2)
{
    auto engine = std::make_unique<DspEngine>();
    engine->setLatencyClass (latencyClass);
    engine->prepare (fs, blockSize, channels);
    engine->setOversamplingFactor (factor);
    handOver (*engine, rack, layoutOf (rack));
    engine->reset(); // settled: the fade from the constructor's layout is over
    engine->autoGain.setMode (autoGainMode);
    return engine;
}

} // namespace ox::test
