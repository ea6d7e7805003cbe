#pragma once

#include "engine/StationProcessor.h"

#include <algorithm>
#include <vector>

namespace ox::test
{

/** A prepared station with settings, started clean (reset after the settings, so the output
    gain stands at its target), and a runner that feeds it in blocks of a given size. */
struct StationRig
{
    StationProcessor station;

    StationRig (int type, const StationSettings& s, double fs = 48000.0, int maxBlock = 4096)
    {
        station.type = type;
        station.prepare (fs, maxBlock, 2);
        station.setSettings (s);
        station.reset();
    }

    /** Runs `left` (and `right`, or a copy of left) through the station; returns both outputs. */
    std::pair<std::vector<float>, std::vector<float>> runStereo (std::vector<float> left, std::vector<float> right, int blockSize = 512)
    {
        for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, left.size() - start);
            float* chans[2] = { left.data() + start, right.data() + start };
            station.process (chans, 2, n);
        }
        return { std::move (left), std::move (right) };
    }

    std::vector<float> run (const std::vector<float>& in, int blockSize = 512)
    {
        return runStereo (in, in, blockSize).first;
    }

    /** Mono: the station is handed one channel only. */
    std::vector<float> runMono (std::vector<float> in, int blockSize = 512)
    {
        for (size_t start = 0; start < in.size(); start += (size_t) blockSize)
        {
            float* chans[1] = { in.data() + start };
            station.process (chans, 1, (int) std::min ((size_t) blockSize, in.size() - start));
        }
        return in;
    }
};

inline std::vector<float> constant (int numSamples, float value) { return std::vector<float> ((size_t) numSamples, value); }

inline std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

} // namespace ox::test
