#pragma once

#include "engine/StationSettings.h"

namespace ox
{

/** The push amount from the "push" value: 0 gives 0, 1 gives 1, 0.5 about 0.392. */
float pushCurve (float push) noexcept;

/** One "Push" turn drives every active station harder at once: lower compressor thresholds,
    more upward gain, more drive into the saturation and the clipper. The limiter is left alone. */
StationSettings applyPush (StationSettings settings, int stationType, float pushAmount) noexcept;

} // namespace ox
