#pragma once

#include "engine/HoldAndFall.h"

namespace ox
{

/** The held peak of the louder channel at each sample, for the header's output level: a new
    maximum holds for half a second, then falls 20 dB/s, as the automatic gain's detectors do. */
struct HeldPeakMeter
{
    double peak = 0.0; // linear
    int hold = 0; // samples the peak still holds before it falls
    int holdSamples = 24000; // half a second
    double releaseFactor = 1.0; // per sample: 20 dB/s
    int releaseLength = 0; // block length whose fall is in blockRelease
    double blockRelease = 1.0; // releaseFactor^releaseLength

    /** Sets the hold and the fall for a new sample rate. The peak stays, and a running hold
        keeps the time it has left. */
    void setSampleRate (double sampleRate) noexcept;

    /** One sample's step: hold a new maximum, else count the hold down, then fall. */
    void push (double magnitude) noexcept
    {
        holdAndFall (peak, hold, magnitude, holdSamples, releaseFactor);
    }

    /** push on every sample of a block, with the larger magnitude of the two channels at each
        (second may be null for one channel; a NaN never raises the peak). A block that neither
        raises the peak nor ends a hold is taken in one step. */
    void pushBlock (const float* first, const float* second, int numSamples) noexcept;
};

} // namespace ox
