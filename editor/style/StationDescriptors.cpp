/*
 * Holds the fixed display tables of the six stations and hands them out by station type number.
 * Knob cells, circuit models and harmonic prints are picked by a switch in which types 0 and 1,
 * and any unknown type, fall to the compressor tables; label sets are picked by a clamped index.
 * Every table is a namespace-scope constant, so the returned references and pointers stay valid
 * for the whole run. Each model table lines up row for row with its harmonic print, so a model's
 * index selects both its caption and its harmonics.
 */
#include "editor/style/StationDescriptors.h"

namespace ox::bench
{

namespace
{
    // The compressor tables serve both the fast and the slow station.
    const std::vector<KnobCellSpec> compCells {
        { "_thresh", "Thresh" },
        { "_ratio", "Ratio" },
        { "_attack", "Attack" },
        { "_release", "Release" },
        { "_knee", "Knee" },
        { "_blend", "Peak/RMS" },
        { "_rmswin", "RMS Win" },
        { "_out_gain", "Output" },
    };

    // The compressor cells with "_upmax" and "_upfloor" inserted after the ratio; the rest keep
    // the compressor order.
    const std::vector<KnobCellSpec> upCells {
        { "_thresh", "Thresh" },
        { "_ratio", "Ratio" },
        { "_upmax", "Max Up" },
        { "_upfloor", "Floor" },
        { "_attack", "Attack" },
        { "_release", "Release" },
        { "_knee", "Knee" },
        { "_blend", "Peak/RMS" },
        { "_rmswin", "RMS Win" },
        { "_out_gain", "Output" },
    };

    // Shared in part with clipCells, which adds "_ceiling" before the output.
    const std::vector<KnobCellSpec> satCells {
        { "_drive", "Drive" },
        { "_hard", "Hardness" },
        { "_asym", "Asymmetry" },
        { "_out_gain", "Output" },
    };

    const std::vector<KnobCellSpec> limCells {
        { "_ceiling", "Ceiling" },
        { "_look", "Lookahead" },
        { "_nbox", "Atk Shape" },
        { "_out_gain", "Output" },
    };

    // Like satCells plus a ceiling knob, with output still last.
    const std::vector<KnobCellSpec> clipCells {
        { "_drive", "Drive" },
        { "_hard", "Hardness" },
        { "_asym", "Asymmetry" },
        { "_ceiling", "Ceiling" },
        { "_out_gain", "Output" },
    };

    // Captions are UTF-8: "\xc2\xb7" is the middle dot.
    juce::CharPointer_UTF8 utf8 (const char* text) { return juce::CharPointer_UTF8 (text); }

    // A model's position here is its choice index, and the last field is a drawPictogram case
    // number, so it must stay in 0..9 or the pictogram draws empty.
    const std::vector<CircuitModelSpec> compModels {
        { "Clean VCA", utf8 ("PRECISION VCA"), 0 },
        { "Smooth Bus", utf8 ("BUS TRANSFORMER"), 1 },
        { "FET", utf8 ("DISCRETE BRIDGE"), 2 },
        { "Opto", utf8 ("OPTICAL CELL"), 3 },
        { "Vari-Mu", utf8 ("VARIABLE-MU TUBE"), 4 },
    };

    // Lift and Parallel share pictogram 5; the glyph number need not be unique within a station.
    const std::vector<CircuitModelSpec> upModels {
        { "Lift", utf8 ("TRUE-PEAK VETO"), 5 },
        { "Parallel", utf8 ("PARALLEL BLEND"), 5 },
        { "Inflate", utf8 ("DENSITY EXPANDER"), 6 },
    };

    const std::vector<CircuitModelSpec> satModels {
        { "Silk", utf8 ("TANH \xc2\xb7 TRANSPARENT"), 6 },
        { "Glass", utf8 ("CUBIC \xc2\xb7 ONE HARMONIC"), 6 },
        { "Iron", utf8 ("TRANSFORMER CORE"), 1 },
        { "Valve", utf8 ("TRIODE \xc2\xb7 BIAS WALK"), 4 },
        { "Pentode", utf8 ("PENTODE \xc2\xb7 ODD-FORWARD"), 4 },
        { "Fold", utf8 ("BESSEL WAVEFOLDER"), 7 },
        { "Diode", utf8 ("SHOCKLEY \xc2\xb7 H2"), 8 },
        { "Kernel", utf8 ("CHEBYSHEV KERNEL"), 0 },
        { "Hard", utf8 ("HARD CLIP \xc2\xb7 ADAA1"), 9 },
    };

    const std::vector<CircuitModelSpec> limModels {
        { "Clean", utf8 ("CONVEX REFERENCE"), 0 },
        { "Punch", utf8 ("DUAL-STAGE SPLIT"), 9 },
        { "Auto", utf8 ("PROGRAMME RELEASE"), 3 },
        { "Wall", utf8 ("EXTREME \xc2\xb7 BRICK"), 9 },
    };

    const std::vector<CircuitModelSpec> clipModels {
        { "Soft", utf8 ("QUINTIC C2"), 6 },
        { "Hard", utf8 ("EXACT CEILING"), 9 },
        { "Asymmetric", utf8 ("EVEN HARMONICS"), 6 },
        { "Foldback", utf8 ("TRIANGLE FOLD"), 7 },
        { "Sine", utf8 ("SINE FOLD"), 7 },
    };

