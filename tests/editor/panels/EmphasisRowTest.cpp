/*
 * Checks EmphasisRow, a row of controls bound to one station's parameters in an
 * LumLumAudioProcessor. It covers the row's fixed geometry, and that setStation swaps the whole
 * set of child controls to another prefix's parameter ids. It also covers strips that both follow
 * parameter changes and set them inside a gesture, note texts that must fit a 70-unit cell, and
 * the hint drawn on the row's top line. Controls are found by component ID, which equals the
 * parameter id they drive.
 */
#include "editor/panels/EmphasisRow.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "editor/style/StationDescriptors.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"

#include <gtest/gtest.h>

using namespace ox::bench;

namespace
{
constexpr int rowWidth = 1132; // the bench's 1180 less its two 24-unit margins
// Renders use this fill so that untouched pixels can be told apart from anything the row draws.
const juce::Colour background { 0xffd0d0d0 };

struct EmphasisRowFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    // Built from the processor, so every control reads and writes that processor's apvts.
    EmphasisRow row { processor };

    void SetUp() override { row.setBounds (0, 0, rowWidth, EmphasisRow::getPreferredHeight()); }

    juce::Component* child (const juce::String& id) { return row.findChildWithID (id); }

    // Takes a plain (unnormalised) value and converts it to 0..1 first, so callers write values
    // such as 108 for a note.
    void set (const juce::String& id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // The thirteen suffixes are every control one station contributes; the count of 13 at
    // setStation (0) relies on this list matching the row exactly.
    static std::vector<juce::String> idsFor (const juce::String& prefix)
    {
        std::vector<juce::String> ids;
        for (auto* suffix : { "_emph_on", "_emph_route", "_emph_scope", "_emph_mir", "_mus_on", "_mus_note", "_mus_g", "_mus_q", "_mus_h", "_eq0_on", "_eq1_on", "_eq2_on", "_eq3_on" })
            ids.push_back (prefix + suffix);
        return ids;
    }
};
} // namespace

TEST_F (EmphasisRowFixture, HeightAndPlacesOfItsControls)
{
    // Knob cells are 92 high from y 25, and chips and strips are 28 high from y 57, so both end
    // inside the 133-unit row.
    EXPECT_EQ (EmphasisRow::getPreferredHeight(), 133);

    for (auto* id : { "sat_emph_mir", "sat_mus_note", "sat_mus_g", "sat_mus_q", "sat_mus_h" })
    {
        EXPECT_EQ (child (id)->getY(), 25) << id;
        EXPECT_EQ (child (id)->getWidth(), 70) << id;
        EXPECT_EQ (child (id)->getHeight(), 92) << id;
    }
    for (auto* id : { "sat_emph_on", "sat_emph_route", "sat_emph_scope", "sat_mus_on", "sat_eq0_on", "sat_eq3_on" })
    {
        EXPECT_EQ (child (id)->getY(), 57) << id;
        EXPECT_EQ (child (id)->getHeight(), 28) << id;
    }

    // Cells 76 apart after the musical chip; the last one ends at 941.
    EXPECT_EQ (child ("sat_mus_g")->getX() - child ("sat_mus_note")->getX(), 76);
    // So mus_h starts at 871.
    EXPECT_EQ (child ("sat_mus_h")->getRight(), 941);

    // Band chips right-aligned with 5-unit gaps, B4 rightmost at the row's edge.
    EXPECT_EQ (child ("sat_eq0_on")->getX(), 1001);
    EXPECT_EQ (child ("sat_eq3_on")->getRight(), 1132);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (child ("sat_eq" + juce::String (b + 1) + "_on")->getX() - child ("sat_eq" + juce::String (b) + "_on")->getRight(), 5) << b;

    const auto ew = child ("sat_emph_on")->getWidth();
    // Gaps measured off the chip's width: route ends at ew + 210, and scope starts 10 later. Scope
    // ends at ew + 390, and mir starts 14 later. Mir is 70 wide and ends at ew + 474, and mus_on
    // starts 20 later.
    EXPECT_EQ (child ("sat_emph_route")->getBounds(), juce::Rectangle<int> (ew + 10, 57, 200, 28));
    EXPECT_EQ (child ("sat_emph_scope")->getBounds(), juce::Rectangle<int> (ew + 220, 57, 170, 28));
    EXPECT_EQ (child ("sat_emph_mir")->getX(), ew + 404);
    EXPECT_EQ (child ("sat_mus_on")->getX(), ew + 494);
}

