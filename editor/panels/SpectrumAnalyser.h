#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <vector>

/** Turns the newest samples of a mono scope ring into 512 smoothed levels in dB, spaced
    logarithmically from 20 Hz to 20 kHz. An 8192-point transform serves the bass and a
    2048-point one the treble, blended between 300 Hz and 1 kHz; the result is tilted by
    +4.5 dB per octave around 1 kHz, and each band rises with a 28 ms time constant and falls
    at 26 dB per second.

    Runs on the message thread and reads the ring without a lock while the audio thread
    writes it: a frame may mix two blocks, which the next call replaces. Everything is
    allocated in the constructor. */
class SpectrumAnalyser
{
public:
    static constexpr int numBands = 512;
    static constexpr int longSize = 8192;
    static constexpr int shortSize = 2048;

    SpectrumAnalyser();

    /** Analyses the newest samples of the ring and moves every level dt seconds on.
        ringSize is a power of two; writeIndex is the slot the writer fills next, so the newest
        sample lies just before it; sampleRate (the ring's rate) of 0 or less counts as 48 kHz. */
    void process (const float* ring, int ringSize, int writeIndex, double sampleRate, double dt);

    /** The magnitudes of an n-point transform of real samples, made by one complex transform
        of n / 2 points: the even samples as real parts, the odd ones as imaginary parts, then
        each bin put together from the two halves' spectra. Half the work of a complex
        transform of n points. */
    class RealTransform
    {
    public:
        explicit RealTransform (int order);

        int size() const noexcept { return n; }

        /** Reads n samples from data and leaves the magnitude of bin i (0 .. n / 2 - 1) in
            data[i]; unscaled, as the forward transform's sum. */
        void magnitudes (float* data);

    private:
        int n;
        juce::dsp::FFT half;
        std::vector<std::complex<float>> twiddles; // exp (-2 pi i k / n), k < n / 2
        std::vector<std::complex<float>> packed, spectrum;
    };

    /** Copies the newest n samples of the ring into the buffer (oldest first), applies the
        window and leaves the magnitude of bin i (0 .. n / 2 - 1) in buffer[i]. */
    static void loadFrame (const float* ring,
                           int ringSize,
                           int writeIndex,
                           std::vector<float>& buffer,
                           const juce::dsp::WindowingFunction<float>& window,
                           RealTransform& transform);

    /** The linear level of one display band from the magnitudes of an n-point transform: the
        magnitude interpolated at the centre f when the band [lo, hi] is narrower than a bin,
        else the largest bin inside it; scaled so that a full-scale sine reads 1. */
    static float bandLevel (const float* magnitudes, int n, double lo, double hi, double f, double binHz);

    double bandFrequency[numBands]; // Hz, 20 * 1000^(k / 511)
    float levelDb[numBands]; // the smoothed, tilted levels; the owner may overwrite them

private:
    RealTransform longFft { 13 };
    RealTransform shortFft { 11 };
    juce::dsp::WindowingFunction<float> longWindow { (size_t) longSize, juce::dsp::WindowingFunction<float>::hann, false, 0.0f };
    juce::dsp::WindowingFunction<float> shortWindow { (size_t) shortSize, juce::dsp::WindowingFunction<float>::hann, false, 0.0f };
    std::vector<float> longBuffer;
    std::vector<float> shortBuffer;
    double bandLow[numBands]; // band edges: geometric means of neighbouring centres
    double bandHigh[numBands];
    double shortWeight[numBands]; // share of the short transform: 0 up to 300 Hz, 1 from 1 kHz
    float tiltDb[numBands]; // 4.5 dB per octave from 1 kHz

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyser)
};
