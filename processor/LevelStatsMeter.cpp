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

void LevelStatsMeter::addBlock (const float* samples, int numSamples, double ceiling) noexcept
{
    if (numSamples <= 0)
        return;

    // Eight running maxima side by side, which vectorise; a NaN never counts as over, as in addSample.
    float lanes[8] {};
    int k = 0;
    for (; k + 8 <= numSamples; k += 8)
        for (int j = 0; j < 8; ++j)
            lanes[j] = std::max (lanes[j], std::abs (samples[k + j]));
    for (; k < numSamples; ++k)
        lanes[0] = std::max (lanes[0], std::abs (samples[k]));
    const float largest = *std::max_element (std::begin (lanes), std::end (lanes));

    if ((double) largest > ceiling)
    {
        for (int k = 0; k < numSamples; ++k)
            addSample (samples[k], ceiling);
        return;
    }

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
