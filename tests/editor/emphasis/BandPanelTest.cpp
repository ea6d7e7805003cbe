/*
 * Tests that the band editor panel lays out its chip, two type rows, three knob cells and two
 * buttons for one band of one station, and binds each control to that band's parameters. Each test
 * writes parameters through the processor host, calls showBand (station, band, colour) and checks
 * the result through the panel's getters, mouse clicks or repaint counts. showBand builds the
 * controls again only when the station, band or colour changes; a band of -1 hides the panel and
 * keeps just the two buttons. The onBandEdited, onDeleteBand and onClose callbacks are set by the
 * fixture or the tests themselves.
 */
#include "editor/emphasis/BandPanel.h"

#include "support/ComponentImage.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"
#include "support/ProcessorHost.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

using testsupport::GestureCounter;
using testsupport::MouseDriver;

namespace
{
// Two distinct colours; the tests only need showBand to see a colour change.
const juce::Colour violet { 0xffc9bcd9 };
const juce::Colour blue { 0xffb4c3dc };

struct BandPanelFixture : ::testing::Test
{
    // The panel takes the processor by reference, so the host must be declared, and so built,
    // before the panel.
    ox::test::ProcessorHost host;
    BandPanel panel { host.processor };
    int edits = 0;

    void SetUp() override
    {
        // Prepare at 48 kHz with 512-sample blocks before any parameter is written or any band is
        // shown.
        host.prepare (48000.0, 512);
        // Counts every onBandEdited call, so tests can compare the count before and after a
        // change.
        panel.onBandEdited = [this]
        { ++edits; };
        // At its preferred 466 by 94 size the layout gives the exact bounds the first test checks.
        panel.setSize (BandPanel::getPreferredWidth(), BandPanel::getPreferredHeight());
    }

    // Band numbers start at 0, so band 1 writes "sat_eq1_f" and "sat_eq1_type". The type is
    // written after the frequency.
    void setBand (int band, int type, float freq)
    {
        const auto id = "sat_eq" + juce::String (band);
        host.set (id + "_f", freq);
        host.set (id + "_type", (float) type);
    }

    static void clickCell (ox::bench::CellStrip& strip, int cell)
    {
        // Clicks the centre of the cell's own bounds, so the test follows the strip's layout.
        MouseDriver (strip).click (strip.cellBounds (cell).getCentre().toFloat());
    }
};
} // namespace

TEST_F (BandPanelFixture, IsAPanelOf466By94WithItsControlsInTheirColumns)
{
    EXPECT_EQ (BandPanel::getPreferredWidth(), 466);
    EXPECT_EQ (BandPanel::getPreferredHeight(), 94);

    // Band 1 is made a Bell so that its controls exist; an Off band still builds them.
    setBand (1, 1, 1000.0f);
    panel.showBand (3, 1, violet);

    using R = juce::Rectangle<int>;
    // The margin is 8 on each side: the buttons end at 432 + 26 = 458 = 466 - 8, and the knob
    // cells end at 8 + 78 = 86 = 94 - 8.
    EXPECT_EQ (panel.getOnChip()->getBounds(), R (8, 8, 40, 23));
    EXPECT_EQ (panel.getTypeRowTop()->getBounds(), R (56, 8, 180, 23));
    EXPECT_EQ (panel.getTypeRowBottom()->getBounds(), R (56, 34, 180, 23));
    ASSERT_EQ (panel.getNumKnobCells(), 3);
    const char* const ids[] = { "sat_eq1_f", "sat_eq1_g", "sat_eq1_q" };
    for (int i = 0; i < 3; ++i)
    {
        // Cells sit 60 apart and are 56 wide, at x = 246, 306 and 366, so the last one ends at
        // 422, 10 units short of the buttons.
        EXPECT_EQ (panel.getKnobCell (i)->getBounds(), R (246 + 60 * i, 8, 56, 78)) << i;
        EXPECT_EQ (panel.getKnobCell (i)->getComponentID(), ids[i]) << i;
    }
    EXPECT_EQ (panel.getDeleteButton().getBounds(), R (432, 8, 26, 23));
    EXPECT_EQ (panel.getCloseButton().getBounds(), R (432, 34, 26, 23));
    // Station 3 maps to the "sat_" prefix and band 1 to "eq1", so the controls' IDs name the
    // parameters they edit.
    EXPECT_EQ (panel.getOnChip()->getComponentID(), "sat_eq1_on");
    EXPECT_EQ (panel.getTypeRowTop()->getComponentID(), "sat_eq1_type");
}

