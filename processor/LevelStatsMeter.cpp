#include "LevelStatsMeter.h"

#include <algorithm>
#include <cmath>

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

} // namespace ox
