/*
 * Keeps a decaying peak and a one-pole mean square for one signal, fed either sample by sample
 * through push or a block at a time through summarise and then apply. prepare derives the
 * mean-square coefficient from the window length and rate and the peak's fall from the
 * oversampling factor, then clears both levels. summarise reduces a block to a weighted sum and a
 * weighted maximum using power tables the caller supplies, choosing an AVX2 or a two-wide path at
 * run time; sample k lands in lane k % 8 on both paths, so they round alike. crestDb reads the
 * state as peak over RMS in decibels.
 */
#include "LevelWindow.h"

#include "SimdDispatch.h"

#include <algorithm>
#include <cmath>

namespace ox
{

void LevelWindow::prepare (double windowSeconds, double rate, int oversamplingFactor) noexcept
{
    const double samples = windowSeconds * rate;
    // A window of zero samples or fewer (or NaN) gives coefficient 0, so the mean square is just
    // the last squared sample. Example: 0.3 s at 48 kHz is 14400 samples, giving exp (-1 / 14400),
    // about 0.99993.
    coefficient = samples > 0.0 ? std::exp (-1.0 / samples) : 0.0;
    peakDecay = peakDecayAt (oversamplingFactor);
    reset();
}

double LevelWindow::peakDecayAt (int oversamplingFactor) noexcept
{
    // Example: factor 4 gives 0.99999^(1/4), about 0.9999975 a sample, so four oversampled samples
    // fall as far as one host sample.
    return oversamplingFactor <= 1 ? 0.99999 : std::pow (0.99999, 1.0 / (double) oversamplingFactor);
}

void LevelWindow::reset() noexcept
{
    peak = 0.0;
    meanSquare = 0.0;
}

void LevelWindow::push (const float* samples, int numSamples) noexcept
{
    // Locals keep both recursions in registers; the loop is the engine's per-station cost.
    double p = peak, ms = meanSquare;
    const double c = coefficient, oneMinusC = 1.0 - coefficient, decay = peakDecay;

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = (double) samples[i];
        p = std::max (std::abs (x), decay * p);
        ms = oneMinusC * (x * x) + c * ms;
    }

    peak = p;
    meanSquare = ms;
}

namespace
{
    using Vec2 = double __attribute__ ((vector_size (16)));
    using Vec4 = double __attribute__ ((vector_size (32)));
    using Bits2 = long long __attribute__ ((vector_size (16)));
    using Bits4 = long long __attribute__ ((vector_size (32)));

