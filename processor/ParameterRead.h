#pragma once

#include <atomic>
#include <cmath>

namespace ox
{

/** A cached parameter value, or the fallback when the value is not a finite number. */
inline float readValue (const std::atomic<float>* value, float fallback) noexcept
{
    const float v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

/** A choice parameter's index, truncated toward zero as the audio side reads it. */
inline int readIndex (const std::atomic<float>* value, int fallback) noexcept
{
    const float v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) && std::abs (v) < 1.0e6f ? (int) v : fallback;
}

} // namespace ox
