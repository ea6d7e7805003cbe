/*
 * Fills the band tables once in the constructor, then on each process call copies the newest 8192
 * and 2048 ring samples, windows them and turns each copy into a magnitude spectrum with
 * RealTransform. bandLevel reads every display band out of both spectra, the two are blended by
 * the band's short weight, converted to dB with the tilt added, and levelDb moves toward that with
 * a fast rise and a linear fall. Each buffer is first the frame and then, after magnitudes runs,
 * the spectrum, so loadFrame must run before bandLevel reads it on every call.
 */
#include "editor/panels/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

SpectrumAnalyser::SpectrumAnalyser()
    : longBuffer ((size_t) longSize, 0.0f),
      shortBuffer ((size_t) shortSize, 0.0f)
{
    // Neighbouring centres stand in a ratio of 1000^(1/511), about 1.0136, so k = 0 gives 20 Hz
    // and k = 511 gives 20 kHz.
    for (int k = 0; k < numBands; ++k)
        bandFrequency[k] = 20.0 * std::pow (1000.0, k / (double) (numBands - 1));

    for (int k = 0; k < numBands; ++k)
    {
        const double f = bandFrequency[k];
        // The outermost bands have no neighbour on one side, so that edge falls on the centre
        // itself.
        bandLow[k] = k > 0 ? std::sqrt (bandFrequency[k - 1] * f) : f;
        bandHigh[k] = k < numBands - 1 ? std::sqrt (f * bandFrequency[k + 1]) : f;

        // t runs from 0 at 300 Hz to 1 at 1 kHz along a log axis, and the smoothstep eases both
        // ends; at about 548 Hz, their geometric mean, t and the weight are both 0.5.
        const double t = std::clamp (std::log (f / 300.0) / std::log (10.0 / 3.0), 0.0, 1.0);
        shortWeight[k] = t * t * (3.0 - 2.0 * t);
        // At 2 kHz this adds +4.5 dB, at 20 Hz about -25.4 dB and at 20 kHz about +19.5 dB.
        tiltDb[k] = (float) (4.5 * std::log2 (f / 1000.0));
        levelDb[k] = -140.0f;
    }
}

void SpectrumAnalyser::process (const float* ring, int ringSize, int writeIndex, double sampleRate, double dt)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // After a stall the levels move at most 0.25 s on. At dt = 1/60 s a rise closes about 0.45 of
    // the remaining gap per call, and a fall drops about 0.43 dB.
    const double d = std::clamp (dt, 0.001, 0.25);
    const float rise = (float) (1.0 - std::exp (-d / 0.028));
    const float fallStep = (float) (26.0 * d);

    loadFrame (ring, ringSize, writeIndex, longBuffer, longWindow, longFft);
    loadFrame (ring, ringSize, writeIndex, shortBuffer, shortWindow, shortFft);

    // At 48 kHz a long-transform bin spans about 5.9 Hz and a short one about 23.4 Hz.
    const double binHzLong = rate / longSize;
    const double binHzShort = rate / shortSize;

    for (int k = 0; k < numBands; ++k)
    {
        const double f = bandFrequency[k];
        const double w = shortWeight[k];
        const double longLevel = bandLevel (longBuffer.data(), longSize, bandLow[k], bandHigh[k], f, binHzLong);
        const double shortLevel = bandLevel (shortBuffer.data(), shortSize, bandLow[k], bandHigh[k], f, binHzShort);
        const float v = (float) (longLevel * (1.0 - w) + shortLevel * w);

        // A frame holding a NaN (or overflowing the transform) gives NaN here, which reads as
        // the floor: the levels never take it in.
        float level = -140.0f;
        if (v > 0.0f)
            level = std::max (20.0f * std::log10 (v), -140.0f);

        const float target = level + tiltDb[k];
        const float current = levelDb[k];
        // A rise closes the fraction rise of the gap; a fall is linear but stops at the target
        // instead of passing it.
        levelDb[k] = target > current ? current + (target - current) * rise : std::max (current - fallStep, target);
    }
}

