#pragma once

namespace ox
{

/** A decaying peak and a one-pole mean square over one signal, read as a crest factor.
    The engine keeps one on each side of every station to show the crest a station takes away. */
struct LevelWindow
{
    double peak = 0.0; // linear, decays by 0.99999 per pushed sample
    double meanSquare = 0.0; // one-pole mean square of the pushed samples
    double coefficient = 0.0; // one-pole coefficient of the mean square, exp (-1 / (window s * rate))

    /** Sets the mean-square window for the rate the window is fed at; clears the levels. */
    void prepare (double windowSeconds, double rate) noexcept;

    /** Clears peak and mean square; the coefficient stays. */
    void reset() noexcept;

    void push (const float* samples, int numSamples) noexcept;

    /** Peak over RMS in dB; 0 while the window holds no signal. */
    float crestDb() const noexcept;
};

} // namespace ox
