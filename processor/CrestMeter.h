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

    /** Samples that pushBlock works on at a time. */
    static constexpr int piece = 256;

    // Powers for pushBlock, set with the coefficients: decay^j for j = 0..piece and decay^-k
    // for k = 0..piece - 1, of the mean square's coefficient and of the peak's 0.99999, and
    // dcCoeff^1..8.
    double meanSquarePowers[piece + 1] {};
    double meanSquareInversePowers[piece] {};
    double peakPowers[piece + 1] {};
    double peakInversePowers[piece] {};
    double dcPowers[8] {};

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

    /** push on every sample of a block, up to rounding: the blocker runs eight samples at a
        time and the levels take each piece of the block at once, weighted by the decay each
        sample still has to go through. Needs setSampleRate first. */
    void pushBlock (const float* samples, int numSamples) noexcept;

    /** Peak over RMS in dB; a meter that has only seen silence reads 0. */
    double crestDb() const noexcept;
};

} // namespace ox
