#include "engine/StationProcessor.h"

#include <algorithm>
#include <cmath>

namespace ox
{

void StationProcessor::processLimiter (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int numCh = std::min (numChannels, 2);
    const float ceilingGain = (float) std::pow (10.0, (double) settings.ceilingDb / 20.0);
    // The limiter's own emphasis shapes only what its detector hears; the audio stays untouched
    // and nothing is restored.
    const bool useEmphasis = settings.emphasisOn && settings.emphasisScope == 0 && settings.emphasisRoute != 0;
    auto& smoother = smoothers[0];
    float minGain = 1.0f;

    // The samples waiting in the delay line were judged against the ceiling of their time; when
    // it has dropped since, they are judged again, or they would leave above the new one.
    if (ceilingGain < smoother.lastCeiling)
        smoother.primeFromHistory (lookaheadDelays, numCh, ceilingGain);

    for (int i = 0; i < numSamples; ++i)
    {
        float level = 0.0f;
        for (int c = 0; c < numCh; ++c)
        {
            const float x = channels[c][i];
            const float detected = useEmphasis ? (float) emphasis[c].processPre ((double) x) : x;
            level = std::max (level, std::abs (detected));
        }

        const float g = smoother.step (level, ceilingGain);
        minGain = std::min (minGain, g);

        for (int c = 0; c < numCh; ++c)
            channels[c][i] = g * lookaheadDelays[c].pushPop (channels[c][i]);
    }

    gainReductionDb = (float) std::max (0.0, -20.0 * std::log10 (std::max (1.0e-12, (double) minGain)));
}

} // namespace ox
