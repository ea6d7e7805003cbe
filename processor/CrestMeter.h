#pragma once

namespace ox
{

/** Peak and mean square of one signal, for the processor's input and output crest read-outs.
    The mean square is taken after a 20 Hz DC blocker, so an offset does not hide the crest. */
struct CrestMeter
{
    double peak = 0.0; // linear, decays by 0.99999 per sample
    double meanSquare = 0.0; // one-pole mean square of the DC-blocked samples
    double meanSquareCoeff = 0.0; // exp (-1 / (0.3 fs)): 300 ms
    double dcLastInput = 0.0;
    double dcLastOutput = 0.0;
    double dcCoeff = 0.0; // DC blocker pole, 1 - 2 pi 20 / fs

    /** Sets both coefficients for a new sample rate; the levels and the blocker state stay. */
    void setSampleRate (double sampleRate) noexcept;

    void push (double x) noexcept
    {
        const double y = x - dcLastInput + dcCoeff * dcLastOutput;
        dcLastInput = x;
        dcLastOutput = y;
        const double a = x < 0.0 ? -x : x;
        const double decayed = 0.99999 * peak;
        peak = a > decayed ? a : decayed;
        meanSquare = (1.0 - meanSquareCoeff) * y * y + meanSquareCoeff * meanSquare;
    }

    /** Peak over RMS in dB; a meter that has only seen silence reads 0. */
    double crestDb() const noexcept;
};

} // namespace ox
