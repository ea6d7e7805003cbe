/*
 * Measures how far and how long samples go above a ceiling: addSample steps the overshoot, the
 * current run and their decaying maxima per sample, while addBlock first finds the block's largest
 * magnitude and only walks the samples through addSample when that exceeds the ceiling; otherwise
 * it ends the run and decays both maxima with one cached power.
 */
#include "LevelStatsMeter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ox
{

void LevelStatsMeter::addSample (float sample, double ceiling) noexcept
{
    const double a = std::abs ((double) sample);

    if (a > ceiling)
    {
        // Both clamped to 1e-12 so a zero ceiling or sample stays finite; a = 2 over ceiling 1
        // gives about 6.02 dB.
        const double overshoot = 20.0 * std::log10 (std::max (1.0e-12, a)) - 20.0 * std::log10 (std::max (1.0e-12, ceiling));
        ++overRun;
        maxOvershootDb = std::max (overshoot, maxOvershootDb);
        maxOverRun = std::max ((double) overRun, maxOverRun);
    }
    else
    {
        overRun = 0;
        maxOvershootDb *= 0.99999;
        maxOverRun *= 0.99999;
    }
}

void LevelStatsMeter::addBlock (const float* first, const float* second, int numSamples, double ceiling) noexcept
{
    if (numSamples <= 0)
        return;

    // Eight running maxima side by side over both channels; a NaN never counts as over, as in
    // addSample (it compares false and leaves the maximum as it was).
    using Float4 = float __attribute__ ((vector_size (16)));
    using UnalignedFloat4 = float __attribute__ ((vector_size (16), aligned (4), may_alias));
    using Int4 = int __attribute__ ((vector_size (16)));
    const Int4 noSign = { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
    Float4 low {}, high {};
    float largest = 0.0f;
    for (const float* samples : { first, second })
    {
        if (samples == nullptr)
            continue;
        int k = 0;
        for (; k + 8 <= numSamples; k += 8)
        {
            // Clearing the sign bit gives the magnitude without a branch; the unaligned type lets
            // any float pointer load.
            const auto a = (Float4) ((Int4) * reinterpret_cast<const UnalignedFloat4*> (samples + k) & noSign);
            const auto b = (Float4) ((Int4) * reinterpret_cast<const UnalignedFloat4*> (samples + k + 4) & noSign);
            low = a > low ? a : low;
            high = b > high ? b : high;
        }
        // The tail past the last full eight, e.g. 5 samples of 13.
        for (; k < numSamples; ++k)
            largest = std::max (largest, std::abs (samples[k]));
    }
    for (int j = 0; j < 4; ++j)
        largest = std::max ({ largest, low[j], high[j] });

    if ((double) largest > ceiling)
    {
        // fmax returns the other channel when one is NaN.
        for (int k = 0; k < numSamples; ++k)
            addSample (second != nullptr ? std::fmax (std::abs (first[k]), std::abs (second[k])) : first[k], ceiling);
        return;
    }

    // The power is recomputed only when the block length changes.
    if (numSamples != decayLength)
    {
        decayLength = numSamples;
        blockDecay = std::pow (0.99999, (double) numSamples);
    }
    overRun = 0;
    maxOvershootDb *= blockDecay;
    maxOverRun *= blockDecay;
}

} // namespace ox
