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

float LevelWindow::crestDb() const noexcept
{
    if (peak <= 1.0e-9 || meanSquare <= 1.0e-24)
        return 0.0f;

    return (float) (20.0 * std::log10 (std::max (peak, 1.0e-12)) - 10.0 * std::log10 (meanSquare));
}

} // namespace ox
