#pragma once

namespace ox
{

/** The six stations of the rack. The number indexes stationSpecs, every per-station
    table and array, and the engine's station slots. */
enum StationType : int
{
    fast = 0,
    slow = 1,
    up   = 2,
    sat  = 3,
    lim  = 4,
    clip = 5
};

constexpr int numStations = 6;

struct StationSpec
{
    const char* idPrefix;    // "fast" ... "clip": every station parameter id starts with it
    const char* displayName; // "Fast Comp" ... "Clipper"
};

inline constexpr StationSpec stationSpecs[numStations] = {
    { "fast", "Fast Comp" },
    { "slow", "Slow Comp" },
    { "up", "Upward Comp" },
    { "sat", "Vuravazovi" },
    { "lim", "Limiter" },
    { "clip", "Clipper" },
};

} // namespace ox
