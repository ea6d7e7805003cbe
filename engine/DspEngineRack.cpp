// The rack side of the engine: station settings, bank layouts and fades, the whole-rack
// emphasis and running one bank with its meters.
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

namespace
{
    // The settings that a station cannot take over while it plays without a jump: a model is
    // another circuit, and a new look-ahead or attack shape restarts the limiter's smoother and
    // moves its delay. A bypassed station plays nothing of its own, except the limiter's delay.
    // A bypass switched either way is a step in the signal, and it belongs with the rack order:
    // each bank plays one order with the bypasses that go with it, so a station switched on in
    // front of the limiter never plays behind it while the new order fades in.
    bool needsFade (int type, const StationSettings& from, const StationSettings& to) noexcept
    {
        if (from.bypass != to.bypass)
            return true;

        if (type != StationType::lim)
            return from.model != to.model && ! from.bypass;

        return from.model != to.model || from.lookaheadMs != to.lookaheadMs || from.attackShape != to.attackShape;
    }

    // The settings with the fading ones kept as the station has them.
    StationSettings keepingFadingSettings (int type, StationSettings settings, const StationSettings& kept) noexcept
    {
        settings.bypass = kept.bypass;
        settings.model = kept.model;
        if (type == StationType::lim)
        {
            settings.lookaheadMs = kept.lookaheadMs;
            settings.attackShape = kept.attackShape;
        }
        return settings;
    }

    // A limiter that started from reset would play its look-ahead of silence into the fade: it
    // starts from the history of its active twin instead, its smoothers primed on it.
    void takeOverLimiterHistory (const StationProcessor& from, StationProcessor& to) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            for (auto [source, dest] : { std::pair { &from.lookaheadDelays[c], &to.lookaheadDelays[c] },
                                         std::pair { &from.dryDelays[c], &to.dryDelays[c] } })
            {
                if (source->buffer.size() != dest->buffer.size())
                    continue;
                std::copy (source->buffer.begin(), source->buffer.end(), dest->buffer.begin());
                dest->writeIndex = source->writeIndex;
            }
        }

        const auto ceiling = (float) std::pow (10.0, (double) to.settings.ceilingDb / 20.0);
        for (auto& smoother : to.smoothers)
            smoother.primeFromHistory (to.lookaheadDelays, to.numChannels, ceiling);
    }

    // The whole state of one station into its twin, but for the block work space, which holds
    // nothing between blocks and can be large: it stays with its owner. Both were prepared
    // alike, so the copy allocates nothing.
    void copyStationState (StationProcessor& from, StationProcessor& to) noexcept
    {
        std::vector<float> fromSpace, toSpace;
        fromSpace.swap (from.dryBuffer);
        toSpace.swap (to.dryBuffer);
        to = from;
        from.dryBuffer.swap (fromSpace);
        to.dryBuffer.swap (toSpace);
    }
} // namespace

void DspEngine::setStationSettings (int station, const StationSettings& settings) noexcept
{
    if (station < 0 || station >= numStations)
        return;

    latestSettings[station] = settings;

    const bool fading = fadePosition >= 0;
    auto& active = banks[activeBank][station];
    auto& heading = banks[fading ? 1 - activeBank : activeBank][station];

    // Until the station has played since the last prepare, and anything at all since the last
    // reset, nothing can jump.
    const bool playing = oversampler != nullptr && settingsApplied[station] && playedSinceReset;
    if (! playing || ! needsFade (station, heading.settings, settings))
    {
        heading.setSettings (settings);
        if (fading)
            active.setSettings (keepingFadingSettings (station, settings, active.settings));
        else
            banks[1 - activeBank][station].setSettings (settings);
    }
    else
    {
        // The rest now, the fading settings through the standby bank: at once, or after the
        // running fade.
        active.setSettings (keepingFadingSettings (station, settings, active.settings));
        if (fading)
        {
            heading.setSettings (keepingFadingSettings (station, settings, heading.settings));
            settingsFadePending = true;
        }
        else
        {
            startSettingsFade();
        }
    }

    // "Detector only" with the whole-rack scope still goes around the rack on the audio path.
    const bool on = settings.emphasisOn && settings.emphasisRoute != 0 && settings.emphasisScope == 1;
    const EmphasisConfig config = on ? settings.emphasis : EmphasisConfig {};

    if (! settingsApplied[station] || on != rackEmphasisOn[station]
        || ! sameEmphasisConfig (config, rackEmphasisConfig[station]))
    {
        rackEmphasisOn[station] = on;
        rackEmphasisConfig[station] = config;
        const double oversampledRate = oversamplingFactor * sampleRate;
        rackEmphasis[0][station].configure (config, oversampledRate);
        rackEmphasis[1][station].configure (config, oversampledRate);
    }

    anyRackEmphasis = std::any_of (std::begin (rackEmphasisOn), std::end (rackEmphasisOn), [] (bool b)
                                   { return b; });
    settingsApplied[station] = true;

    for (int b = 0; b < 2; ++b)
    {
        int sum = 0;
        for (const auto& s : banks[b])
            sum += s.latencySamples;
        if (sum != bankStationSum[b])
        {
            updateLatency();
            break;
        }
    }
}

