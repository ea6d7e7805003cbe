#pragma once

#include "engine/DspEngine.h"
#include "engine/RackLayout.h"
#include "support/DefaultSettings.h"

#include <array>
#include <memory>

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

/** A prepared engine holding the rack, settled (no fade running), automatic gain in the mode
    given (0 = "Off"). */
inline std::unique_ptr<DspEngine> makeEngine (double fs, int latencyClass, int factor, const std::array<StationSettings, numStations>& rack, int autoGainMode = 0, int blockSize = 512, int channels = 2)
{
    auto engine = std::make_unique<DspEngine>();
    engine->setLatencyClass (latencyClass);
    engine->prepare (fs, blockSize, channels);
    engine->setOversamplingFactor (factor);
    for (int i = 0; i < numStations; ++i)
        engine->setStationSettings (i, rack[(size_t) i]);
    engine->setRackLayout (layoutOf (rack));
    engine->reset(); // settled: the fade from the constructor's layout is over
    engine->autoGain.setMode (autoGainMode);
    return engine;
}

} // namespace ox::test
