#pragma once

#include "engine/RackLayout.h"
#include "engine/StationSettings.h"
#include "engine/StationType.h"

namespace ox
{

/** Everything one change hands the engine: what the rack is to play, how that comes in, and
    the automatic gain that goes with it. The owner hands over a whole target whenever any part
    of it moved; the engine keeps the newest and heads for it (see DspEngine::setTarget). */
struct RackTarget
{
    /** How the change comes in. */
    enum class Entry
    {
        /** A control: what a station takes without a jump changes at once; a layout, a bypass,
            a model and the like fade in over 20 ms. */
        control,
        /** A whole new sound (a preset, a restored state, a stage gain that waited for its
            estimate): everything runs 50 ms unheard and then fades in over 20 ms, a stage gain
            that measures anew starts from stageGainDb, and in "Auto (Static)" the automatic
            gain moves to designEstimateDb with the fade. */
        wholeSound
    };

    StationSettings stations[numStations]; // by station type, with "Push" applied
    RackLayout layout; // its bypass flags are the stations' own
    Entry entry = Entry::control;

    double designEstimateDb = 0.0; // the automatic gain's estimate for these settings, dB
    /** Counts the estimates that restart the automatic gain's learning: a new one restarts it. */
    int designRevision = 0;
    /** By station type, dB: the automatic stage gain the estimate counts on; a whole sound
        starts a stage gain that measures anew from here rather than from 0 dB. */
    float stageGainDb[numStations] {};
};

} // namespace ox
