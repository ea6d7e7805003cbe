#pragma once

namespace ox
{

/** How far and how long the output goes above a ceiling: both maxima decay slowly once the
    signal is back below it, so the editor can show recent overs. */
struct LevelStatsMeter
{
    double maxOvershootDb = 0.0; // decaying largest excursion above the ceiling, dB
    int overRun = 0; // samples in the current run above the ceiling
    double maxOverRun = 0.0; // decaying longest run, samples
    int decayLength = 0; // block length whose decay is in blockDecay
    double blockDecay = 1.0; // 0.99999^decayLength

    void addSample (float sample, double ceiling) noexcept;

    /** addSample on every sample of a block. A block that stays at or below the ceiling decays
        both maxima in one step, by 0.99999^n, which rounds differently from n steps. */
    void addBlock (const float* samples, int numSamples, double ceiling) noexcept { addBlock (samples, nullptr, numSamples, ceiling); }

    /** addBlock on the larger magnitude of two channels at each sample, so that an over in
        either counts (second may be null for one channel). */
    void addBlock (const float* first, const float* second, int numSamples, double ceiling) noexcept;

    void clear() noexcept
    {
        maxOvershootDb = 0.0;
        overRun = 0;
        maxOverRun = 0.0;
    }
};

} // namespace ox
