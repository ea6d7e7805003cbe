// The banks of the engine: station settings and rack layouts handed over, the bank fades that
// bring them in, and the automatic gain carried through a fade.
#include "engine/DspEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace ox
{

namespace
{
    // What a station of this type runs of its own emphasis, as its settings ask: 0 nothing, 1
    // the pre-emphasis (for its detector), 2 the pre-emphasis and the restore.
    int ownEmphasisStages (int type, const StationSettings& s) noexcept
    {
        if (! s.emphasisOn || s.emphasisScope != 0 || s.emphasisRoute == 0)
            return 0;
        if (type == StationType::fast || type == StationType::slow || type == StationType::up)
            return s.emphasisRoute == 2 ? 2 : 1;
        return type == StationType::lim ? 1 : 2;
    }

    // "Detector only" with the whole-rack scope still goes around the rack on the audio path.
    bool aroundTheRack (const StationSettings& s) noexcept
    {
        return s.emphasisOn && s.emphasisRoute != 0 && s.emphasisScope == 1;
    }

    bool bandRuns (const EmphasisBandConfig& band) noexcept { return band.on && band.type != 0; }

    // A section that starts to run starts from rest, which on a playing signal is a step (and
    // in front of a saturation it changes at once what the curve is driven with); a band that
    // takes another type goes on from the state of the old one.
    bool wakesSections (const EmphasisConfig& from, const EmphasisConfig& to) noexcept
    {
        for (int b = 0; b < 4; ++b)
            if (bandRuns (to.bands[b]) && (! bandRuns (from.bands[b]) || from.bands[b].type != to.bands[b].type))
                return true;
        return to.musicalOn && ! from.musicalOn;
    }

    bool wakesEmphasis (int type, const StationSettings& from, const StationSettings& to) noexcept
    {
        if (aroundTheRack (to) && (! aroundTheRack (from) || wakesSections (from.emphasis, to.emphasis)))
            return true;
        if (to.bypass)
            return false;
        const int stages = ownEmphasisStages (type, to);
        return stages > ownEmphasisStages (type, from) || (stages > 0 && wakesSections (from.emphasis, to.emphasis));
    }

    // The settings that a station cannot take over while it plays without a jump: a model is
    // another circuit, a new look-ahead or attack shape restarts the limiter's smoother and
    // moves its delay, and an emphasis section that starts to run starts from rest. A bypassed
    // station plays nothing of its own, except the limiter's delay. A bypass switched either
    // way is a step in the signal, and it belongs with the rack order: each bank plays one
    // order with the bypasses that go with it, so a station switched on in front of the
    // limiter never plays behind it while the new order fades in.
    bool needsFade (int type, const StationSettings& from, const StationSettings& to) noexcept
    {
        if (from.bypass != to.bypass || wakesEmphasis (type, from, to))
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
        if (wakesEmphasis (type, kept, settings))
        {
            settings.emphasisOn = kept.emphasisOn;
            settings.emphasisRoute = kept.emphasisRoute;
            settings.emphasisScope = kept.emphasisScope;
            settings.emphasis = kept.emphasis;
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
    stationHandedOver[station] = true;
    if (! collectingChanges)
        applyChanges (false);
}

void DspEngine::setRackLayout (const RackLayout& layout) noexcept
{
    latestLayout = layout;
    layoutHandedOver = true;
    if (! collectingChanges)
        applyChanges (false);
}

void DspEngine::beginChanges() noexcept
{
    collectingChanges = true;
}

void DspEngine::endChanges (bool fadeEverything) noexcept
{
    collectingChanges = false;
    applyChanges (fadeEverything);
}

bool DspEngine::isPlaying (int station) const noexcept
{
    // Until the station has played since the last prepare, and anything at all since the last
    // reset, nothing can jump.
    return oversampler != nullptr && settingsApplied[station] && playedSinceReset;
}

void DspEngine::setBankSettings (int bank, int station, const StationSettings& settings) noexcept
{
    banks[bank][station].setSettings (settings);
    configureRackEmphasis (bank, station, settings);
}

void DspEngine::configureRackEmphasis (int bank, int station, const StationSettings& settings) noexcept
{
    // Each bank's whole-rack pair follows the settings of that bank's station.
    const bool on = aroundTheRack (settings);
    const EmphasisConfig config = on ? settings.emphasis : EmphasisConfig {};
    const double oversampledRate = oversamplingFactor * sampleRate;
    const bool active = bank == activeBank;
    auto& filters = active ? rackEmphasis : standbyRackEmphasis;
    filters[0][station].configure (config, oversampledRate);
    filters[1][station].configure (config, oversampledRate);

    auto& flags = active ? rackEmphasisOn : standbyRackEmphasisOn;
    flags[station] = on;
    const bool any = std::any_of (std::begin (flags), std::end (flags), [] (bool b)
                                  { return b; });
    if (active)
    {
        rackEmphasisConfig[station] = config;
        anyRackEmphasis = any;
    }
    else
    {
        anyStandbyRackEmphasis = any;
    }
}

void DspEngine::applyChanges (bool fadeEverything) noexcept
{
    const bool fading = fadePosition >= 0;
    const int standby = 1 - activeBank;
    const bool newLayout = layoutHandedOver && ! (latestLayout == layouts[fading ? standby : activeBank]);
    layoutHandedOver = false;

    // A station that cannot jump yet takes its settings in both banks at once.
    bool anyHandedOver = false;
    for (int i = 0; i < numStations; ++i)
    {
        if (! stationHandedOver[i])
            continue;
        if (isPlaying (i))
        {
            anyHandedOver = true;
            continue;
        }
        stationHandedOver[i] = false;
        for (int b = 0; b < 2; ++b)
            setBankSettings (b, i, latestSettings[i]);
        settingsApplied[i] = true;
    }

    if (newLayout && ! playedSinceReset)
    {
        // Nothing has played since the last reset: there is nothing to fade from, and a fade
        // would play the layout the banks were left with (the default order, first of all) over
        // the first 20 ms. Both banks take the layout and its bypasses at once.
        for (auto& bankLayout : layouts)
            bankLayout = latestLayout;
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < numStations; ++i)
                if (banks[b][i].hasSettings && banks[b][i].settings.bypass != latestLayout.bypass[i])
                {
                    auto settings = banks[b][i].settings;
                    settings.bypass = latestLayout.bypass[i];
                    setBankSettings (b, i, settings);
                }
        updateLatency();
    }
    else if (fading && fadeEverything && (newLayout || anyHandedOver))
    {
        // A preset during a fade. While the incoming bank is not heard yet, it simply starts
        // again with the newest of everything; once it is heard, the preset follows the fade
        // as a fade of its own, rather than take the output back to the outgoing bank at once.
        for (auto& handedOver : stationHandedOver)
            handedOver = false;
        if (fadePosition <= fadeDelay)
        {
            startFade (newLayout ? latestLayout : layouts[standby], newLayout, true);
        }
        else
        {
            settingsFadePending = true;
            everythingPending = true;
            layoutPending = layoutPending || newLayout;
        }
    }
    else if (newLayout)
    {
        // A new layout fades in with the newest of everything; during a fade it starts that
        // fade again, from the bank that plays.
        for (auto& handedOver : stationHandedOver)
            handedOver = false;
        startFade (latestLayout, true, fadeEverything);
    }
    else if (anyHandedOver && ! fading)
    {
        bool fade = false;
        for (int i = 0; i < numStations; ++i)
        {
            const auto& playing = banks[activeBank][i].settings;
            if (stationHandedOver[i])
                fade = fade || needsFade (i, playing, latestSettings[i]) || (fadeEverything && ! (playing == latestSettings[i]));
        }

        if (fade)
        {
            for (auto& handedOver : stationHandedOver)
                handedOver = false;
            startFade (layouts[activeBank], false, fadeEverything);
        }
        else
        {
            for (int i = 0; i < numStations; ++i)
                if (std::exchange (stationHandedOver[i], false))
                    for (int b = 0; b < 2; ++b)
                        setBankSettings (b, i, latestSettings[i]);
        }
    }
    else if (anyHandedOver)
    {
        // The incoming bank plays too: it takes what it can take without a jump, and the rest
        // (all of a preset) follows this fade.
        for (int i = 0; i < numStations; ++i)
        {
            if (! std::exchange (stationHandedOver[i], false))
                continue;

            const auto& incoming = banks[standby][i].settings;
            if (needsFade (i, incoming, latestSettings[i]))
            {
                setBankSettings (standby, i, keepingFadingSettings (i, latestSettings[i], incoming));
                settingsFadePending = true;
            }
            else
            {
                setBankSettings (standby, i, latestSettings[i]);
            }
        }
    }

    // The limiter's ceiling is the last word on the level: lowered while a fade runs, it holds
    // at once in both banks, the outgoing one included.
    if (fadePosition >= 0)
    {
        for (int b = 0; b < 2; ++b)
        {
            const auto& limiter = banks[b][StationType::lim];
            if (limiter.hasSettings && latestSettings[StationType::lim].ceilingDb < limiter.settings.ceilingDb)
            {
                auto settings = limiter.settings;
                settings.ceilingDb = latestSettings[StationType::lim].ceilingDb;
                setBankSettings (b, StationType::lim, settings);
            }
        }
    }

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

void DspEngine::startFade (const RackLayout& layout, bool layoutGiven, bool everything) noexcept
{
    // The standby bank goes on from where the active one is and then takes every new setting,
    // so that only what changed changes: envelopes, gain reductions and filter histories carry
    // on. A station switched on starts anew from rest, at the automatic stage gain its twin
    // measured; a limiter so started takes its twin's history, so that it does not play its
    // look-ahead of silence. The active bank is left exactly as it plays.
    const int standby = 1 - activeBank;
    for (int i = 0; i < numStations; ++i)
    {
        auto& from = banks[activeBank][i];
        auto& to = banks[standby][i];
        auto settings = from.hasSettings ? latestSettings[i] : from.settings;
        if (layoutGiven)
            settings.bypass = layout.bypass[i];

        const bool switchedOn = from.hasSettings && from.settings.bypass && ! settings.bypass;
        if (switchedOn)
            copyAutoStageState (from, to);
        else
            copyStationState (from, to);

        // A stage gain measured while the station's automatic stage gain was off, or for other
        // settings, belongs to another time and perhaps another sound. Switched on or measuring
        // anew with a preset, it starts from the gain the owner expects for the preset (which
        // the automatic gain's estimate counts on), since from 0 dB the preset would play tens
        // of dB too quiet until the stage has measured; otherwise it measures anew from 0 dB,
        // as it does from a fresh start.
        const bool measuresAnew = from.hasSettings && settings.autoStage && ! settings.bypass
                                  && ! (from.autoStageOn && from.settings == settings);
        if (measuresAnew && everything)
        {
            to.autoStageReady = false;
            to.autoStageHasGain = true;
            to.autoStageEnergyIn = to.autoStageEnergyOut = 0.0;
            to.autoStageSamples = 0;
            to.autoStageGainDb = std::clamp (expectedStageGainDb[i], -36.0f, 36.0f);
        }
        else if (from.hasSettings && ! from.autoStageOn && settings.autoStage)
        {
            to.autoStageReady = false;
            to.autoStageHasGain = false;
            to.autoStageEnergyIn = to.autoStageEnergyOut = 0.0;
            to.autoStageSamples = 0;
            to.autoStageGainDb = 0.0f;
        }

        if (from.hasSettings)
        {
            to.setSettings (settings);
            to.autoStageOn = settings.autoStage;
        }

        if (switchedOn)
        {
            to.reset();
            if (i == StationType::lim)
                takeOverLimiterHistory (from, to);
        }
        else
        {
            // Unheard until the fade, it need not glide to a new output gain.
            to.settleOutputGain();
        }

        // The standby bank's whole-rack pair likewise goes on from the active one's.
        if (rackEmphasisOn[i] || aroundTheRack (to.settings))
            for (int c = 0; c < 2; ++c)
                standbyRackEmphasis[c][i] = rackEmphasis[c][i];
        configureRackEmphasis (standby, i, to.settings);
    }

    layouts[standby] = layout;
    settingsFadePending = false;
    everythingPending = false;
    layoutPending = false;

    beginFade (everything);
}

void DspEngine::followPendingSettings() noexcept
{
    const bool everything = everythingPending;
    settingsFadePending = false;
    everythingPending = false;
    if (std::exchange (layoutPending, false) && ! (latestLayout == layouts[activeBank]))
    {
        startFade (latestLayout, true, everything);
    }
    else
    {
        for (int i = 0; i < numStations; ++i)
        {
            const auto& station = banks[activeBank][i];
            if (station.hasSettings && (needsFade (i, station.settings, latestSettings[i]) || (everything && ! (station.settings == latestSettings[i]))))
            {
                startFade (layouts[activeBank], false, everything);
                break;
            }
        }
    }

    // A preset that waited for a fade takes its automatic gain with its own.
    if (everything)
        fadeAutoGainToTarget();
}

void DspEngine::beginFade (bool warmUp) noexcept
{
    fadePosition = 0;
    updateLatency();

    // After a fade that carried the automatic gain, both banks now play at its new value.
    if (gainFading && gainFadeDraining)
    {
        gainFrom = gainTo;
        gainFadeDraining = false;
        gainFadeDrained = 0;
    }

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

    // A preset first runs unheard on the signal: the envelopes and gain reductions of its
    // stations, those that start anew from rest and those that carry on with new settings,
    // find their level before the new sound fades in.
    if (warmUp)
        fadeDelay = std::max (fadeDelay, warmUpLength);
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

    // Both banks now play at the automatic gain the fade carried in; what the fade mixed still
    // has to leave (see applyGainFade).
    if (gainFading && ! gainFadeDraining)
    {
        gainFadeDraining = true;
        gainFadeDrained = -1;
    }

    // The whole-rack pair of the bank that now plays becomes the active one.
    for (int i = 0; i < numStations; ++i)
    {
        if (rackEmphasisOn[i] || standbyRackEmphasisOn[i])
            for (int c = 0; c < 2; ++c)
                rackEmphasis[c][i] = standbyRackEmphasis[c][i];
        rackEmphasisOn[i] = standbyRackEmphasisOn[i];
        rackEmphasisConfig[i] = standbyRackEmphasis[0][i].config;
    }
    anyRackEmphasis = anyStandbyRackEmphasis;

    // The bank that has just stopped playing takes the settings that now play.
    const int standby = 1 - activeBank;
    for (int i = 0; i < numStations; ++i)
        if (banks[activeBank][i].hasSettings)
            setBankSettings (standby, i, banks[activeBank][i].settings);

    updateLatency();
}

void DspEngine::mixBanks (float* const* up, const float* const* standby, int n, int numSamples) noexcept
{
    if (! gainFading)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            const float w = fadeWeight (fadePosition + k);
            for (int c = 0; c < n; ++c)
                up[c][k] = w * standby[c][k] + (1.0f - w) * up[c][k];
        }
        return;
    }

    // Each bank at its own automatic gain, relative to the gain r that the mixed sample will
    // meet at the output: (1 - w) gFrom A + w gTo B = r ((1 - w) gFrom / r A + w gTo / r B).
    const int factor = std::max (oversamplingFactor, 1);
    for (int k = 0; k < numSamples; ++k)
    {
        const float w = fadeWeight (fadePosition + k);
        const float r = (1.0f - w) * gainFrom + w * gainTo;
        const float incoming = w * gainTo / r;
        const float outgoing = (1.0f - w) * gainFrom / r;
        for (int c = 0; c < n; ++c)
            up[c][k] = incoming * standby[c][k] + outgoing * up[c][k];
        if (k % factor == 0)
            gainFadeRamp[(size_t) (k / factor)] = r;
    }
    gainFadeRampSet = true;
}

void DspEngine::fadeAutoGainToTarget() noexcept
{
    if (autoGain.mode != 1 || fadePosition != 0 || oversampler == nullptr)
        return;

    // A new fade while the last one's gains are still on their way out goes on from the gain
    // that the bank now playing has (see beginFade).
    const auto from = gainFading ? gainFrom : (float) autoGain.appliedGain();
    autoGain.jumpToTarget();
    const auto to = (float) autoGain.appliedGain();

    if (! gainFading)
    {
        if (std::abs (to - from) <= 1.0e-6f * from)
            return;

        // Mixed samples reach the output after the pad (when both banks share it) and the way
        // down through the oversampler: the mix's gains follow them there.
        const int factor = std::max (oversamplingFactor, 1);
        const double downLatency = oversamplingFactor > 1 ? 0.5 * (double) oversampler->getLatencyInSamples() : 0.0;
        const double padLatency = splitFade ? 0.0 : (double) mainPad[0].delay / factor;
        gainFadeLine.setDelay ((int) std::lround (downLatency + padLatency));
        std::fill (gainFadeLine.buffer.begin(), gainFadeLine.buffer.end(), from);

        // Samples mixed before the fade's first were mixed for the old gain: so is the block in
        // which a fade that waited for another one starts.
        std::fill (gainFadeRamp.begin(), gainFadeRamp.end(), from);
        gainFadeRampSet = true;
    }

    gainFading = true;
    gainFadeDraining = false;
    gainFadeDrained = 0;
    gainFrom = from;
    gainTo = to;
}

void DspEngine::applyGainFade (float* const* io, int n, int numSamples, float autoGainNow) noexcept
{
    // The automatic gain has already moved to its new value (autoGainNow, which the output
    // stage applies): each sample gets the gain it was mixed for instead.
    if (! gainFadeRampSet)
        std::fill (gainFadeRamp.begin(), gainFadeRamp.begin() + numSamples, gainTo);
    gainFadeRampSet = false;

    float* ramp = gainFadeRamp.data();
    const float toOutput = 1.0f / autoGainNow;
    for (int j = 0; j < numSamples; ++j)
        ramp[j] = gainFadeLine.pushPop (ramp[j]) * toOutput;
    for (int c = 0; c < n; ++c)
        for (int j = 0; j < numSamples; ++j)
            io[c][j] *= ramp[j];

    // Over once every sample mixed in the fade has left: counted from the block after the one
    // in which the fade ended (-1 until then), whose samples still carry the last of it.
    if (gainFadeDraining)
    {
        if (gainFadeDrained < 0)
        {
            gainFadeDrained = 0;
        }
        else
        {
            gainFadeDrained += numSamples;
            if (gainFadeDrained > gainFadeLine.delay)
            {
                // What the learning collected so far heard the old sound too: it starts over on
                // the new one alone.
                gainFading = false;
                autoGain.restartLearning();
            }
        }
    }
}

} // namespace ox
