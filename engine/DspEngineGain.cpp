// The automatic gain through a bank fade that moves it: the mix gives each bank its own gain,
// and each mixed sample carries that gain to the output in a lane of its own.
#include "engine/DspEngine.h"

#include <algorithm>
#include <cmath>

namespace ox
{

void DspEngine::startGainFade() noexcept
{
    // In "Auto (Static)" the gain takes the whole sound's estimate at once, and the fade mixes
    // each bank at its own gain: the outgoing one at the gain it had, the incoming one at the
    // new. The output stage applies the new gain from this block on, so everything already on
    // its way out, and the outgoing bank, is carried relative to it.
    const auto before = (float) autoGain.appliedGain();
    takeDesignEstimate();
    if (autoGain.mode != 1)
        return;

    autoGain.jumpToTarget();
    const float rescale = before / (float) autoGain.appliedGain();
    if (! gainLanesRun && std::abs (rescale - 1.0f) <= 1.0e-6f)
        return;

    // The lanes hold unity while they do not run. The block's own lane counts too: a fade that
    // starts as another ends, within a block, meets samples of this block on their way out.
    if (! gainLanesRun)
        std::fill (gainLane.begin(), gainLane.end(), 1.0f);
    for (auto& gain : gainLane)
        gain *= rescale;
    for (auto* line : { &mainPadGain, &standbyPadGain, &downGain })
        for (auto& gain : line->buffer)
            gain *= rescale;
    outgoingLaneGain *= rescale;
    incomingLaneGain = 1.0f;
    lanesAtUnity = 0;
    gainLanesRun = true;
}

void DspEngine::stopGainLanes() noexcept
{
    for (auto* line : { &mainPadGain, &standbyPadGain, &downGain })
        std::fill (line->buffer.begin(), line->buffer.end(), 1.0f);
    outgoingLaneGain = incomingLaneGain = 1.0f;
    lanesAtUnity = 0;
    gainLanesRun = false;
}

void DspEngine::mixBanks (float* up[2], float* standby[2], int n, int numSamples) noexcept
{
    if (! gainLanesRun)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            const float w = fadeWeight (fadePosition + k);
            for (int c = 0; c < n; ++c)
                up[c][k] = w * standby[c][k] + (1.0f - w) * up[c][k];
        }
        return;
    }

    // Each bank at its own gain, relative to the gain r that the mixed sample carries on:
    // (1 - w) gA A + w gB B = r ((1 - w) gA / r A + w gB / r B). Banks padded apart bring their
    // gains through their pads; otherwise they are the banks' own.
    float* outgoing = gainLane.data();
    float* incoming = standbyGainLane.data();
    if (! splitFade)
    {
        std::fill (outgoing, outgoing + numSamples, outgoingLaneGain);
        std::fill (incoming, incoming + numSamples, incomingLaneGain);
    }
    for (int k = 0; k < numSamples; ++k)
    {
        const float w = fadeWeight (fadePosition + k);
        const float a = (1.0f - w) * outgoing[k];
        const float b = w * incoming[k];
        const float r = a + b;
        for (int c = 0; c < n; ++c)
            up[c][k] = (a * up[c][k] + b * standby[c][k]) / r;
        outgoing[k] = r;
    }
}

void DspEngine::padWithGain (DelayLine* lines, DelayLine& gainLine, float* const* channels, float* gains, int n, int numSamples) noexcept
{
    pad (lines, channels, n, numSamples);
    if (gainLanesRun)
        gainLine.process (gains, gains, numSamples);
}

void DspEngine::applyGainLane (float* const* io, int n, int numSamples) noexcept
{
    // The lane at the host rate, the way down behind it.
    const int factor = std::max (oversamplingFactor, 1);
    float* gains = hostGainLane.data();
    for (int j = 0; j < numSamples; ++j)
        gains[j] = gainLane[(size_t) (j * factor)];
    downGain.process (gains, gains, numSamples);

    for (int c = 0; c < n; ++c)
        for (int j = 0; j < numSamples; ++j)
            io[c][j] *= gains[j];

    // Over once every lane holds nothing but unity: what the learning collected meanwhile
    // heard the old sound too, and starts over on the new one alone.
    const int span = (int) mainPadGain.buffer.size() + ((int) downGain.buffer.size() + 1) * factor;
    if (fadePosition < 0 && lanesAtUnity > span)
    {
        stopGainLanes();
        autoGain.restartLearning();
    }
}

} // namespace ox
