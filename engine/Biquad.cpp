#include "engine/Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ox
{

void designBiquad (Biquad& section, int type, double freqHz, double gainDb, double q, double sampleRate) noexcept
{
    section.type = type;

    if (type < 1 || type > 5 || ! std::isfinite (freqHz) || ! std::isfinite (gainDb) || ! std::isfinite (q)
        || ! (sampleRate > 0.0))
    {
        section.setIdentity();
        return;
    }

    q = std::clamp (q, 0.1, 60.0);
    gainDb = std::clamp (gainDb, -30.0, 30.0);
    freqHz = std::clamp (freqHz, 10.0, 0.45 * sampleRate);

    const double A = std::pow (10.0, gainDb / 40.0);
    double g = std::tan (M_PI * freqHz / sampleRate);
    double k = 1.0 / q;

    switch (type)
    {
        case 1: // Bell
            k = 1.0 / (q * A);
            section.m0 = 1.0;
            section.m1 = k * (A * A - 1.0);
            section.m2 = 0.0;
            break;
        case 2: // Low Shelf
            g /= std::sqrt (A);
            section.m0 = 1.0;
            section.m1 = k * (A - 1.0);
            section.m2 = A * A - 1.0;
            break;
        case 3: // High Shelf
            g *= std::sqrt (A);
            section.m0 = A * A;
            section.m1 = k * (1.0 - A) * A;
            section.m2 = 1.0 - A * A;
            break;
        case 4: // High Pass
            section.m0 = 1.0;
            section.m1 = -k;
            section.m2 = -1.0;
            break;
        default: // Low Pass
            section.m0 = 0.0;
            section.m1 = 0.0;
            section.m2 = 1.0;
            break;
    }

    section.a1 = 1.0 / (1.0 + g * (g + k));
    section.a2 = g * section.a1;
    section.a3 = g * section.a2;
    section.direct = section.m0 + section.a2 * section.m1 + section.a3 * section.m2;

    section.outputC1 = section.m1 * section.a1 + section.m2 * section.a2;
    section.outputC2 = -section.m1 * section.a2 + section.m2 * (1.0 - section.a3);

    // The inverse takes the states' share back out and divides by the direct weight. A high or
    // low pass is never run backwards, but keeps finite weights all the same.
    const bool invertible = section.direct != 0.0 && std::isfinite (1.0 / section.direct);
    section.inverseGain = invertible ? 1.0 / section.direct : 0.0;
    section.inverseC1 = invertible ? -section.outputC1 / section.direct : 0.0;
    section.inverseC2 = invertible ? -section.outputC2 / section.direct : 0.0;
}

double biquadResponseDb (const Biquad& section, double freqHz, double sampleRate) noexcept
{
    if (section.type == 0 || section.a1 <= 0.0 || section.a2 <= 0.0)
        return 0.0;

    // The section is the bilinear image of m0 + (m1 s + m2) / (s^2 + k s + 1), with s scaled
    // by the prewarped frequency g.
    const double g = section.a2 / section.a1;
    const double k = (1.0 / section.a1 - 1.0) / g - g;
    const std::complex<double> s (0.0, std::tan (M_PI * std::clamp (freqHz, 0.0, 0.4999 * sampleRate) / sampleRate) / g);
    const auto h = section.m0 + (section.m1 * s + section.m2) / (s * s + k * s + 1.0);
    return 20.0 * std::log10 (std::max (std::abs (h), 1e-12));
}

} // namespace ox
