/*
 * Checks the per-station descriptor tables against the processor's parameter tree and against
 * fixed expectations. knobCellsFor and circuitModelsFor pick tables by station type, and each cell
 * suffix and model name must match the parameters under that station's idPrefix. Model captions
 * must be upper case and name a glyph that drawPictogram actually draws. harmonicPrintFor must
 * give eight levels within 0..1 per model, and stationLabels must clamp its index.
 */
#include "editor/style/StationDescriptors.h"
#include "editor/style/Pictogram.h"
#include "processor/LumLumAudioProcessor.h"

#include <gtest/gtest.h>

using namespace ox::bench;

TEST (StationDescriptors, EveryKnobCellAndModelTableMatchesTheParameterTree)
{
    // A real processor is built so the ids are checked against the tree it actually creates.
    LumLumAudioProcessor processor;
    auto& apvts = processor.apvts;

    for (int s = 0; s < ox::numStations; ++s)
    {
        const juce::String prefix (ox::stationSpecs[s].idPrefix);
        for (const auto& cell : knobCellsFor (s))
        {
            // dynamic_cast yields null both for a missing id and for a parameter of another type,
            // so one check covers both.
            auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (apvts.getParameter (prefix + cell.idSuffix));
            EXPECT_NE (parameter, nullptr) << prefix << cell.idSuffix << " is not a float parameter";
        }

        auto* model = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (prefix + "_model"));
        // ASSERT stops here because the following lines dereference model.
        ASSERT_NE (model, nullptr) << prefix;
        const auto& models = circuitModelsFor (s);
        // The counts must agree before names are paired by index.
        ASSERT_EQ ((int) models.size(), model->choices.size()) << prefix;
        for (size_t i = 0; i < models.size(); ++i)
            EXPECT_EQ (juce::String (models[i].name), model->choices[(int) i]) << prefix << " model " << i;
    }
}

TEST (StationDescriptors, TablesAreChosenByStationType)
{
    // Pairs of station type and expected knob-cell count; type 2 has ten.
    const std::pair<int, size_t> cellCounts[] = { { 0, 8 }, { 1, 8 }, { 2, 10 }, { 3, 4 }, { 4, 4 }, { 5, 5 } };
    for (const auto& [type, count] : cellCounts)
        EXPECT_EQ (knobCellsFor (type).size(), count) << "type " << type;

    for (int other : { 1, 7, -1 })
    {
        // Comparing addresses requires the very same table, not an equal copy. Type 1 shares type
        // 0's tables, and the out-of-range types 7 and -1 fall back to them.
        EXPECT_EQ (&knobCellsFor (other), &knobCellsFor (0)) << other;
        EXPECT_EQ (&circuitModelsFor (other), &circuitModelsFor (0)) << other;
    }

    EXPECT_STREQ (knobCellsFor (2)[2].idSuffix, "_upmax");
    EXPECT_STREQ (knobCellsFor (2)[2].label, "Max Up");
    EXPECT_STREQ (knobCellsFor (4)[2].label, "Atk Shape");
    EXPECT_STREQ (knobCellsFor (0)[5].label, "Peak/RMS");
}

