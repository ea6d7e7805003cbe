#pragma once

#include "StationType.h"

namespace ox
{

/** A bank's running order and the six stations' bypass flags. The flags only take part in
    the comparison: flipping a bypass is faded like a reorder, the station itself does the
    bypassing from its settings. */
struct RackLayout
{
    int order[numStations] { 0, 1, 2, 3, 4, 5 }; // station type at each rack position
    bool bypass[numStations] {}; // indexed by station type
};

bool operator== (const RackLayout& a, const RackLayout& b) noexcept;
inline bool operator!= (const RackLayout& a, const RackLayout& b) noexcept { return ! (a == b); }

/** The station types ordered by their position values, ascending; equal positions keep
    ascending station type. The bypass flags are copied unchanged. */
RackLayout sortStagesByPosition (const float positions[numStations], const bool bypass[numStations]) noexcept;

} // namespace ox