TEST_F (BandPanelFixture, RebuildsOnlyForANewStationBandOrColour)
{
    setBand (0, 1, 1000.0f);
    setBand (2, 1, 1000.0f);
    panel.showBand (3, 0, violet);
    ASSERT_TRUE (panel.isVisible());

    // A SafePointer turns null once its component is deleted, which shows whether showBand rebuilt
    // the controls.
    juce::Component::SafePointer<ox::bench::Chip> chip (panel.getOnChip());
    juce::Component::SafePointer<ox::bench::KnobCell> cell (panel.getKnobCell (0));

    panel.showBand (3, 0, violet);
    EXPECT_NE (chip.getComponent(), nullptr) << "the same station, band and colour keep the controls";
    EXPECT_NE (cell.getComponent(), nullptr);

    panel.showBand (3, 0, blue);
    EXPECT_EQ (chip.getComponent(), nullptr) << "a new colour builds the controls anew";
    EXPECT_EQ (cell.getComponent(), nullptr);
    // The close button's colour comes from the station colour, brightened and desaturated. The
    // delete button's colour stays fixed whatever the station colour.
    EXPECT_EQ (panel.getCloseButton().colour, blue.brighter (0.9f).withSaturation (0.3f));
    EXPECT_EQ (panel.getDeleteButton().colour, juce::Colour (0xffd4574f));

    chip = panel.getOnChip();
    panel.showBand (3, 2, blue);
    EXPECT_EQ (chip.getComponent(), nullptr) << "so does another band";
    EXPECT_EQ (panel.getOnChip()->getComponentID(), "sat_eq2_on");

    chip = panel.getOnChip();
    panel.showBand (0, 2, blue);
    EXPECT_EQ (chip.getComponent(), nullptr) << "and another station";
    // Station 0 uses the "fast_" prefix, unlike station 3's "sat_".
    EXPECT_EQ (panel.getOnChip()->getComponentID(), "fast_eq2_on");

    // A band of -1 hides the panel and deletes every control except the two buttons.
    panel.showBand (0, -1, blue);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (panel.getOnChip(), nullptr);
    EXPECT_EQ (panel.getTypeRowTop(), nullptr);
    EXPECT_EQ (panel.getTypeRowBottom(), nullptr);
    EXPECT_EQ (panel.getNumKnobCells(), 0);
    EXPECT_EQ (panel.getNumChildComponents(), 2) << "only the two buttons stay";

    panel.showBand (0, 2, blue);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getNumKnobCells(), 3);
}

TEST_F (BandPanelFixture, TypeCellsWriteTheTypeOfTheirCellNotTheirPosition)
{
    struct Case
    {
        bool top;
        int cell;
        int type;
    };

    // BELL, MUSICAL, LOW SH over HIGH SH, HI PASS, LO PASS: MUSICAL is type 6, not 2.
    const Case cases[] = { { true, 1, 6 }, { true, 0, 1 }, { true, 2, 2 }, { false, 0, 3 }, { false, 1, 4 }, { false, 2, 5 }, { true, 1, 6 } };

    setBand (0, 0, 440.0f);
    panel.showBand (3, 0, violet);
    // Type 0 is Off, which has no cell in either row.
    EXPECT_EQ (panel.getTypeRowTop()->getSelected(), -1) << "an Off band selects no cell";
    EXPECT_EQ (panel.getTypeRowBottom()->getSelected(), -1);

    GestureCounter gestures (host.parameter ("sat_eq0_type"));
    int expectedGestures = 0;
    for (const auto& c : cases)
    {
        // The two rows act as one choice: selecting in one clears the other, which the loop checks
        // after each click.
        auto& strip = c.top ? *panel.getTypeRowTop() : *panel.getTypeRowBottom();
        clickCell (strip, c.cell);
        ++expectedGestures;

        EXPECT_EQ ((int) host.get ("sat_eq0_type"), c.type) << c.top << " " << c.cell;
        EXPECT_EQ (strip.getSelected(), c.cell);
        EXPECT_EQ ((c.top ? panel.getTypeRowBottom() : panel.getTypeRowTop())->getSelected(), -1);
    }

    EXPECT_EQ (gestures.begins, expectedGestures);
    EXPECT_EQ (gestures.ends, expectedGestures);
    EXPECT_EQ (gestures.changesOutsideGesture, 0);
    // At least one edit per click: the click's own write and the parameter's change may each
    // report one.
    EXPECT_GE (edits, expectedGestures);
}