TEST (StationDescriptors, CaptionsAreUpperCaseUtf8WithDrawableGlyphs)
{
    // U+00B7, the middle dot that separates parts of some captions.
    const auto middleDot = (juce::juce_wchar) 0x00b7;
    for (int type = 0; type < ox::numStations; ++type)
    {
        for (const auto& model : circuitModelsFor (type))
        {
            const juce::String caption (model.caption);
            EXPECT_EQ (caption, caption.toUpperCase()) << model.name;
            // Glyph numbers outside the pictogram table draw nothing, so this also checks that
            // each model's glyph is in range.
            EXPECT_FALSE (drawPictogram (model.glyph).fillPath.isEmpty() && drawPictogram (model.glyph).strokePath.isEmpty()) << model.name;
        }
    }

    const juce::String silk (circuitModelsFor (3)[0].caption);
    // Worked: five characters, the dot, a space and the eleven of TRANSPARENT make 18, counting
    // the dot as one character, not as its bytes.
    EXPECT_EQ (silk.length(), 18);
    EXPECT_EQ (silk[5], middleDot);
    EXPECT_EQ (silk.fromFirstOccurrenceOf (juce::String::charToString (middleDot) + " ", false, false), "TRANSPARENT");

    // Each tuple holds the type, model index, caption and glyph. The escaped bytes are the middle
    // dot in UTF-8, hence fromUTF8 below.
    const std::tuple<int, int, const char*, int> spotChecks[] = {
        { 0, 2, "DISCRETE BRIDGE", 2 },
        { 2, 2, "DENSITY EXPANDER", 6 },
        { 3, 6, "SHOCKLEY \xc2\xb7 H2", 8 },
        { 4, 3, "EXTREME \xc2\xb7 BRICK", 9 },
        { 5, 4, "SINE FOLD", 7 },
    };
    for (const auto& [type, index, caption, glyph] : spotChecks)
    {
        EXPECT_EQ (juce::String (circuitModelsFor (type)[(size_t) index].caption), juce::String::fromUTF8 (caption));
        EXPECT_EQ (circuitModelsFor (type)[(size_t) index].glyph, glyph);
    }
}

TEST (StationDescriptors, HarmonicPrintClampsTheModelAndSilencesOtherStations)
{
    // Copies the first eight floats from the pointer harmonicPrintFor returns.
    const auto row = [] (int type, int model)
    { return std::vector<float> (harmonicPrintFor (type, model), harmonicPrintFor (type, model) + 8); };
    const std::vector<float> hard { 0.08f, 1.00f, 0.06f, 0.62f, 0.05f, 0.42f, 0.04f, 0.30f };
    const std::vector<float> zeros (8, 0.0f);

    // Model 12 gives the same row as model 8, and model -4 gives model 0's row, consistent with
    // the model index being clamped.
    EXPECT_EQ (row (3, 12), hard);
    EXPECT_EQ (row (3, 8), hard);
    EXPECT_EQ (row (5, 1), hard); // the clipper's Hard prints like the saturator's
    // Type 4 prints zeros for models -1 and 2 but not for model 9. Types 0 and 7 print zeros.
    EXPECT_EQ (row (4, -1), zeros);
    EXPECT_EQ (row (4, 2), zeros);
    EXPECT_EQ (row (0, 2), zeros);
    EXPECT_EQ (row (7, 0), zeros);
    EXPECT_EQ (row (3, -4), row (3, 0));
    EXPECT_EQ (row (4, 9), (std::vector<float> { 0.06f, 0.52f, 0.05f, 0.30f, 0.04f, 0.20f, 0.03f, 0.13f }));
    // A row may put its full level in the first slot.
    EXPECT_EQ (row (5, 2)[0], 1.0f);
    EXPECT_EQ (row (3, 3)[0], 1.0f);

    // Every level of every model of types 3 to 5 must stay within 0..1.
    for (int type = 3; type <= 5; ++type)
        for (int model = 0; model < (int) circuitModelsFor (type).size(); ++model)
            for (float level : row (type, model))
                EXPECT_TRUE (level >= 0.0f && level <= 1.0f) << type << "/" << model;
}

TEST (StationDescriptors, StationLabelsClampTheirIndex)
{
    // -3 clamps to the first station and 6 to the last.
    EXPECT_STREQ (stationLabels (-3).fullName, "FAST COMP");
    EXPECT_STREQ (stationLabels (6).fullName, "CLIPPER");
    EXPECT_STREQ (stationLabels (4).line2, "");
    // A long name is split across line1 and line2, while line2 may be empty.
    EXPECT_STREQ (stationLabels (3).line1, "SATUR");
    EXPECT_STREQ (stationLabels (3).line2, "ATION");
    EXPECT_STREQ (stationLabels (3).fullName, "VURAVAZOVI");
    EXPECT_STREQ (stationLabels (2).tagline, "DENSITY BELOW");
    EXPECT_STREQ (stationLabels (1).tagline, "MACRO RIDING");
}
