// The automatic gain through a bank fade that moves it: the mix gives each bank its own gain,
// and each mixed sample carries that gain to the output in a lane of its own.
#include "engine/DspEngine.h"

#include <algorithm>
#include <cmath>

namespace ox
{

void DspEngine::startGainFade() noexcept
{
    // A whole sound's estimate is taken with its fade, and the gain moves in the mode it came in.
    takeDesignEstimate();
    moveGainWithFade (true);
}

void DspEngine::setAutoGainMode (int newMode) noexcept
{
    if (newMode == autoGain.mode)
        return;

    // A mode chosen during a fade is the incoming sound's: the outgoing one plays on at the
    // gain it has until the fade takes it away, as it would without the choice.
    autoGain.setMode (newMode);
    if (fadePosition >= 0)
        moveGainWithFade (fadingWholeSound);
}

void DspEngine::moveGainWithFade (bool wholeSound) noexcept
{
    // The output stage takes the gain of the incoming sound's mode from the next block on:
    // unity in "Off"; in "Auto (Static)" a whole sound's target at once; otherwise the gain it
    // has, from which it glides or follows its detectors. The fade mixes each bank at its own
    // gain: the outgoing one at the gain it had, the incoming one at the stage's. Everything
    // already on its way out, and the outgoing bank, is carried relative to the stage's gain.
    const float before = stageAutoGain;
    if (wholeSound)
        autoGain.jumpToTarget();
    const float after = autoGain.mode == 0 ? 1.0f : (float) autoGain.appliedGain();
    stageAutoGain = after;

    const float rescale = before / after;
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
