#include "editor/emphasis/EmphasisResponse.h"

#include <algorithm>
#include <cmath>

void EmphasisResponse::setFilter (const ox::EmphasisFilter& filter) noexcept
{
    numStages = 0;
    sampleRate = filter.sampleRate;

    for (const auto& section : filter.bandSections)
        add (section);

    for (int n = 0; n < std::min (filter.numPartials, (int) ox::EmphasisFilter::maxPartials); ++n)
        add (filter.partialSections[n]);
}

void EmphasisResponse::setSection (const ox::Biquad& section, double newSampleRate) noexcept
{
    numStages = 0;
    sampleRate = newSampleRate;
    add (section);
}

void EmphasisResponse::add (const ox::Biquad& section) noexcept
{
    // An inactive section is flat, and one without a frequency cannot be read back.
    if (section.type == 0 || ! (section.a1 > 0.0) || ! (section.a2 > 0.0) || numStages >= maxStages)
        return;

    const double g = section.a2 / section.a1;
    const double k = (1.0 / section.a1 - 1.0) / g - g;
    shapes[numStages++] = { g, k, section.m0, section.m1, section.m2 };
}

double EmphasisResponse::dbAt (double hz) const noexcept
{
    if (numStages == 0 || ! (sampleRate > 0.0))
        return 0.0;

    // On the unit circle the bilinear image of the section sees s = j tan (pi f / fs) / g.
    const double w = std::tan (M_PI * std::clamp (hz, 0.0, 0.4999 * sampleRate) / sampleRate);
    double power = 1.0;

    for (int n = 0; n < numStages; ++n)
    {
        const auto& s = shapes[n];
        const double u = w / s.g;
        const double re = 1.0 - u * u;
        const double im = s.k * u;
        const double numRe = s.m0 * re + s.m2;
        const double numIm = (s.m0 * s.k + s.m1) * u;
        power *= (numRe * numRe + numIm * numIm) / (re * re + im * im);
    }

    return 10.0 * std::log10 (std::max (power, 1e-300));
}