void DspEngine::copyAutoStageState (const StationProcessor& from, StationProcessor& to) noexcept
{
    to.autoStageOn = from.autoStageOn;
    to.autoStageReady = from.autoStageReady;
    to.autoStageHasGain = from.autoStageHasGain;
    to.autoStageEnergyIn = from.autoStageEnergyIn;
    to.autoStageEnergyOut = from.autoStageEnergyOut;
    to.autoStageSamples = from.autoStageSamples;
    to.autoStageGainDb = from.autoStageGainDb;
}

void DspEngine::setRackLayout (const RackLayout& layout) noexcept
{
    const int target = fadePosition >= 0 ? 1 - activeBank : activeBank;
    if (layout == layouts[target])
        return;

    // Nothing has played since the last reset: there is nothing to fade from, and a fade would
    // play the layout the banks were left with (the default order, first of all) over the
    // first 20 ms. Both banks take the layout and its bypasses at once.
    if (! playedSinceReset)
    {
        for (auto& bank : layouts)
            bank = layout;
        for (auto& bank : banks)
            for (int i = 0; i < numStations; ++i)
                if (bank[i].hasSettings && bank[i].settings.bypass != layout.bypass[i])
                {
                    auto settings = bank[i].settings;
                    settings.bypass = layout.bypass[i];
                    bank[i].setSettings (settings);
                }
        updateLatency();
        return;
    }

    const int standby = 1 - activeBank;
    layouts[standby] = layout;

    // The standby twins take over the newest settings with the layout's bypasses and the active
    // stations' automatic stage gains, so the fade does not start from an unmeasured stage; the
    // reset then starts each stage gain at it.
    for (int i = 0; i < numStations; ++i)
    {
        auto& station = banks[standby][i];
        if (station.hasSettings)
        {
            auto settings = settingsFadePending ? latestSettings[i] : station.settings;
            settings.bypass = layout.bypass[i];
            if (settingsFadePending || settings.bypass != station.settings.bypass)
                station.setSettings (settings);
        }
        copyAutoStageState (banks[activeBank][i], station);
        station.reset();
    }
    takeOverLimiterHistory (banks[activeBank][StationType::lim], banks[standby][StationType::lim]);
    settingsFadePending = false;

    beginFade();
}

void DspEngine::startSettingsFade() noexcept
{
    // The standby bank goes on from where the active one is, then takes the new settings: a
    // limiter primes its new smoother from the samples already in its delay line.
    const int standby = 1 - activeBank;
    for (int i = 0; i < numStations; ++i)
    {
        auto& station = banks[standby][i];
        copyStationState (banks[activeBank][i], station);
        if (station.hasSettings)
            station.setSettings (latestSettings[i]);
    }
    layouts[standby] = layouts[activeBank];
    settingsFadePending = false;

    beginFade();
}

void DspEngine::followPendingSettings() noexcept
{
    settingsFadePending = false;
    for (int i = 0; i < numStations; ++i)
    {
        const auto& station = banks[activeBank][i];
        if (station.hasSettings && needsFade (i, station.settings, latestSettings[i]))
        {
            startSettingsFade();
            return;
        }
    }
}

void DspEngine::beginFade() noexcept
{
    fadePosition = 0;
    updateLatency();

    // Banks of different latencies are padded each on its own. The standby pad starts from the
    // history of the main one, but its own output comes through only after its delay: until
    // then the weight stays at the active bank.
    splitFade = bankStationSum[0] != bankStationSum[1];
    fadeDelay = 0;
    if (splitFade)
    {
        for (int c = 0; c < 2; ++c)
        {
            std::copy (mainPad[c].buffer.begin(), mainPad[c].buffer.end(), standbyPad[c].buffer.begin());
            standbyPad[c].writeIndex = mainPad[c].writeIndex;
        }
        fadeDelay = standbyPad[0].delay;
    }
}

void DspEngine::finishFade() noexcept
{
    activeBank = 1 - activeBank;
    fadePosition = -1;

    if (splitFade)
        for (int c = 0; c < 2; ++c)
            std::swap (mainPad[c], standbyPad[c]);
    splitFade = false;
    fadeDelay = 0;

    // The bank that has just stopped playing takes the settings that now play.
    const int standby = 1 - activeBank;
    for (int i = 0; i < numStations; ++i)
        if (banks[activeBank][i].hasSettings)
            banks[standby][i].setSettings (banks[activeBank][i].settings);

    updateLatency();
}

void DspEngine::applyRackEmphasis (float* const* up, int n, int numSamples, bool restore) noexcept
{
    // Pre-emphasis in station-type order, restore in reverse, whatever the rack order. The signal
    // stays in double precision from the first filter to the last, and each filter runs over a
    // whole chunk, both channels side by side.
    int active[numStations], numActive = 0;
    for (int j = 0; j < numStations; ++j)
    {
        const int i = restore ? numStations - 1 - j : j;
        if (rackEmphasisOn[i])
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
            auto& left = rackEmphasis[0][active[j]];
            auto& right = rackEmphasis[1][active[j]];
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
