#include "CrestMeter.h"

#include <algorithm>
#include <cmath>

namespace ox
{

void CrestMeter::setSampleRate (double sampleRate) noexcept
{
    meanSquareCoeff = std::exp (-1.0 / (0.3 * sampleRate));
    dcCoeff = 1.0 - 125.66370614359172 / sampleRate;
}

double CrestMeter::crestDb() const noexcept
{
    return 20.0 * std::log10 (std::max (1.0e-12, peak)) - 10.0 * std::log10 (std::max (1.0e-24, meanSquare));
}

} // namespace ox
