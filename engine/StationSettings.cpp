/*
 * Exact, field-by-field equality for emphasis bands, emphasis configs and station settings, with
 * the station comparison reaching into its nested emphasis. StationProcessor::setSettings uses it
 * to decide whether anything must be derived again.
 */
#include "engine/StationSettings.h"

namespace ox
{

bool operator== (const EmphasisBandConfig& a, const EmphasisBandConfig& b) noexcept
{
    return a.type == b.type && a.freq == b.freq && a.gain == b.gain && a.q == b.q && a.on == b.on;
}

bool operator== (const EmphasisConfig& a, const EmphasisConfig& b) noexcept
{
    // All four bands are checked through the inline != (the negated band ==), and the first
    // differing band ends the search.
    for (int n = 0; n < 4; ++n)
        if (a.bands[n] != b.bands[n])
            return false;

    return a.musicalOn == b.musicalOn && a.musicalNote == b.musicalNote && a.musicalGain == b.musicalGain
           && a.musicalQ == b.musicalQ && a.partials == b.partials && a.mirror == b.mirror;
}

bool operator== (const StationSettings& a, const StationSettings& b) noexcept
{
    // Every field counts, the emphasis too. A NaN in any float makes settings unequal even to
    // themselves, so setSettings then restarts the auto-stage measurement on every call.
    return a.bypass == b.bypass && a.mix == b.mix && a.model == b.model && a.thresholdDb == b.thresholdDb
           && a.ratio == b.ratio && a.attackMs == b.attackMs && a.releaseMs == b.releaseMs && a.kneeDb == b.kneeDb
           && a.blend == b.blend && a.rmsWindowMs == b.rmsWindowMs && a.upMaxDb == b.upMaxDb
           && a.upFloorDb == b.upFloorDb && a.driveDb == b.driveDb && a.hardness == b.hardness
           && a.asymmetry == b.asymmetry && a.ceilingDb == b.ceilingDb && a.lookaheadMs == b.lookaheadMs
           && a.attackShape == b.attackShape && a.outputGainDb == b.outputGainDb && a.autoStage == b.autoStage
           && a.emphasisOn == b.emphasisOn && a.emphasisRoute == b.emphasisRoute
           && a.emphasisScope == b.emphasisScope && a.emphasis == b.emphasis;
}

} // namespace ox