    // Harmonics 2..9 of each model.
    const float satPrint[9][8] = {
        { 0.05f, 1.00f, 0.04f, 0.34f, 0.03f, 0.14f, 0.02f, 0.07f }, // Silk
        { 0.02f, 1.00f, 0.01f, 0.02f, 0.01f, 0.01f, 0.00f, 0.01f }, // Glass
        { 0.72f, 0.86f, 0.55f, 0.62f, 0.40f, 0.44f, 0.28f, 0.30f }, // Iron
        { 1.00f, 0.52f, 0.44f, 0.26f, 0.20f, 0.13f, 0.10f, 0.07f }, // Valve
        { 0.34f, 1.00f, 0.22f, 0.62f, 0.15f, 0.36f, 0.10f, 0.20f }, // Pentode
        { 0.62f, 0.78f, 0.70f, 0.86f, 0.66f, 0.80f, 0.58f, 0.72f }, // Fold
        { 1.00f, 0.40f, 0.58f, 0.22f, 0.30f, 0.13f, 0.16f, 0.08f }, // Diode
        { 0.55f, 0.70f, 0.48f, 0.58f, 0.38f, 0.44f, 0.28f, 0.32f }, // Kernel
        { 0.08f, 1.00f, 0.06f, 0.62f, 0.05f, 0.42f, 0.04f, 0.30f }, // Hard
    };

    // Clean and Auto rows are all zero, so those limiter models show no harmonics.
    const float limPrint[4][8] = {
        { 0, 0, 0, 0, 0, 0, 0, 0 }, // Clean
        { 0.04f, 0.30f, 0.03f, 0.14f, 0.02f, 0.07f, 0.01f, 0.04f }, // Punch
        { 0, 0, 0, 0, 0, 0, 0, 0 }, // Auto
        { 0.06f, 0.52f, 0.05f, 0.30f, 0.04f, 0.20f, 0.03f, 0.13f }, // Wall
    };

    const float clipPrint[5][8] = {
        { 0.04f, 0.60f, 0.03f, 0.18f, 0.02f, 0.08f, 0.01f, 0.04f }, // Soft
        { 0.08f, 1.00f, 0.06f, 0.62f, 0.05f, 0.42f, 0.04f, 0.30f }, // Hard
        { 1.00f, 0.34f, 0.58f, 0.20f, 0.30f, 0.12f, 0.16f, 0.07f }, // Asymmetric
        { 0.62f, 0.78f, 0.70f, 0.86f, 0.66f, 0.80f, 0.58f, 0.72f }, // Foldback
        { 0.55f, 0.70f, 0.48f, 0.58f, 0.38f, 0.44f, 0.28f, 0.32f }, // Sine
    };

    // Eight zeros, the print of every station without harmonics; callers can read eight values
    // from any pointer harmonicPrintFor returns.
    const float silentPrint[8] = {};

    // Indexed by station 0..5; the limiter and clipper leave line2 empty because their tile name
    // fits on one line.
    const StationLabelSet labels[] = {
        { "FAST", "COMP", "FAST COMP", "TRANSIENT CATCH" },
        { "SLOW", "COMP", "SLOW COMP", "MACRO RIDING" },
        { "UPWARD", "COMP", "UPWARD COMP", "DENSITY BELOW" },
        { "SATUR", "ATION", "VURAVAZOVI", "HARMONIC ENGINE" },
        { "LIMITER", "", "LIMITER", "ZERO OVERSHOOT" },
        { "CLIPPER", "", "CLIPPER", "VARIABLE DRIVE" },
    };
} // namespace

// Returns by reference into the tables above, never a copy.
const std::vector<KnobCellSpec>& knobCellsFor (int stationType)
{
    switch (stationType)
    {
        // Only types 2 to 5 have their own cells; 0, 1 and anything else, such as 7 or -1, get
        // compCells.
        case 2:
            return upCells;
        case 3:
            return satCells;
        case 4:
            return limCells;
        case 5:
            return clipCells;
        default:
            return compCells;
    }
}

// Uses the same type mapping as knobCellsFor, so a station's knobs and models always come from the
// same family.
const std::vector<CircuitModelSpec>& circuitModelsFor (int stationType)
{
    switch (stationType)
    {
        case 2:
            return upModels;
        case 3:
            return satModels;
        case 4:
            return limModels;
        case 5:
            return clipModels;
        default:
            return compModels;
    }
}

const float* harmonicPrintFor (int stationType, int model)
{
    switch (stationType)
    {
        // The model is clamped to the table's last row: sat model 12 reads row 8 (Hard) and model
        // -3 reads row 0 (Silk).
        case 3:
            return satPrint[juce::jlimit (0, 8, model)];
        case 4:
            // Clamped to 0..3, the four limiter rows.
            return limPrint[juce::jlimit (0, 3, model)];
        case 5:
            // Clamped to 0..4, the five clipper rows.
            return clipPrint[juce::jlimit (0, 4, model)];
        default:
            // Compressor types have no harmonic print and all share the one zero row.
            return silentPrint;
    }
}

const StationLabelSet& stationLabels (int station)
{
    // Out-of-range stations clamp to the nearest end: -1 gives the FAST labels and 9 the CLIPPER
    // labels.
    return labels[juce::jlimit (0, 5, station)];
}

} // namespace ox::bench
