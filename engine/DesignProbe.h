#pragma once

#include "engine/StationProcessor.h"
#include "engine/StationSettings.h"
#include "engine/StationType.h"

#include <vector>

namespace ox
{

/** Estimates, away from the audio thread, the gain that brings the rack's output peak back
    to the source's peak: a fixed test signal (seeded pink noise with short decaying bursts,
    0.3 s at the oversampled rate) is rendered through six stations of its own in rack order.
    Only the stations take part: no oversampling filters, whole-rack emphasis or mix. */
class DesignProbe
{
public:
    DesignProbe();

    /** Builds the test signal and the buffers and prepares the stations; allocates. */
    void prepare (double hostSampleRate, int channelCount, int oversamplingFactor);

    /** Fills the test signal over its present length; the same rate always gives the same signal. */
    void makeTestSignal() noexcept;

    /** The estimate in dB (within +-24), or 0 before prepare or when nothing comes out.
        settings and autoStageDb are indexed by station type, order by rack position;
        sourceLevel is the source's linear peak, trimDb the input trim. A station flagged in
        measureStage (when given) whose automatic stage gain is on measures that gain on the
        test signal, as the station itself would, instead of taking autoStageDb: for a stage
        gain the engine has yet to measure for these settings. stageDbApplied then holds the
        stage gains the run applied. Allocates nothing. */
    double run (const StationSettings settings[numStations],
                const int order[numStations],
                double sourceLevel,
                const float autoStageDb[numStations],
                double trimDb,
                const bool* measureStage = nullptr) noexcept;

    double rate = 48000.0; // Hz: host rate times the oversampling factor
    int channels = 2; // channels rendered, at most 2
    StationProcessor stations[numStations]; // station i has type i
    std::vector<float> testSignal; // 0.3 s at `rate`, peak 1
    std::vector<float> channelBuffers[2]; // render buffers, one per channel
    float stageDbApplied[numStations] {}; // dB: the automatic stage gains the last run applied
};

} // namespace ox
