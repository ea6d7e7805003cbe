#include "LevelWindow.h"

#include <algorithm>
#include <cmath>

namespace ox
{

void LevelWindow::prepare (double windowSeconds, double rate) noexcept
{
    const double samples = windowSeconds * rate;
    coefficient = samples > 0.0 ? std::exp (-1.0 / samples) : 0.0;
    reset();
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
    const double c = coefficient, oneMinusC = 1.0 - coefficient;

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = (double) samples[i];
        p = std::max (std::abs (x), 0.99999 * p);
        ms = oneMinusC * (x * x) + c * ms;
    }

    peak = p;
    meanSquare = ms;
}

LevelWindow::BlockSummary LevelWindow::summarise (const float* samples,
                                                  int numSamples,
                                                  double coefficient,
                                                  const double* meanSquarePowers,
                                                  const double* peakPowers) noexcept
{
    // Weighted by the decay each sample still has to go through: a sum and a maximum with no
    // recursion, kept in four independent lanes so they do not wait on each other.
    const double* msWeights = meanSquarePowers + numSamples - 1;
    const double* peakWeights = peakPowers + numSamples - 1;
    double sums[4] {}, peaks[4] {};

    int k = 0;
    for (; k + 4 <= numSamples; k += 4)
        for (int lane = 0; lane < 4; ++lane)
        {
            const double x = (double) samples[k + lane];
            sums[lane] += msWeights[-(k + lane)] * (x * x);
            const double p = peakWeights[-(k + lane)] * std::abs (x);
            peaks[lane] = p > peaks[lane] ? p : peaks[lane];
        }

    for (; k < numSamples; ++k)
    {
        const double x = (double) samples[k];
        sums[0] += msWeights[-k] * (x * x);
        const double p = peakWeights[-k] * std::abs (x);
        peaks[0] = p > peaks[0] ? p : peaks[0];
    }

    const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    const double peak = std::max (std::max (peaks[0], peaks[1]), std::max (peaks[2], peaks[3]));

    BlockSummary summary;
    summary.meanSquareDecay = meanSquarePowers[numSamples];
    summary.meanSquareInput = (1.0 - coefficient) * sum;
    summary.peakDecay = peakPowers[numSamples];
    summary.peak = peak;
    return summary;
}

float LevelWindow::crestDb() const noexcept
{
    if (peak <= 1.0e-9 || meanSquare <= 1.0e-24)
        return 0.0f;

    return (float) (20.0 * std::log10 (std::max (peak, 1.0e-12)) - 10.0 * std::log10 (meanSquare));
}

} // namespace ox
