#pragma once

#include <cstdint>
#include <vector>

namespace ox
{

/** One emphasis band of a factory preset. Type 0 switches the band off. */
struct EqBandSettings
{
    int32_t type = 0; // 0 Off, 1 Bell, 2 Low Shelf, 3 High Shelf, 4 High Pass, 5 Low Pass, 6 Musical
    float f = 1000.0f; // Hz
    float g = 0.0f; // dB
    float q = 0.707f;
};

/** The emphasis block of one station in a factory preset. */
struct EmphasisSettings
{
    bool emph_on = false;
    int32_t emph_route = 2; // 0 Off, 1 Detector only, 2 Audio path
    int32_t emph_scope = 1; // 0 This station, 1 Whole rack
    float emph_mir = 1.0f; // mirror factor of the restore, 0..1.2
    EqBandSettings bands[4];
    bool mus_on = false;
    int32_t mus_note = 45; // MIDI note number
    float mus_g = -6.0f; // dB
    float mus_q = 6.0f;
    int32_t mus_h = 8; // number of partials
};

/** Fast and slow compressor stations. */
struct CompressorBlock
{
    bool on = false;
    int32_t model = 0; // Clean VCA, Smooth Bus, FET, Opto, Vari-Mu
    float thresh = -20.0f;
    float ratio = 4.0f;
    float attack = 10.0f; // ms
    float release = 120.0f; // ms
    float knee = 6.0f; // dB
    float blend = 0.0f; // 0 peak .. 1 RMS
    float rmswin = 10.0f; // ms
    float mix = 100.0f; // percent
    float out_gain = 0.0f; // dB
    bool auto_stage = false;
    EmphasisSettings emphasis;
};

/** The upward compressor station. */
struct UpwardBlock
{
    bool on = false;
    int32_t model = 0; // Lift, Parallel, Inflate
    float thresh = -18.0f;
    float ratio = 2.0f;
    float release = 400.0f; // ms
    float blend = 1.0f;
    float rmswin = 250.0f; // ms
    float upmax = 8.0f; // largest upward gain, dB
    float upfloor = -55.0f; // dB
    float mix = 100.0f;
    float out_gain = 0.0f;
    bool auto_stage = false;
    EmphasisSettings emphasis;
};

/** The saturation station. */
struct VuravazoviBlock
{
    bool on = false;
    int32_t model = 0; // Silk, Glass, Iron, Valve, Pentode, Fold, Diode, Kernel, Hard
    float drive = 0.0f; // dB
    float asym = 0.0f; // 0..1
    float mix = 100.0f;
    float out_gain = 0.0f;
    bool auto_stage = false;
    EmphasisSettings emphasis;
};

/** The limiter station. */
struct LimiterBlock
{
    bool on = false;
    int32_t model = 0; // Clean, Punch, Auto, Wall
    float ceiling = -1.0f; // dBFS
    float look = 1.5f; // look-ahead, ms
    float mix = 100.0f;
    float out_gain = 0.0f;
    EmphasisSettings emphasis;
};

/** The clipper station. */
struct ClipperBlock
{
    bool on = false;
    int32_t model = 1; // Soft, Hard, Asymmetric, Foldback, Sine
    float drive = 0.0f; // dB
    float ceiling = -1.0f; // dBFS
    float hard = 0.5f; // hardness, 0..1
    float asym = 0.0f; // 0..1
    float mix = 100.0f;
    float out_gain = 0.0f;
    EmphasisSettings emphasis;
};

/** One factory preset: its identity and a complete rack setting. Plain, trivially
    copyable data; the texts point to string literals. */
struct FactoryPreset
{
    const char* name;
    int32_t category; // 0..11, see presetCategoryName
    float designPeak; // dBFS of the source the preset was dialled against
    const char* description;
    int32_t order[6]; // StationType at each chain position, position 0 first
    float global_mix; // percent
    int32_t autogain_mode;
    CompressorBlock fast;
    CompressorBlock slow;
    UpwardBlock up;
    VuravazoviBlock sat;
    LimiterBlock lim;
    ClipperBlock clip;
};

/** The 136 factory presets in table order (a record's position is its factory index).
    Built once, on first use, and never changed afterwards. */
const std::vector<FactoryPreset>& factoryPresets();

} // namespace ox
