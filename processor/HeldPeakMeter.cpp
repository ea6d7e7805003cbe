#include "HeldPeakMeter.h"

#include <algorithm>
#include <cmath>

namespace ox
{

void HeldPeakMeter::setSampleRate (double sampleRate) noexcept
{
    // A hold that runs keeps what is left of its half second, counted at the new rate.
    const int newHoldSamples = (int) (sampleRate * 0.5);
    if (holdSamples > 0)
        hold = (int) std::lround ((double) hold * (double) newHoldSamples / (double) holdSamples);
    holdSamples = newHoldSamples;
    releaseFactor = std::pow (10.0, -(20.0 / sampleRate) / 20.0);
    releaseLength = 0;
}

namespace
{
    using Float4 = float __attribute__ ((vector_size (16)));
    using UnalignedFloat4 = float __attribute__ ((vector_size (16), aligned (4), may_alias));
    using Int4 = int __attribute__ ((vector_size (16)));

    // The largest magnitude of the block over one or two channels, eight running maxima side by
    // side; a NaN compares false and leaves the maximum as it was.
    float largestMagnitude (const float* first, const float* second, int n) noexcept
    {
        const Int4 noSign = { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
        const auto magnitudes = [&] (const float* x)
        { return (Float4) ((Int4) * reinterpret_cast<const UnalignedFloat4*> (x) & noSign); };

        Float4 low {}, high {};
        for (const float* x : { first, second })
        {
            if (x == nullptr)
                continue;
            for (int k = 0; k + 8 <= n; k += 8)
            {
                const Float4 a = magnitudes (x + k), b = magnitudes (x + k + 4);
                low = a > low ? a : low;
                high = b > high ? b : high;
            }
        }
        const Float4 both = low > high ? low : high;
        float top = std::max (std::max (both[0], both[1]), std::max (both[2], both[3]));
        for (int k = n - n % 8; k < n; ++k)
        {
            top = std::max (top, std::abs (first[k]));
            if (second != nullptr)
                top = std::max (top, std::abs (second[k]));
        }
        return top;
    }

    float magnitudeAt (const float* first, const float* second, int k) noexcept
    {
        const float a = std::abs (first[k]);
        return second != nullptr ? std::fmax (a, std::abs (second[k])) : a;
    }
} // namespace

void HeldPeakMeter::pushBlock (const float* first, const float* second, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const double top = (double) largestMagnitude (first, second, numSamples);

    if (hold >= numSamples)
    {
        // The hold outlasts the block: the peak only rises, to the block's largest sample when
        // that reaches it, and the hold restarts at the last such sample.
        if (top >= peak)
        {
            int last = numSamples - 1;
            while (last > 0 && ! ((double) magnitudeAt (first, second, last) == top))
                --last;
            peak = top;
            hold = holdSamples - (numSamples - 1 - last);
        }
        else
        {
            hold -= numSamples;
        }
        return;
    }

    if (numSamples != releaseLength)
    {
        releaseLength = numSamples;
        blockRelease = std::pow (releaseFactor, (double) numSamples);
    }
    if (hold == 0 && top < peak * blockRelease && peak * blockRelease > 1.0e-12)
    {
        // Falling all through the block, below every step of the fall.
        peak *= blockRelease;
        return;
    }

    for (int k = 0; k < numSamples; ++k)
        push ((double) magnitudeAt (first, second, k));
}

} // namespace ox
