#include "ScopeRing.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ox
{

void ScopeRing::prepare (double sampleRate, int newFactor) noexcept
{
    factor = std::max (newFactor, 1);
    const double fo = factor * sampleRate;
    const double fc = std::min (0.45 * fo, 0.42 * sampleRate);
    const double w0 = 2.0 * 3.14159265358979323846 * fc / fo;
    const double cosW0 = std::cos (w0), sinW0 = std::sin (w0);

    // The three pole pairs of a sixth-order Butterworth (Q 0.51764, 0.70711, 1.93185).
    const double d[3] = { 1.03528, 1.41422, 3.8637 };

    for (int i = 0; i < 3; ++i)
    {
        const double alpha = sinW0 / d[i];
        const double norm = 1.0 + alpha;
        auto& s = sections[i];
        s.b0 = s.b2 = (1.0 - cosW0) / 2.0 / norm;
        s.b1 = (1.0 - cosW0) / norm;
        s.a1 = -2.0 * cosW0 / norm;
        s.a2 = (1.0 - alpha) / norm;
    }

    reset();
}

void ScopeRing::reset() noexcept
{
    std::fill (std::begin (data), std::end (data), 0.0f);
    writeIndex = 0;
    for (auto& s : sections)
        s.z1 = s.z2 = 0.0;
    sum = 0.0;
    count = 0;
}

void ScopeRing::push (const float* samples, int numSamples) noexcept
{
    int w = writeIndex;

    if (factor <= 1)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            data[w] = samples[i];
            w = (w + 1) & mask;
        }
    }
    else
    {
        // Local copies keep the six filter states in registers across the loop.
        Section s0 = sections[0], s1 = sections[1], s2 = sections[2];
        double acc = sum;
        int n = count;

        const auto run = [] (Section& s, double y) noexcept
        {
            const double out = s.b0 * y + s.z1;
            s.z1 = s.b1 * y - s.a1 * out + s.z2;
            s.z2 = s.b2 * y - s.a2 * out;
            return out;
        };

        for (int i = 0; i < numSamples; ++i)
        {
            acc += run (s2, run (s1, run (s0, (double) samples[i])));

            if (++n >= factor)
            {
                data[w] = (float) (acc / factor);
                acc = 0.0;
                n = 0;
                w = (w + 1) & mask;
            }
        }

        sections[0] = s0;
        sections[1] = s1;
        sections[2] = s2;
        sum = acc;
        count = n;
    }

    writeIndex = w;
}

void ScopeRing::pushAll (ScopeRing* const* rings, const float* const* samples, int numRings, int numSamples) noexcept
{
    constexpr int lanes = 6;
    bool together = numRings == lanes;
    for (int r = 1; together && r < numRings; ++r)
        together = rings[r]->factor == rings[0]->factor && rings[r]->count == rings[0]->count
                   && rings[r]->writeIndex == rings[0]->writeIndex;

    if (! together || rings[0]->factor <= 1)
    {
        for (int r = 0; r < numRings; ++r)
            rings[r]->push (samples[r], numSamples);
        return;
    }

    // Structure of arrays: one lane per ring, the same arithmetic as push.
    double b0[3][lanes], b1[3][lanes], b2[3][lanes], a1[3][lanes], a2[3][lanes], z1[3][lanes], z2[3][lanes];
    double sum[lanes];
    for (int r = 0; r < lanes; ++r)
    {
        for (int i = 0; i < 3; ++i)
        {
            const auto& sec = rings[r]->sections[i];
            b0[i][r] = sec.b0;
            b1[i][r] = sec.b1;
            b2[i][r] = sec.b2;
            a1[i][r] = sec.a1;
            a2[i][r] = sec.a2;
            z1[i][r] = sec.z1;
            z2[i][r] = sec.z2;
        }
        sum[r] = rings[r]->sum;
    }

    const int factor = rings[0]->factor;
    int n = rings[0]->count;
    int w = rings[0]->writeIndex;

    for (int k = 0; k < numSamples; ++k)
    {
        double y[lanes];
        for (int r = 0; r < lanes; ++r)
            y[r] = (double) samples[r][k];

        for (int i = 0; i < 3; ++i)
            for (int r = 0; r < lanes; ++r)
            {
                const double out = b0[i][r] * y[r] + z1[i][r];
                z1[i][r] = b1[i][r] * y[r] - a1[i][r] * out + z2[i][r];
                z2[i][r] = b2[i][r] * y[r] - a2[i][r] * out;
                y[r] = out;
            }

        for (int r = 0; r < lanes; ++r)
            sum[r] += y[r];

        if (++n >= factor)
        {
            for (int r = 0; r < lanes; ++r)
            {
                rings[r]->data[w] = (float) (sum[r] / factor);
                sum[r] = 0.0;
            }
            n = 0;
            w = (w + 1) & mask;
        }
    }

    for (int r = 0; r < lanes; ++r)
    {
        for (int i = 0; i < 3; ++i)
        {
            rings[r]->sections[i].z1 = z1[i][r];
            rings[r]->sections[i].z2 = z2[i][r];
        }
        rings[r]->sum = sum[r];
        rings[r]->count = n;
        rings[r]->writeIndex = w;
    }
}

} // namespace ox
