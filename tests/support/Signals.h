#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace ox::test
{

inline const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

/** The longest run of equal values in a series of read-outs, from index `from` on. */
inline int longestRun (const std::vector<float>& values, size_t from = 0)
{
    int longest = 0, run = 0;
    for (size_t i = from; i < values.size(); ++i)
    {
        run = i > from && values[i] == values[i - 1] ? run + 1 : 1;
        longest = std::max (longest, run);
    }
    return longest;
}

/** Uniform white noise in [-amplitude, amplitude] from a fixed seed. */
inline std::vector<double> whiteNoise (int numSamples, unsigned seed, double amplitude = 1.0)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    std::vector<double> x ((size_t) numSamples);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

/** Paul Kellet's refined filter that turns white noise pink: -3 dB per octave, within 0.05 dB
    above 10 Hz at 44.1 kHz. Real-time safe. */
struct PinkFilter
{
    double operator() (double white) noexcept
    {
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        b[6] = white * 0.115926;
        return pink;
    }

    double b[7] {};
};

/** Pink noise (PinkFilter) from a fixed seed, scaled to the given RMS level. */
inline std::vector<float> pinkNoise (int numSamples, unsigned seed, double rmsDb)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    PinkFilter filter;
    std::vector<double> pink ((size_t) numSamples);
    for (int n = -16384; n < numSamples; ++n) // the filter's slowest pole settles first
    {
        const double y = filter (dist (rng));
        if (n >= 0)
            pink[(size_t) n] = y;
    }
    double sum = 0.0;
    for (double y : pink)
        sum += y * y;
    const double scale = std::pow (10.0, rmsDb / 20.0) / std::sqrt (sum / std::max (1, numSamples));
    std::vector<float> x ((size_t) numSamples);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (float) (scale * pink[n]);
    return x;
}

inline std::vector<float> sine (int numSamples, double freqHz, double sampleRate, double amplitude)
{
    std::vector<float> x ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        x[(size_t) n] = (float) (amplitude * std::sin (2.0 * M_PI * freqHz * n / sampleRate));
    return x;
}

/** A Hann-shaped pulse of 2 halfWidth + 1 samples peaking at sample halfWidth. Narrow enough to
    time a delay to the sample, and smooth enough that oversampling filters pass it whole (a
    one-sample impulse comes out of a half-band IIR pair with its peak a sample late). */
inline std::vector<float> hannPulse (int halfWidth, double peak)
{
    std::vector<float> x ((size_t) (2 * halfWidth + 1));
    for (int n = 0; n <= 2 * halfWidth; ++n)
        x[(size_t) n] = (float) (peak * (0.5 - 0.5 * std::cos (M_PI * n / halfWidth)));
    return x;
}

/** The index of the largest magnitude. */
inline int peakIndex (const std::vector<float>& x)
{
    int best = 0;
    for (size_t n = 1; n < x.size(); ++n)
        if (std::abs (x[n]) > std::abs (x[(size_t) best]))
            best = (int) n;
    return best;
}

template <typename Sample>
double rmsDb (const std::vector<Sample>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t n = from; n < to; ++n)
        sum += (double) x[n] * (double) x[n];
    return 10.0 * std::log10 (std::max (sum / (double) (to - from), 1e-30));
}

inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

/** dB of a magnitude (either sign), -240 for silence. */
inline double gainToDb (double x) { return 20.0 * std::log10 (std::max (std::abs (x), 1.0e-12)); }

/** True for a value that is neither NaN, infinite nor subnormal. */
inline bool isCleanSample (float x) { return std::isfinite (x) && (x == 0.0f || std::isnormal (x)); }

} // namespace ox::test
