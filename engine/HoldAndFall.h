#pragma once

namespace ox
{

/** One sample of a held peak detector: a new maximum holds for holdSamples, then the peak falls
    by releaseFactor a sample (a NaN never raises it). */
inline void holdAndFall (double& peak, int& hold, double x, int holdSamples, double releaseFactor) noexcept
{
    if (x >= peak)
    {
        peak = x;
        hold = holdSamples;
    }
    else if (hold > 0)
    {
        --hold;
    }
    else if (peak > 1.0e-12)
    {
        peak *= releaseFactor;
    }
}

} // namespace ox