TEST_F (EmphasisRowFixture, ControlsBelongToTheStationShown)
{
    // A new row shows station 3, whose controls carry the "sat" prefix.
    EXPECT_EQ (row.getStation(), 3);
    for (const auto& id : idsFor ("sat"))
        EXPECT_NE (child (id), nullptr) << id;
    EXPECT_EQ (child ("sat_eq1_on")->getTitle(), "Band 2 on");

    // The same station again rebuilds nothing.
    auto* before = child ("sat_mus_note");
    row.setStation (3);
    EXPECT_EQ (child ("sat_mus_note"), before);

    row.setStation (0);
    EXPECT_EQ (row.getStation(), 0);
    for (const auto& id : idsFor ("sat"))
        EXPECT_EQ (child (id), nullptr) << id;
    for (const auto& id : idsFor ("fast"))
        EXPECT_NE (child (id), nullptr) << id;
    // Exactly thirteen children means the old station's controls were removed, not merely hidden.
    EXPECT_EQ (row.getNumChildComponents(), 13);
    EXPECT_EQ (child ("fast_mus_h")->getRight(), 941); // laid out again at once

    auto* note = dynamic_cast<KnobCell*> (child ("fast_mus_note"));
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->getKnob().getAccent(), stationColour (0));
    // The knob takes its accent from the station it now belongs to.
    EXPECT_TRUE (note->getKnob().isLit());

    // A chip fills with the new station's colour while on.
    set ("fast_eq2_on", 1.0f);
    auto* chip = child ("fast_eq2_on");
    const auto image = testsupport::renderComponent (*chip, background);
    // (3, 3) lies inside the chip's fill, so the colour there shows the chip's on state.
    EXPECT_TRUE (testsupport::pixelIs (image, 3, 3, stationColour (0)));
}

TEST_F (EmphasisRowFixture, StripsSetAndFollowRouteAndScope)
{
    auto* scope = dynamic_cast<CellStrip*> (child ("sat_emph_scope"));
    auto* route = dynamic_cast<CellStrip*> (child ("sat_emph_route"));
    ASSERT_NE (scope, nullptr);
    ASSERT_NE (route, nullptr);

    set ("sat_emph_scope", 0.0f);
    EXPECT_EQ (scope->getSelected(), 0);
    testsupport::GestureCounter counter (*processor.apvts.getParameter ("sat_emph_scope"));
    // x 130 lies in the second cell, so the scope goes from 0 to 1. The click must wrap that
    // single change in one begin/end gesture pair.
    testsupport::MouseDriver (*scope).click ({ 130.0f, 14.0f }); // WHOLE RACK: x 85..169
    EXPECT_EQ (processor.apvts.getRawParameterValue ("sat_emph_scope")->load(), 1.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 0);

    // The route strip starts on index 2 and moves to 0 when the parameter changes, with no click.
    EXPECT_EQ (route->getSelected(), 2); // "Audio path" by default
    set ("sat_emph_route", 0.0f);
    EXPECT_EQ (route->getSelected(), 0);
}

TEST_F (EmphasisRowFixture, TheWidestNotesFitTheirCell)
{
    // The note texts with a four-digit frequency: the highest note, and the widest one, a sharp.
    struct Case
    {
        float note;
        const char* text;
    };
    // Plain note values, with the texts the cell is expected to show for them.
    const Case cases[] = { { 108.0f, "C8 (4186.0 Hz)" }, { 97.0f, "C#7 (2217.5 Hz)" } };

    for (const auto& c : cases)
    {
        set ("sat_mus_note", c.note);
        auto* note = dynamic_cast<KnobCell*> (child ("sat_mus_note"));
        ASSERT_NE (note, nullptr);
        ASSERT_EQ (note->getValueText(), c.text);
        // Set in its own font, the text is wider than the 70-unit cell.
        ASSERT_GT (textWidth (note->getValueText(), KnobCell::valueFont (52)), 70.0f) << c.text;

        // Value row: y 77..91. Ink reaches close to both sides but never touches the cell's edges.
        const auto image = testsupport::renderComponent (*note, background);
        // A column counts as inked if any pixel in the value rows is darker than half brightness.
        const auto inkIn = [&image] (int x)
        {
            for (int y = 77; y < 92; ++y)
                if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                    return true;
            return false;
        };

        // left is the first inked column and right the last. Both stay -1 when nothing is drawn,
        // which fails the first check below.
        int left = -1, right = -1;
        for (int x = 0; x < 70; ++x)
            if (inkIn (x))
            {
                left = left < 0 ? x : left;
                right = x;
            }
        // Ink spans from column 1..6 to 63..68. It never touches column 0 or 69, yet it fills at
        // least 57 of the 70 columns.
        EXPECT_GE (left, 1) << c.text;
        EXPECT_LE (right, 68) << c.text;
        EXPECT_LE (left, 6) << c.text;
        EXPECT_GE (right, 63) << c.text;
    }
}

TEST_F (EmphasisRowFixture, HintNamesTheStation)
{
    // Built from UTF-8 bytes, so the expected text uses the same separator character the row
    // draws.
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
    EXPECT_EQ (row.hintText(),
               "EMPHASIS PAIR " + dot + " " + stationLabels (3).fullName + " " + dot + " CLICK THE ENDS FOR A SHELF, THE MIDDLE FOR A BELL " + dot
                   + " CLICK A NODE FOR ITS TYPE, FREQ, GAIN, Q AND DELETE");

    // Drawn on the row's top line in the soft ink, with no background of its own.
    const auto image = testsupport::renderComponent (row, background);
    // Counts dark pixels in the top-left 400×13 area, where the hint's start is drawn.
    int inked = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 13; ++y)
            inked += image.getPixelAt (x, y).getBrightness() < 0.55f ? 1 : 0;
    EXPECT_GT (inked, 100);
    // Near the right end of the top line and below it the background shows through, so the hint
    // paints no box of its own.
    EXPECT_TRUE (testsupport::pixelIs (image, 1125, 5, background));
    EXPECT_TRUE (testsupport::pixelIs (image, 600, 20, background));
}
