#pragma once

#include "engine/StationSettings.h"
#include "engine/StationType.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace ox
{

/** The cached raw values of one station's parameters, in slot order (not creation order). */
struct StationParamPointers
{
    enum Slot
    {
        bypass, mix, pos, thresh, ratio, attack, release, knee, blend, rmswin, upmax, upfloor, model, drive,
        hard, asym, ceiling, look, nbox, outGain, autoStage, emphOn, emphMir, emphRoute, emphScope,
        firstBand = 25, // band n: type, f, g, q, on at firstBand + 5n ...
        musOn = 45, musNote, musG, musQ, musH,
        numSlots
    };

    static constexpr int bandSlot (int band, int field) noexcept { return firstBand + 5 * band + field; }
    enum BandField { bandType, bandFreq, bandGain, bandQ, bandOn };

    std::array<std::atomic<float>*, numSlots> values {};
};

/** The cached raw values of the ten globals. */
struct GlobalParamPointers
{
    enum Slot { latencyClass, osFactor, globalMix, outCeiling, autogainMode, outGain, inGain, push, bypass, delta, numSlots };

    std::array<std::atomic<float>*, numSlots> values {};
};

using StationParamBlocks = std::array<StationParamPointers, numStations>;

/** The id suffix of every station slot ("_bypass" ... "_eq3_on" ... "_mus_h"). */
juce::String stationSlotSuffix (int slot);

/** Global ids in slot order. */
const char* globalSlotId (int slot);

/** Fills both blocks from the parameter tree. Every id is one the layout creates. */
void bindParameterPointers (StationParamBlocks& stations, GlobalParamPointers& globals, juce::AudioProcessorValueTreeState& state);

/** The current settings of one station (index 0..5). Integer fields are kept inside their
    ranges and a value that is not a finite number reads as its parameter's default, so a
    corrupt state can never hand the engine an impossible setting. */
StationSettings readStationSettings (const StationParamBlocks& stations, int station) noexcept;

} // namespace ox