TEST_F (BandPanelFixture, ATypeSetElsewhereMovesTheSelectionAndCountsAsAnEdit)
{
    setBand (1, 1, 440.0f);
    panel.showBand (3, 1, violet);
    // A Bell is cell 0 of the top row.
    EXPECT_EQ (panel.getTypeRowTop()->getSelected(), 0);

    const int before = edits;
    // Type 4 is cell 1 of the bottom row, so the selection moves across rows with no click.
    host.set ("sat_eq1_type", 4.0f); // High Pass, from automation or a preset
    EXPECT_EQ (panel.getTypeRowTop()->getSelected(), -1);
    EXPECT_EQ (panel.getTypeRowBottom()->getSelected(), 1);
    EXPECT_EQ (edits, before + 1);
}

TEST_F (BandPanelFixture, TheTitleNamesAMusicalBandsNoteAndPartials)
{
    const auto dot = juce::String (juce::CharPointer_UTF8 ("   \xc2\xb7   "));

    setBand (1, 6, 440.0f);
    panel.showBand (3, 1, violet);
    EXPECT_EQ (panel.titleText(), "BAND 2" + dot + "A4");

    // Once set, this callback's count is appended to a Musical band's title.
    panel.getPartialCount = []
    { return 8; };
    EXPECT_EQ (panel.titleText(), "BAND 2" + dot + "A4" + dot + "8 PARTIALS");

    host.set ("sat_eq1_f", 445.0f);
    // 445 Hz is 19.56 cents above A4, shown rounded as +20c.
    EXPECT_EQ (panel.titleText(), "BAND 2" + dot + "A4 +20c" + dot + "8 PARTIALS");

    host.set ("sat_eq1_type", 1.0f);
    // A Bell's title drops both the note and the partials.
    EXPECT_EQ (panel.titleText(), "BAND 2");
}

TEST_F (BandPanelFixture, TheTitleIsDrawnAgainWhenAnythingItShowsChangesFromAnySource)
{
    // The title shows the band's type, its note and the partials that the station's Musical
    // bands share out between them. A change of any of those, whoever makes it (automation, a
    // preset, the display's mouse, another panel), draws the title again; the knob cells and
    // the chip, which repaint themselves, sit elsewhere in the panel.
    setBand (1, 6, 440.0f);
    // Band 3 is a second Musical band on the same station, so changes to it alter the partials
    // shared with band 1.
    setBand (3, 6, 880.0f);
    panel.showBand (3, 1, violet);
    panel.getPartialCount = []
    { return 8; };
    // The title area spans the two type rows' columns (8 to 236) and starts at 57, just below the
    // bottom row (34 + 23).
    const juce::Rectangle<int> title (8, 57, 228, ox::bench::KnobCell::heightFor (38) - 49);
    testsupport::RepaintCounter repaints (panel);

    const std::pair<const char*, float> changes[] = {
        { "sat_eq1_f", 500.0f }, // the note
        { "sat_eq1_q", 4.0f }, // the partials it asks for
        { "sat_eq1_on", 0.0f }, // none while bypassed
        { "sat_eq1_on", 1.0f },
        { "sat_eq3_q", 10.0f }, // another Musical band asking for more of the shared partials
        { "sat_eq3_on", 0.0f }, // or leaving them all to this one
        { "sat_eq1_type", 1.0f }, // a Bell: no note, no partials
    };
    for (const auto& [id, value] : changes)
    {
        repaints.reset();
        host.set (id, value);
        // contains rather than equals: a larger repaint is allowed, as long as it covers the
        // title.
        EXPECT_TRUE (repaints.area().contains (title)) << id << ": only " << repaints.area().toString() << " repainted";
    }

    repaints.reset();
    // Neither parameter is one the panel shows, so neither write may trigger a repaint.
    host.set ("fast_eq1_f", 300.0f);
    host.set ("sat_mus_q", 12.0f);
    EXPECT_EQ (repaints.count(), 0) << "another station's band and the musical stage leave the panel alone";
}

