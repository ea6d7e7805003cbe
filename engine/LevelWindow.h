#pragma once

namespace ox
{

/** A decaying peak and a one-pole mean square over one signal, read as a crest factor.
    The engine keeps one on each side of every station to show the crest a station takes away.

    Both keep their time in seconds whatever the rate they are fed at: the peak falls by 0.99999
    per host sample (about 2.1 s at 48 kHz), so fed at an oversampled rate it falls by the
    factor's root of that per sample. */
struct LevelWindow
{
    double peak = 0.0; // linear, decays by peakDecay per pushed sample
    double meanSquare = 0.0; // one-pole mean square of the pushed samples
    double coefficient = 0.0; // one-pole coefficient of the mean square, exp (-1 / (window s * rate))
    double peakDecay = 0.99999; // per pushed sample: 0.99999^(1 / oversampling factor)

    /** Sets the mean-square window for the rate the window is fed at, and the peak's fall for
        the oversampling factor of that rate (1: the host rate); clears the levels. */
    void prepare (double windowSeconds, double rate, int oversamplingFactor = 1) noexcept;

    /** The peak's fall per sample at an oversampling factor: 0.99999 per host sample. */
    static double peakDecayAt (int oversamplingFactor) noexcept;

    /** Clears peak and mean square; the coefficient stays. */
    void reset() noexcept;

    void push (const float* samples, int numSamples) noexcept;

    /** What one block of samples does to any window with a given coefficient. The engine feeds
        one signal to two windows (a station's output is the next station's input), so it
        summarises the block once and applies it to both. */
    struct BlockSummary
    {
        double meanSquareDecay = 1.0; // coefficient^n
        double meanSquareInput = 0.0; // (1 - coefficient) sum of coefficient^(n-1-k) x_k^2
        double peakDecay = 1.0; // decay^n
        double peak = 0.0; // max of decay^(n-1-k) |x_k|
    };

    /** meanSquarePowers[j] = coefficient^j and peakPowers[j] = peakDecay^j for j = 0..numSamples. */
    static BlockSummary summarise (const float* samples,
                                   int numSamples,
                                   double coefficient,
                                   const double* meanSquarePowers,
                                   const double* peakPowers) noexcept;

    /** The same result as pushing the summarised block sample by sample. */
    void apply (const BlockSummary& summary) noexcept
    {
        meanSquare = summary.meanSquareDecay * meanSquare + summary.meanSquareInput;
        const double decayed = summary.peakDecay * peak;
        peak = decayed > summary.peak ? decayed : summary.peak;
    }

    /** Peak over RMS in dB; 0 while the window holds no signal. */
    float crestDb() const noexcept;
};

} // namespace ox
