#pragma once

#include "engine/StationProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace ox::test
{

/** Block sizes that every continuity check cycles through. */
inline const std::vector<int> mixedBlockSizes { 1, 17, 512, 4096, 3, 250 };

/** Runs a prepared station over a stereo signal in place, the way the engine does: the
    settings for the block's first sample go to setSettings before every block, and the blocks
    cycle through blockSizes. */
inline void runStation (StationProcessor& station,
                        std::vector<float>& left,
                        std::vector<float>& right,
                        const std::vector<int>& blockSizes,
                        const std::function<StationSettings (int firstSample)>& settingsAt)
{
    const int total = (int) left.size();
    size_t nextSize = 0;
    for (int pos = 0; pos < total;)
    {
        const int n = std::min (blockSizes[nextSize++ % blockSizes.size()], total - pos);
        station.setSettings (settingsAt (pos));
        float* channels[2] = { left.data() + pos, right.data() + pos };
        station.process (channels, 2, n);
        pos += n;
    }
}

/** Amplitude in dB of the component at freqHz, over a span holding whole cycles of it. */
inline double toneLevelDb (const std::vector<float>& x, size_t from, size_t to, double freqHz, double sampleRate)
{
    double s = 0.0, c = 0.0;
    for (size_t n = from; n < to; ++n)
    {
        const double phase = 2.0 * M_PI * freqHz * (double) n / sampleRate;
        s += x[n] * std::sin (phase);
        c += x[n] * std::cos (phase);
    }
    const double amplitude = 2.0 * std::sqrt (s * s + c * c) / (double) (to - from);
    return 20.0 * std::log10 (std::max (amplitude, 1.0e-30));
}

inline float peakOf (const std::vector<float>& x, size_t from = 0)
{
    float p = 0.0f;
    for (size_t n = from; n < x.size(); ++n)
        p = std::max (p, std::abs (x[n]));
    return p;
}

} // namespace ox::test