TEST_F (BandPanelFixture, DeleteAndCloseAreSafeInsideTheRebuildTheyCause)
{
    setBand (0, 1, 1000.0f);
    setBand (2, 3, 5000.0f);

    // As the analyser well wires them: delete turns the band off and clears the selection,
    // which hides the panel and releases its controls while the button's press is running.
    panel.onDeleteBand = [this]
    {
        // The type is written before the panel is hidden, so the parameter is already Off when the
        // controls are released.
        host.set ("sat_eq0_type", 0.0f);
        panel.showBand (3, -1, violet);
    };
    panel.onClose = [this]
    { panel.showBand (3, 2, blue); }; // closing one band may show another

    panel.showBand (3, 0, violet);
    // (13, 11) is near the centre of the 26 by 23 button. The press runs onClose, which rebuilds
    // the panel for band 2 while the press is still being handled.
    MouseDriver (panel.getCloseButton()).down ({ 13.0f, 11.0f });
    EXPECT_EQ (panel.getBand(), 2);
    EXPECT_EQ (panel.getOnChip()->getComponentID(), "sat_eq2_on");
    EXPECT_EQ (host.get ("sat_eq2_type"), 3.0f) << "closing changes no parameter";

    panel.showBand (3, 0, violet);
    GestureCounter gestures (host.parameter ("sat_eq0_type"));
    // The press deletes the knob cells and the chip while the delete button's handler is still
    // running. It passes because the buttons are never among the deleted controls.
    MouseDriver (panel.getDeleteButton()).down ({ 13.0f, 11.0f });
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (panel.getNumKnobCells(), 0);
    EXPECT_EQ (host.get ("sat_eq0_type"), 0.0f);

    // The buttons outlive every rebuild: they still answer afterwards.
    panel.showBand (3, 2, blue);
    // The callback hides the panel again even though band 2 is shown: the handler sets band 0's
    // type and then hides the panel, whichever band is shown.
    MouseDriver (panel.getDeleteButton()).down ({ 13.0f, 11.0f });
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (BandPanelFixture, ButtonsLightUpUnderTheMouse)
{
    setBand (0, 1, 1000.0f);
    panel.showBand (3, 0, violet);
    auto& close = panel.getCloseButton();
    const auto glyphColour = close.colour;

    // The cross's centre: glyph colour at alpha 0.6 over the button's face, then at full alpha.
    const auto distanceAtCentre = [&]
    {
        // Renders the button over an opaque black background, so the pixel read back is the glyph
        // blended over the button's face.
        const auto image = testsupport::renderComponent (close, juce::Colour (0xff000000));
        const auto p = image.getPixelAt (12, 11);
        return std::abs (p.getRed() - glyphColour.getRed()) + std::abs (p.getGreen() - glyphColour.getGreen())
               + std::abs (p.getBlue() - glyphColour.getBlue());
    };

    const int resting = distanceAtCentre();
    // A synthesised enter event at the origin; the test only needs the hover state the button
    // records.
    close.mouseEnter ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &close, &close, {}, {}, {}, 0, false });
    EXPECT_TRUE (close.isHovered());
    // Hovered, the glyph draws at full alpha, so the centre pixel is much closer to the glyph
    // colour.
    EXPECT_LT (distanceAtCentre(), resting / 2);
}
