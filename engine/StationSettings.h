#pragma once

namespace ox
{

/** One emphasis band. */
struct EmphasisBandConfig
{
    int type = 0;        // 0 Off, 1 Bell, 2 Low Shelf, 3 High Shelf, 4 High Pass, 5 Low Pass, 6 Musical
    float freq = 1000.0f; // Hz
    float gain = 0.0f;    // dB
    float q = 0.707f;
    bool on = true;
};

/** The emphasis of one station: four bands plus the musical stage. A default record
    changes no signal (every band Off, musical stage off). */
struct EmphasisConfig
{
    EmphasisBandConfig bands[4];
    bool musicalOn = false;
    int musicalNote = 45;       // MIDI note number
    float musicalGain = -6.0f;  // dB
    float musicalQ = 6.0f;
    int partials = 8;           // number of partials, 1..16
    float mirror = 1.0f;        // 0..1.2, scale of the restoring filter
};

/** The settings of one station, read from the parameters once per block. */
struct StationSettings
{
    bool bypass = false;
    float mix = 1.0f;           // fraction 0..1
    int model = 0;              // index into the station's model list
    float thresholdDb = -20.0f;
    float ratio = 4.0f;
    float attackMs = 1.0f;
    float releaseMs = 100.0f;
    float kneeDb = 6.0f;
    float blend = 0.0f;         // 0 peak .. 1 RMS
    float rmsWindowMs = 10.0f;
    float upMaxDb = 8.0f;
    float upFloorDb = -55.0f;
    float driveDb = 0.0f;
    float hardness = 0.5f;      // 0..1
    float asymmetry = 0.0f;     // 0..1
    float ceilingDb = -1.0f;
    float lookaheadMs = 1.5f;
    int attackShape = 2;        // number of box stages, 1..4
    float outputGainDb = 0.0f;
    bool autoStage = false;
    bool emphasisOn = false;
    int emphasisRoute = 2;      // 0 off, 1 detector only, 2 audio path
    int emphasisScope = 1;      // 0 this station, 1 whole rack
    EmphasisConfig emphasis;
};

// Field-by-field comparisons; floats compare exactly, so a NaN never equals anything.
bool operator== (const EmphasisBandConfig& a, const EmphasisBandConfig& b) noexcept;
bool operator== (const EmphasisConfig& a, const EmphasisConfig& b) noexcept;
bool operator== (const StationSettings& a, const StationSettings& b) noexcept;
inline bool operator!= (const EmphasisBandConfig& a, const EmphasisBandConfig& b) noexcept { return ! (a == b); }
inline bool operator!= (const EmphasisConfig& a, const EmphasisConfig& b) noexcept { return ! (a == b); }
inline bool operator!= (const StationSettings& a, const StationSettings& b) noexcept { return ! (a == b); }

} // namespace ox
