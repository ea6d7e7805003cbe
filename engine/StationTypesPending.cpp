#include "engine/StationProcessor.h"

// Placeholder type operations for the saturation, limiter and clipper stations, so that the
// station frame links and runs; the real operations replace this file.

namespace ox
{

void StationProcessor::processVuravazovi (float* const*, int, int) noexcept
{
    gainReductionDb = 0.0f;
}

void StationProcessor::processLimiter (float* const*, int, int) noexcept
{
    gainReductionDb = 0.0f;
}

void StationProcessor::processClipper (float* const*, int, int) noexcept
{
    gainReductionDb = 0.0f;
}

} // namespace ox
