// The dry side of the engine's output stage when it oversamples: the input through the
// oversampler's filters alone, for the global mix and delta.
#include "engine/DspEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ox
{

namespace
{
    // Host samples of the line's history that the dry filters run over before they come back
    // in. A state error in them falls below the float resolution within 256 samples at every
    // factor: after this many they go on exactly as if they had never stopped.
    constexpr int primeSamples = 512;

    /** Samples from..from + count of a block through a delay of `delay` samples, read before
        the line takes the block x: those before the block from the line's history (from - delay
        must not reach further back than the line holds), the rest from x. */
    void readTap (const DelayLine& line, const float* x, int delay, int from, int count, float* out) noexcept
    {
        const int size = (int) line.buffer.size();
        const int fromHistory = std::clamp (delay - from, 0, count);
        if (fromHistory > 0)
        {
            int r = line.writeIndex + from - delay;
            while (r < 0)
                r += size;
            const int first = std::min (fromHistory, size - r);
            std::memcpy (out, line.buffer.data() + r, (size_t) first * sizeof (float));
            std::memcpy (out + first, line.buffer.data(), (size_t) (fromHistory - first) * sizeof (float));
        }
        if (count > fromHistory)
            std::memcpy (out + fromHistory, x + (from + fromHistory - delay), (size_t) (count - fromHistory) * sizeof (float));
    }
} // namespace

DspEngine::MixDry DspEngine::mixDryFor (float from, float to) noexcept
{
    // A mix of 1 plays no dry signal: that end takes the other end's.
    const auto delayedAt = [] (float m)
    { return m <= 0.0f; };
    const auto filteredAt = [] (float m)
    { return m > 0.0f && m < 1.0f; };

    if (! filteredAt (from) && ! filteredAt (to))
        return MixDry::delayed;
    if (! delayedAt (from) && ! delayedAt (to))
        return MixDry::filtered;
    return delayedAt (from) ? MixDry::delayedToFiltered : MixDry::filteredToDelayed;
}

void DspEngine::tapFilteredDry (int c, const float* x, int from, int N, float* out) const noexcept
{
    // The oversampler's own latency is the filters'; the rest of the latency is what the stations
    // and the pad delay the rack's signal between the filters, a whole number of host samples.
    // A delay on the host side of the filters is the same delay, so the dry filters read the dry
    // line at the latency less their own.
    const auto& line = dryDelay[c];
    const int filterLatency = (int) std::round (dryOversampler->getLatencyInSamples());
    const int heading = std::max (0, line.delay - filterLatency);

    const int leavingDelay = bankLatency[activeBank];
    if (fadePosition < 0 || leavingDelay == line.delay)
    {
        readTap (line, x, heading, from, N, out);
        return;
    }

    // While a fade moves the latency, the same taps as the delayed dry signal. The rack's banks
    // fade between the up- and the down-sampling filters, about half the filters' latency after
    // the input that the dry filters take here: the weights come that much later.
    const int size = (int) line.buffer.size();
    const int leaving = std::max (0, std::clamp (leavingDelay, 0, size - 1) - filterLatency);
    const int weightLag = filterLatency / 2;
    constexpr int piece = 256;
    float old[piece];
    for (int start = 0; start < N; start += piece)
    {
        const int m = std::min (piece, N - start);
        readTap (line, x, heading, from + start, m, out + start);
        readTap (line, x, leaving, from + start, m, old);
        for (int j = 0; j < m; ++j)
        {
            const float w = fadeWeight (fadePosition + (from + start + j + weightLag) * oversamplingFactor);
            out[start + j] = w * out[start + j] + (1.0f - w) * old[j];
        }
    }
}

void DspEngine::primeFilteredDry (int n) noexcept
{
    // The filters go over the stretch of the line just before the block, so they come back in
    // with the history they would have had: no filter starting from rest, no step.
    dryOversampler->reset();

    const int size = (int) dryDelay[0].buffer.size();
    const int filterLatency = (int) std::round (dryOversampler->getLatencyInSamples());
    const int deepest = std::max (dryDelay[0].delay, std::clamp (bankLatency[activeBank], 0, size - 1)) - filterLatency;
    const int history = std::clamp (size - deepest, 0, primeSamples);

    float* channels[2] = { filteredDryBuffer.getWritePointer (0), filteredDryBuffer.getWritePointer (1) };
    for (int start = -history; start < 0; start += blockSize)
    {
        const int m = std::min (blockSize, -start);
        for (int c = 0; c < numChannels; ++c)
        {
            if (c < n)
                tapFilteredDry (c, nullptr, start, m, channels[c]);
            else
                juce::FloatVectorOperations::clear (channels[c], m);
        }
        dryOversampler->processSamplesUp (channels, m);
        dryOversampler->processSamplesDown (channels, m);
    }
}

void DspEngine::runFilteredDry (int n, int N) noexcept
{
    // A mono block in a stereo engine: the second channel hears silence, as in the rack.
    float* channels[2] = { filteredDryBuffer.getWritePointer (0), filteredDryBuffer.getWritePointer (1) };
    if (n < numChannels)
        juce::FloatVectorOperations::clear (channels[1], N);
    dryOversampler->processSamplesUp (channels, N);
    dryOversampler->processSamplesDown (channels, N);
}

} // namespace ox
