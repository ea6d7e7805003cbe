/*
 * Shapes the push control into one amount, then raises each station type's setting by it, held
 * within a fixed limit.
 */
#include "processor/PushControl.h"

#include "engine/StationType.h"

#include <algorithm>
#include <cmath>

namespace ox
{

float pushCurve (float push) noexcept
{
    // Written so that a NaN push reads as no push at all.
    if (! (push > 0.0f))
        return 0.0f;
    // Values above 1 count as 1, so 0.5 gives 0.5^1.35, about 0.392.
    return std::pow (std::min (push, 1.0f), 1.35f);
}

StationSettings applyPush (StationSettings s, int stationType, float p) noexcept
{
    if (! (p > 0.0f) || s.bypass)
        return s;

    switch (stationType)
    {
        case fast:
        // At full push, a -20 dB threshold falls to -32 dB, and no threshold goes below -60 dB.
        case slow: s.thresholdDb = std::max (s.thresholdDb - 12.0f * p, -60.0f); break;
        case up: s.upMaxDb = std::min (s.upMaxDb + 6.0f * p, 24.0f); break;
        case sat: s.driveDb = std::min (s.driveDb + 9.0f * p, 36.0f); break;
        case clip: s.driveDb = std::min (s.driveDb + 6.0f * p, 36.0f); break;
        default: break;
    }
    return s;
}

} // namespace ox