SpectrumAnalyser::RealTransform::RealTransform (int order)
    : n (1 << order), half (order - 1), twiddles ((size_t) (n / 2)), packed ((size_t) (n / 2)), spectrum ((size_t) (n / 2))
{
    for (int k = 0; k < n / 2; ++k)
        twiddles[(size_t) k] = std::polar (1.0, -2.0 * M_PI * k / n);
}

void SpectrumAnalyser::RealTransform::magnitudes (float* data)
{
    const int h = n / 2;
    for (int m = 0; m < h; ++m)
        packed[(size_t) m] = { data[2 * m], data[2 * m + 1] };

    half.perform (packed.data(), spectrum.data(), false);

    // With Z the transform of the packed samples, the even samples' transform is
    // E = (Z[k] + conj Z[h - k]) / 2 and the odd ones' O = (Z[k] - conj Z[h - k]) / 2i;
    // bin k of the whole is E + exp (-2 pi i k / n) O.
    for (int k = 0; k < h; ++k)
    {
        const auto z = spectrum[(size_t) k];
        // The mask wraps h - k to 0 at k = 0, so bin 0 pairs with itself; this needs n / 2 to be a
        // power of two.
        const auto mirror = std::conj (spectrum[(size_t) ((h - k) & (h - 1))]);
        const auto even = (z + mirror) * 0.5f;
        const auto d = (z - mirror) * 0.5f;
        // Dividing by i is multiplying by -i: (a + bi)(-i) = b - ai.
        const std::complex<float> odd { d.imag(), -d.real() };
        const auto x = even + twiddles[(size_t) k] * odd;
        // Only bins below n / 2 are written back; the Nyquist bin is not produced.
        data[k] = (float) std::sqrt ((double) x.real() * x.real() + (double) x.imag() * x.imag());
    }
}

void SpectrumAnalyser::loadFrame (const float* ring,
                                  int ringSize,
                                  int writeIndex,
                                  std::vector<float>& buffer,
                                  const juce::dsp::WindowingFunction<float>& window,
                                  RealTransform& transform)
{
    const int n = transform.size();
    const int mask = ringSize - 1;
    auto* data = buffer.data();

    // The mask keeps the index inside the ring also where writeIndex - n + b is negative.
    for (int b = 0; b < n; ++b)
        data[b] = ring[(writeIndex - n + b) & mask];

    // The table is plain Hann, built without normalisation, so bandLevel's scaling relies on the
    // window's mean of 0.5.
    window.multiplyWithWindowingTable (data, (size_t) n);
    transform.magnitudes (data);
}

float SpectrumAnalyser::bandLevel (const float* magnitudes, int n, double lo, double hi, double f, double binHz)
{
    const int last = n / 2 - 1;
    const double a = lo / binHz;
    const double b = hi / binHz;
    float value = 0.0f;

    if (b - a < 1.0)
    {
        // Bin 0 is never read, because the position is clamped to 1. With long bins of 5.86 Hz, 20
        // Hz gives p ≈ 3.41, mixing bin 3 at 0.59 and bin 4 at 0.41.
        const double p = std::clamp (f / binHz, 1.0, (double) last);
        const int i = (int) p;
        const double frac = p - i;
        value = (float) (magnitudes[i] * (1.0 - frac) + magnitudes[std::min (i + 1, last)] * frac);
    }
    else
    {
        // Only bins whose centres lie inside the band are searched. A 10 kHz band of the short
        // transform at 48 kHz spans about 136 Hz, nearly six bins.
        const int first = std::clamp ((int) std::ceil (a), 1, last);
        const int end = std::clamp ((int) std::floor (b), 1, last);
        for (int j = first; j <= end; ++j)
            value = std::max (value, magnitudes[j]);
    }

    // A Hann-windowed full-scale sine peaks at n / 2 times the window's mean of 0.5, that is n /
    // 4, so multiplying by 4 / n brings it to 1.
    return value * 4.0f / (float) n;
}
