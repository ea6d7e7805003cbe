// The rack side of the engine: the whole-rack emphasis and running one bank with its meters.
#include "engine/DspEngine.h"
#include "engine/ReadoutDecibels.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ox
{

bool sameEmphasisConfig (const EmphasisConfig& a, const EmphasisConfig& b) noexcept
{
    return a == b;
}

void DspEngine::applyRackEmphasis (EmphasisFilter (&filters)[2][numStations], const bool (&on)[numStations], float* const* up, int n, int numSamples, bool restore) noexcept
{
    // Pre-emphasis in station-type order, restore in reverse, whatever the rack order. The signal
    // stays in double precision from the first filter to the last, and each filter runs over a
    // whole chunk, both channels side by side.
    int active[numStations], numActive = 0;
    for (int j = 0; j < numStations; ++j)
    {
        const int i = restore ? numStations - 1 - j : j;
        if (on[i])
            active[numActive++] = i;
    }

    constexpr int chunk = 256;
    double x[2][chunk];
    const int C = std::min (n, 2);

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int m = std::min (chunk, numSamples - start);
        for (int c = 0; c < C; ++c)
            for (int k = 0; k < m; ++k)
                x[c][k] = (double) up[c][start + k];

        for (int j = 0; j < numActive; ++j)
        {
            auto& left = filters[0][active[j]];
            auto& right = filters[1][active[j]];
            if (C > 1)
            {
                if (restore)
                    EmphasisFilter::processRestoreBlock (left, right, x[0], x[1], m);
                else
                    EmphasisFilter::processPreBlock (left, right, x[0], x[1], m);
            }
            else if (restore)
            {
                left.processRestoreBlock (x[0], m);
            }
            else
            {
                left.processPreBlock (x[0], m);
            }
        }

        for (int c = 0; c < C; ++c)
            for (int k = 0; k < m; ++k)
                up[c][start + k] = (float) x[c][k];
    }
}

void DspEngine::playBank (int bank, float* const* channels, int n, int numSamples) noexcept
{
    // The whole-rack emphasis goes around each bank's stations with that bank's own pair, so a
    // bank fade also fades a change of the whole-rack emphasis.
    const bool active = bank == activeBank;
    auto& filters = active ? rackEmphasis : standbyRackEmphasis;
    const auto& on = active ? rackEmphasisOn : standbyRackEmphasisOn;
    const bool any = active ? anyRackEmphasis : anyStandbyRackEmphasis;

    if (any)
        applyRackEmphasis (filters, on, channels, n, numSamples, false);
    processRack (bank, channels, n, numSamples);
    if (any)
        applyRackEmphasis (filters, on, channels, n, numSamples, true);
}

namespace
{
    // The crest a station takes away, max (crest in - crest out, 0), from its two windows. With
    // both holding signal, the four logarithms of the two crests become one, of a ratio that is
    // exactly 1 when the windows agree.
    float crestGiveBack (const LevelWindow& in, const LevelWindow& out) noexcept
    {
        const bool inEmpty = in.peak <= 1.0e-9 || in.meanSquare <= 1.0e-24;
        const bool outEmpty = out.peak <= 1.0e-9 || out.meanSquare <= 1.0e-24;
        if (inEmpty || outEmpty)
            return std::max (in.crestDb() - out.crestDb(), 0.0f);

        const double entering = (in.peak * in.peak) * out.meanSquare;
        const double leaving = (out.peak * out.peak) * in.meanSquare;
        if (entering == leaving)
            return 0.0f;
        return std::max (ReadoutDecibels::ofPowerRatio (entering / leaving), 0.0f);
    }
} // namespace

void DspEngine::processRack (int bank, float* const* channels, int n, int numSamples) noexcept
{
    const bool measured = bank == activeBank && n > 0;
    playedSinceReset = true;
    const double coefficient = crestIn[0].coefficient;
    const auto summarise = [&]
    {
        return LevelWindow::summarise (channels[0], numSamples, coefficient, crestMeanSquarePowers.data(), crestPeakPowers.data());
    };

    // A station's output is the next station's input: each block is summarised once and fed
    // to both windows.
    LevelWindow::BlockSummary entering;
    if (measured)
        entering = summarise();

    // The rings: at the host rate each takes channel 0 as it is. Oversampled, each signal is
    // filtered once where it can be: a station that hands its input on untouched, with a ring
    // in step with the tap before it, copies that ring's new samples instead of filtering.
    const bool direct = scopes[0].factor <= 1;
    ScopeRing* tapRings[numStations] {};
    ScopeRing* followers[numStations] {};
    int leaders[numStations] {};
    int numTaps = 0, numFollowers = 0;
    bool changed = true; // the signal differs from the last tap's

    for (int p = 0; p < numStations; ++p)
    {
        const int s = layouts[bank].order[p];
        if (s < 0 || s >= numStations)
            continue;

        auto& station = banks[bank][s];

        // A bypassed station without latency hands every sample back untouched, and for every
        // type but the limiter its latency never leaves 0, so it has nothing to keep up.
        const bool idle = station.settings.bypass && station.latencySamples == 0 && station.type != StationType::lim;

        if (measured)
        {
            const bool agree = idle && crestOut[s].peak == crestIn[s].peak && crestOut[s].meanSquare == crestIn[s].meanSquare;
            crestIn[s].apply (entering);
            if (agree)
            {
                // Both windows held the same and took the same block: they still agree, and
                // nothing was taken away. The output window takes the result over rather than
                // working it out a second time.
                station.gainReductionDb = 0.0f;
                crestOut[s].peak = crestIn[s].peak;
                crestOut[s].meanSquare = crestIn[s].meanSquare;
                crestBackDb[s] = 0.0f;
            }
            else
            {
                if (idle)
                {
                    station.gainReductionDb = 0.0f;
                }
                else
                {
                    station.process (channels, n, numSamples);
                    entering = summarise();
                    changed = true;
                }
                crestOut[s].apply (entering);
                if (readOutsDue)
                    crestBackDb[s] = crestGiveBack (crestIn[s], crestOut[s]);
            }

            if (direct)
            {
                scopes[s].push (channels[0], numSamples);
            }
            else if (! changed && scopes[s].inStepWith (*tapRings[numTaps - 1]))
            {
                followers[numFollowers] = &scopes[s];
                leaders[numFollowers++] = numTaps - 1;
            }
            else
            {
                // Kept for the rings, which all run together once the rack is done.
                float* frames = scopeFrames.data() + numTaps;
                const float* x = channels[0];
                for (int k = 0; k < numSamples; ++k)
                    frames[k * ScopeRing::frameStride] = x[k];
                tapRings[numTaps++] = &scopes[s];
                changed = false;
            }
        }
        else if (idle)
        {
            station.gainReductionDb = 0.0f;
        }
        else
        {
            station.process (channels, n, numSamples);
        }
    }

    if (measured && ! direct)
    {
        ScopeRing::pushFrames (tapRings, numTaps, scopeFrames.data(), numSamples);
        for (int f = 0; f < numFollowers; ++f)
            followers[f]->follow (*tapRings[leaders[f]], numSamples);
    }
}

} // namespace ox
