#include "engine/ShaperCurve.h"

#include <algorithm>
#include <cmath>

namespace ox
{

double logCosh (double x) noexcept
{
    const double a = std::abs (x);
    return std::log1p (std::exp (-2.0 * a)) + a - 0.6931471805599453;
}

bool ShaperCurve::isAntiAliased (int model) noexcept
{
    const int m = std::clamp (model, 0, numModels - 1);
    return m == 1 || m == 2 || m == 6 || m == 8;
}

double ShaperCurve::apply (int model, double x) noexcept
{
    switch (std::clamp (model, 0, numModels - 1))
    {
        case 1: // Glass
            return shaperCurves::glass (x);

        case 2: // Iron
            return shaperCurves::iron (x);

        case 3: // Valve: the negative half saturates earlier
            return x >= 0.0 ? std::tanh (x) : std::tanh (1.4 * x) / 1.4;

        case 4: // Pentode: the negative half has 1.18 times the small-signal gain
        {
            const double k = x >= 0.0 ? 1.0 : 1.18;
            return std::tanh (1.6 * k * x) / (1.6 * k) * k;
        }

        case 5: // Fold: folds back once the inner tanh passes pi / 5.2
            return std::sin (2.6 * std::tanh (0.6 * x));

        case 6: // Diode: exponential knee, softer and deeper on the negative side
            return x >= 0.0 ? 1.0 - std::exp (-x) : -1.6 * (1.0 - std::exp (x / 1.6));

        case 8: // Hard
            return shaperCurves::hard (x);

        case 0: // Silk
        case 7: // Kernel's plain curve; its harmonic generator lives in the station
        default:
            return std::tanh (x);
    }
}

double ShaperCurve::antiderivative (int model, double x) noexcept
{
    switch (std::clamp (model, 0, numModels - 1))
    {
        case 1:
            return shaperCurves::glassAntiderivative (x);

        case 2:
            return shaperCurves::ironAntiderivative (x);

        case 6:
            return x >= 0.0 ? std::exp (-x) - 1.0 + x
                            : (std::exp (x / 1.6) - 1.0) * 2.5600000000000005 - 1.6 * x;

        case 8:
            return shaperCurves::hardAntiderivative (x);

        default:
            return logCosh (x);
    }
}

} // namespace ox
