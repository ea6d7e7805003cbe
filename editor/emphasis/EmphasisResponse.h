#pragma once

#include "engine/EmphasisFilter.h"

/** The magnitude response of a set of designed emphasis sections, for drawing. Each point
    costs one tangent and, per section, a few multiplies: the sections' squared magnitudes are
    multiplied and a single logarithm ends the point, which equals the sum of the sections' dB
    responses (biquadResponseDb) to well within 1e-9 dB. */
class EmphasisResponse
{
public:
    static constexpr int maxStages = 4 + ox::EmphasisFilter::maxPartials;

    /** The four band sections and the partial sections in use, at the filter's design rate. */
    void setFilter (const ox::EmphasisFilter& filter) noexcept;

    /** One section alone. */
    void setSection (const ox::Biquad& section, double sampleRate) noexcept;

    /** The summed response in dB at a frequency in Hz (held below half the design rate). */
    double dbAt (double hz) const noexcept;

    int getNumStages() const noexcept { return numStages; }

private:
    /** A section as its analogue prototype m0 + (m1 s + m2) / (s^2 + k s + 1), s scaled by g. */
    struct Shape
    {
        double g, k, m0, m1, m2;
    };

    void add (const ox::Biquad& section) noexcept;

    Shape shapes[maxStages] {};
    int numStages = 0;
    double sampleRate = 48000.0;
};