    // Weighted by the decay each sample still has to go through: a sum and a maximum with no
    // recursion, kept in eight independent lanes (sample k in lane k % 8) so they do not wait
    // on each other: two vectors of four even at the widest, as one accumulating vector would
    // wait on its own sum at every step. Each lane rounds alike whatever the width.
    template <typename Vec, typename Bits>
    __attribute__ ((always_inline)) inline LevelWindow::BlockSummary summariseLanes (const float* samples,
                                                                                     int numSamples,
                                                                                     double coefficient,
                                                                                     const double* meanSquarePowers,
                                                                                     const double* peakPowers) noexcept
    {
        constexpr int lanes = 8;
        constexpr int width = (int) (sizeof (Vec) / sizeof (double));
        constexpr int groups = lanes / width;
        static_assert (width * groups == lanes);

        // Both pointers sit at power n - 1, so weights[-k] is the power n - 1 - k: the newest
        // sample gets weight 1 and the oldest gets power n - 1.
        const double* msWeights = meanSquarePowers + numSamples - 1;
        const double* peakWeights = peakPowers + numSamples - 1;
        Bits magnitude, reverse;
        for (int j = 0; j < width; ++j)
        {
            // The mask clears the sign bit, giving |x| without a branch.
            magnitude[j] = 0x7fffffffffffffffLL;
            reverse[j] = width - 1 - j;
        }
        Vec sumLanes[groups] {}, peakLanes[groups] {};

        int k = 0;
        for (; k + lanes <= numSamples; k += lanes)
            for (int g = 0; g < groups; ++g)
            {
                const int first = k + g * width;
                Vec x;
                for (int j = 0; j < width; ++j)
                    x[j] = (double) samples[first + j];

                // Lane j takes the weight at -(first + j): `width` in a row, read backwards.
                Vec msw, pw;
                // Loads the weights for samples first + width - 1 down to first in ascending
                // memory order; the shuffle reverses them. Example: width 4, first 0, n 10 loads
                // indices 6..9, and lane 0 ends up with index 9 = n - 1 - 0.
                __builtin_memcpy (&msw, msWeights - first - (width - 1), sizeof (msw));
                __builtin_memcpy (&pw, peakWeights - first - (width - 1), sizeof (pw));
                msw = __builtin_shuffle (msw, reverse);
                pw = __builtin_shuffle (pw, reverse);

                sumLanes[g] += msw * (x * x);
                const Vec p = pw * (Vec) ((Bits) x & magnitude);
                peakLanes[g] = p > peakLanes[g] ? p : peakLanes[g];
            }

        double sums[lanes], peaks[lanes];
        for (int lane = 0; lane < lanes; ++lane)
        {
            sums[lane] = sumLanes[lane / width][lane % width];
            peaks[lane] = peakLanes[lane / width][lane % width];
        }

        // The last fewer-than-eight samples all go into lane 0, after the lanes have been
        // unpacked.
        for (; k < numSamples; ++k)
        {
            const double x = (double) samples[k];
            sums[0] += msWeights[-k] * (x * x);
            const double p = peakWeights[-k] * std::abs (x);
            peaks[0] = p > peaks[0] ? p : peaks[0];
        }

        // A fixed pairwise order, so the sum does not depend on the vector width.
        const double sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
        double peak = peaks[0];
        for (int lane = 1; lane < lanes; ++lane)
            peak = std::max (peak, peaks[lane]);

        LevelWindow::BlockSummary summary;
        // The whole block's decay on the old state; reading index numSamples needs tables with
        // numSamples + 1 entries.
        summary.meanSquareDecay = meanSquarePowers[numSamples];
        summary.meanSquareInput = (1.0 - coefficient) * sum;
        summary.peakDecay = peakPowers[numSamples];
        summary.peak = peak;
        return summary;
    }

    LevelWindow::BlockSummary summarisePlain (const float* samples, int numSamples, double coefficient, const double* ms, const double* pk) noexcept
    {
        return summariseLanes<Vec2, Bits2> (samples, numSamples, coefficient, ms, pk);
    }

    OX_TARGET_AVX2 LevelWindow::BlockSummary summariseAvx2 (const float* samples, int numSamples, double coefficient, const double* ms, const double* pk) noexcept
    {
        return summariseLanes<Vec4, Bits4> (samples, numSamples, coefficient, ms, pk);
    }
} // namespace

LevelWindow::BlockSummary LevelWindow::summarise (const float* samples,
                                                  int numSamples,
                                                  double coefficient,
                                                  const double* meanSquarePowers,
                                                  const double* peakPowers) noexcept
{
    // Chosen per call from the run-time CPU check; both paths give the same result.
    if (simd::useAvx2())
        return summariseAvx2 (samples, numSamples, coefficient, meanSquarePowers, peakPowers);
    return summarisePlain (samples, numSamples, coefficient, meanSquarePowers, peakPowers);
}

float LevelWindow::crestDb() const noexcept
{
    // Below these floors the window counts as silent and reads 0 dB instead of taking the log of
    // zero.
    if (peak <= 1.0e-9 || meanSquare <= 1.0e-24)
        return 0.0f;

    return (float) (20.0 * std::log10 (std::max (peak, 1.0e-12)) - 10.0 * std::log10 (meanSquare));
}

} // namespace ox
