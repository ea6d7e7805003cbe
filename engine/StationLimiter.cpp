#include "engine/ReadoutDecibels.h"
#include "engine/StationProcessor.h"

#include <algorithm>
#include <cmath>

namespace ox
{

void StationProcessor::processLimiter (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int numCh = std::min (numChannels, 2);
    const auto ceiling = (float) ceilingGain;
    // The limiter's own emphasis shapes only what its detector hears; the audio stays untouched
    // and nothing is restored.
    const bool useEmphasis = settings.emphasisOn && settings.emphasisScope == 0 && settings.emphasisRoute != 0;
    auto& smoother = smoothers[0];
    float minGain = 1.0f;

    // The samples waiting in the delay line were judged against the ceiling of their time; when
    // it has dropped since, the gains planned for them come down with it (without a restart,
    // which would throw the release away).
    smoother.lowerCeiling (lookaheadDelays, numCh, ceiling);

    // In chunks: the detector's levels (through the emphasis as a block when it is on), then the
    // smoother, whose steps are the only recursion, then the delayed audio times the gains.
    constexpr int chunk = LookaheadSmoother::maxBlock;
    float level[chunk];
    float gain[chunk];
    float delayed[chunk];
    double detected[2][chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);

        // The first channel's magnitudes start the levels (the samples are finite here): a
        // cleared start would be a memset, which costs more than the loop at this length.
        if (useEmphasis)
        {
            for (int c = 0; c < numCh; ++c)
                for (int i = 0; i < n; ++i)
                    detected[c][i] = (double) channels[c][start + i];

            EmphasisFilter::processPreChannels (emphasis, numCh, detected[0], detected[1], n);

            for (int i = 0; i < n; ++i)
                level[i] = std::abs ((float) detected[0][i]);
            for (int c = 1; c < numCh; ++c)
                for (int i = 0; i < n; ++i)
                    level[i] = std::max (level[i], std::abs ((float) detected[c][i]));
        }
        else
        {
            for (int i = 0; i < n; ++i)
                level[i] = std::abs (channels[0][start + i]);
            for (int c = 1; c < numCh; ++c)
                for (int i = 0; i < n; ++i)
                    level[i] = std::max (level[i], std::abs (channels[c][start + i]));
        }

        const bool unity = smoother.process (level, ceiling, gain, n);
        if (! unity)
            for (int i = 0; i < n; ++i)
                minGain = std::min (minGain, gain[i]);

        // With nothing over the ceiling in the whole look-ahead window every gain is exactly 1
        // and the audio is only delayed.
        for (int c = 0; c < numCh; ++c)
        {
            float* data = channels[c] + start;
            lookaheadDelays[c].process (data, delayed, n);
            if (unity)
                std::copy (delayed, delayed + n, data);
            else
                for (int i = 0; i < n; ++i)
                    data[i] = gain[i] * delayed[i];
        }
    }

    gainReductionDb = minGain >= 1.0f ? 0.0f : std::max (0.0f, -ReadoutDecibels::ofGain (std::max (1.0e-12f, minGain)));
}

} // namespace ox
