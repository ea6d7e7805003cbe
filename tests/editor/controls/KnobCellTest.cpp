/*
 * Tests KnobCell, which pairs a knob with a value text and a unit text bound by parameter ID, and
 * tests BenchKnob drawing on its own. The static sizing helpers are checked against fixed numbers.
 * Bound cells are driven with the mouse and with parameter writes, their gestures counted by
 * GestureCounter and their texts compared. Drawing is checked by rendering off screen and sampling
 * the cap centre, the arc at three o'clock and the pointer. The fixture's processor supplies the
 * real parameters, while ParameterHost builds a value tree state from a hand-made layout for texts
 * those parameters never produce.
 */
#include "editor/controls/KnobCell.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/Environment.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"
#include "support/OnScreen.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ox::bench;

namespace
{
// The minus sign the cell puts in front of negative values, in place of the ASCII hyphen; expected
// texts are built from it.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

struct KnobCellFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    juce::AudioProcessorValueTreeState& apvts = processor.apvts;

    // Goes through the parameter's own range, so one helper serves dB, ratios, times and notes.
    void setPlain (const juce::String& id, float value)
    {
        auto* p = apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float plain (const juce::String& id) { return apvts.getRawParameterValue (id)->load(); }
};
} // namespace

TEST (KnobCellSizes, HeightForFollowsTheKnobSizeAndItsType)
{
    // Each pair is a knob size and its cell height. Below 72 the height is size plus 40, so 38
    // gives 78; from 72 on it is size plus 47, so 80 gives 127.
    const std::pair<int, int> cases[] = {
        { 80, 127 },
        { 54, 94 },
        { 52, 92 },
        { 46, 86 },
        { 38, 78 },
        // Either side of the switch to the large type: 8/13-unit type and 16 below, 9/16 and 18 above.
        { 71, 111 },
        { 72, 119 },
    };
    for (const auto& [size, height] : cases)
        EXPECT_EQ (KnobCell::heightFor (size), height) << "size " << size;

    // 71 and 38 share the small label font, and the switch falls exactly at 72, as the value
    // font's change from 13 to 16 high confirms.
    EXPECT_EQ (KnobCell::labelFont (71), KnobCell::labelFont (38));
    EXPECT_NE (KnobCell::labelFont (72), KnobCell::labelFont (71));
    EXPECT_FLOAT_EQ (KnobCell::valueFont (71).getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (KnobCell::valueFont (72).getHeight(), 16.0f);
}

TEST_F (KnobCellFixture, BindsByIdAndPlacesTheKnobAtTheTop)
{
    KnobCell cell (apvts, "sat_drive", "Drive", 80);
    cell.setBounds (0, 0, 101, KnobCell::heightFor (80));

    EXPECT_EQ (cell.getComponentID(), "sat_drive");
    EXPECT_EQ (cell.getKnob().getTitle(), "Drive");
    // The 80-unit knob is centred in the 101-wide cell: (101 - 80) / 2 rounds down to 10, with the
    // knob at y 0.
    EXPECT_EQ (cell.getKnob().getBounds(), juce::Rectangle<int> (10, 0, 80, 80));
    // The knob's range comes from sat_drive, -12 to 36 dB.
    EXPECT_DOUBLE_EQ (cell.getKnob().getMinimum(), -12.0);
    EXPECT_DOUBLE_EQ (cell.getKnob().getMaximum(), 36.0);
}

TEST_F (KnobCellFixture, UpwardDragOfEightyFiveUnitsAddsHalfTheTravelInOneGesture)
{
    KnobCell cell (apvts, "sat_drive", "Drive", 80);
    cell.setBounds (0, 0, 100, KnobCell::heightFor (80));
    auto& knob = cell.getKnob();
    setPlain ("sat_drive", 0.0f); // a quarter of the way from -12 to 36 dB

    testsupport::GestureCounter counter (*apvts.getParameter ("sat_drive"));
    testsupport::MouseDriver mouse (knob);
    // Five drags of 17 up make 85 units, half the travel, taking the knob from 0.25 to 0.75 of its
    // length. On -12..36 that is -12 + 0.75 * 48 = 24 dB.
    mouse.down ({ 40, 60 });
    for (int step = 1; step <= 5; ++step)
        mouse.drag ({ 40, 60.0f - 17.0f * (float) step });
    // The release is at the last drag point, 25 above the knob's top edge, so it ends the gesture
    // without moving the value.
    mouse.up ({ 40, -25 }, true);

    EXPECT_NEAR (knob.valueToProportionOfLength (knob.getValue()), 0.75, 1e-6);
    EXPECT_FLOAT_EQ (plain ("sat_drive"), 24.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    // Changes are only required to be at least one, leaving the number of intermediate writes
    // free.
    EXPECT_GE (counter.changes, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
    EXPECT_EQ (counter.misnested, 0);
    // One decimal and no unit; the dB goes to the unit text.
    EXPECT_EQ (cell.getValueText(), "24.0");
}

TEST_F (KnobCellFixture, DoubleClickReturnsTheDefaultInsideGestures)
{
    KnobCell cell (apvts, "fast_thresh", "Thresh", 54);
    cell.setBounds (0, 0, 70, KnobCell::heightFor (54));
    // Moved off the default so the double click has to bring it back.
    setPlain ("fast_thresh", -45.0f);

    testsupport::GestureCounter counter (*apvts.getParameter ("fast_thresh"));
    testsupport::MouseDriver (cell.getKnob()).doubleClick ({ 27, 27 });

    // The expected default is read from entry 0 of stationParameterDefaults rather than written as
    // a literal.
    EXPECT_FLOAT_EQ (plain ("fast_thresh"), ox::stationParameterDefaults[0].thresholdDb);
    // The two presses and the return to the default, each a gesture of its own.
    EXPECT_EQ (counter.begins, 3);
    EXPECT_EQ (counter.ends, 3);
    // Only the return to the default changes the value; the two presses write nothing.
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
    EXPECT_EQ (counter.misnested, 0);
}

TEST_F (KnobCellFixture, ValueTextsTakeTheMinusSignAndSplitOffTheUnit)
{
    // Each case is id, plain value, value text and unit text. dB values and the ratio show one
    // decimal, lim_look and sat_hard two; sat_hard has no unit, and sat_mus_note shows a note name
    // with its frequency and no separate unit. in_gain at 0 carries no sign.
    const std::tuple<const char*, float, juce::String, juce::String> cases[] = {
        { "sat_drive", -12.0f, minus + "12.0", "dB" },
        { "sat_drive", 6.5f, "6.5", "dB" },
        { "fast_ratio", 4.0f, "4.0", ":1" },
        { "lim_look", 2.5f, "2.50", "ms" },
        { "sat_hard", 0.5f, "0.50", "" },
        { "sat_mus_note", 45.0f, "A2 (110.0 Hz)", "" },
        { "in_gain", 0.0f, "0.0", "dB" },
    };
    for (const auto& [id, value, text, unit] : cases)
    {
        // The cell is built before the value is set, so each text also checks that the cell
        // follows the write.
        KnobCell cell (apvts, id, "Knob", 52);
        setPlain (id, value);
        EXPECT_EQ (cell.getValueText(), text) << id << " at " << value;
        EXPECT_EQ (cell.getUnitText(), unit) << id;
    }
}

TEST (KnobCellTexts, UnitWrittenByTheParameterIsNotDrawnTwiceAndZeroIsUnsigned)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // This string function already ends in " ms", the same as the label, so the cell must drop the
    // written unit rather than show it twice.
    const auto withUnit = [] (float v, int)
    { return juce::String (v, 1) + " ms"; };
    // One decimal and no unit, while the label is dB.
    const auto oneDecimal = [] (float v, int)
    { return juce::String (v, 1); };
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "look", 1 },
                                                             "Look",
                                                             juce::NormalisableRange<float> (0.0f, 10.0f),
                                                             4.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (withUnit)));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "trim", 1 },
                                                             "Trim",
                                                             juce::NormalisableRange<float> (-1.0f, 1.0f),
                                                             -0.01f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (oneDecimal)));
    // ParameterHost gives this layout a value tree state apart from the processor's parameters.
    testsupport::ParameterHost host (std::move (layout));

    KnobCell look (host.apvts, "look", "Look", 46);
    // Look's default 4 reads "4.0": the " ms" the function wrote is gone from the value, and the
    // label supplies the unit.
    EXPECT_EQ (look.getValueText(), "4.0");
    EXPECT_EQ (look.getUnitText(), "ms");

    // JUCE writes -0.01 at one decimal as "-0.0".
    KnobCell trim (host.apvts, "trim", "Trim", 46);
    // The default -0.01 comes out of oneDecimal as a signed zero, and the cell drops the sign of a
    // zero text.
    EXPECT_EQ (trim.getValueText(), "0.0");
    EXPECT_EQ (trim.getUnitText(), "dB");
}

TEST_F (KnobCellFixture, FollowsChangesMadeElsewhere)
{
    KnobCell cell (apvts, "clip_ceiling", "Ceiling", 80);
    // Written after the cell is built, as another source would write it; both the knob and the
    // text follow.
    setPlain ("clip_ceiling", -3.0f);
    EXPECT_DOUBLE_EQ (cell.getKnob().getValue(), -3.0);
    EXPECT_EQ (cell.getValueText(), minus + "3.0");
}

TEST_F (KnobCellFixture, UnknownIdLeavesAHarmlessUnboundKnob)
{
    KnobCell cell (apvts, "sat_nothing", "Nothing", 54);
    cell.setBounds (0, 0, 70, KnobCell::heightFor (54));
    // Unbound, both texts are empty rather than showing the slider's number.
    EXPECT_TRUE (cell.getValueText().isEmpty());
    EXPECT_TRUE (cell.getUnitText().isEmpty());

    testsupport::MouseDriver mouse (cell.getKnob());
    // Dragging up from the centre still turns the knob, yet the text stays empty afterwards.
    mouse.down ({ 27, 27 });
    mouse.drag ({ 27, 0 });
    mouse.up ({ 27, 0 }, true);
    EXPECT_GT (cell.getKnob().getValue(), 0.0); // it turns, on the slider's own range
    EXPECT_TRUE (cell.getValueText().isEmpty());

    // The unbound cell must still render to an image of its own width.
    const auto image = testsupport::renderComponent (cell, palette().surface);
    EXPECT_EQ (image.getWidth(), 70);
}

TEST (BenchKnobDrawing, CapArcAndPointerColoursFollowLitAndValue)
{
    const auto& pal = palette();
    const auto background = pal.surface;
    const auto accent = stationColour (3);

    BenchKnob knob;
    // A 0..1 range makes value 1 full travel and value 0 the start.
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 80, 80);

    // At full travel the arc passes three o'clock (74, 40) and the pointer points to 135 degrees.
    knob.setValue (1.0);
    knob.setAccent (accent, true);
    auto image = testsupport::renderComponent (knob, background);
    // Lit at full travel, the cap at the centre (40, 40) and the arc both take the accent, and the
    // pointer takes the ink inkFor picks for reading on the accent.
    EXPECT_TRUE (testsupport::pixelIs (image, 40, 40, accent)) << "cap";
    EXPECT_TRUE (testsupport::pixelIs (image, 74, 40, accent)) << "arc";
    EXPECT_TRUE (testsupport::pixelIs (image, 49, 49, inkFor (accent).ink)) << "pointer";

    // Unlit, there is no cap, so the centre shows the background; the arc falls to soft ink and
    // the pointer to plain ink.
    knob.setAccent (accent, false);
    image = testsupport::renderComponent (knob, background);
    EXPECT_TRUE (testsupport::pixelIs (image, 40, 40, background)) << "no cap when unlit";
    EXPECT_TRUE (testsupport::pixelIs (image, 74, 40, pal.inkSoft)) << "unlit arc";
    EXPECT_TRUE (testsupport::pixelIs (image, 49, 49, pal.ink)) << "unlit pointer";

    // At the minimum there is no arc.
    knob.setValue (0.0);
    // Lit again, so the missing arc at (74, 40) is down to the value, not to being unlit.
    knob.setAccent (accent, true);
    image = testsupport::renderComponent (knob, background);
    EXPECT_TRUE (testsupport::pixelIs (image, 74, 40, background));
}

TEST (BenchKnobDrawing, ANarrowKnobDrawsItsDialCentredVertically)
{
    const auto accent = stationColour (4);
    BenchKnob knob;
    knob.setAccent (accent, true);
    knob.setBounds (0, 0, 40, 100); // a 40-unit dial from y 30 to 70

    const auto image = testsupport::renderComponent (knob, palette().surface);
    // The dial's centre (20, 50) shows the lit cap, while y 20 and 80 lie above and below the
    // dial.
    EXPECT_TRUE (testsupport::pixelIs (image, 20, 50, accent));
    EXPECT_TRUE (testsupport::pixelIs (image, 20, 20, palette().surface));
    EXPECT_TRUE (testsupport::pixelIs (image, 20, 80, palette().surface));
}

TEST (BenchKnobDrawing, HoldingTheKeysItDrawsBracketsInTheAccentAtTheDialsCorners)
{
    const auto& pal = palette();
    struct Case
    {
        juce::Colour background;
        juce::Colour accent;
        bool lit;
        int size;
    };
    // Each case is the background drawn under the knob, the accent, whether the knob is lit, and
    // its square size; the last runs on eqInk with a fixed accent colour.
    const Case cases[] = {
        { pal.surface, stationColour (3), true, 80 }, // the plate
        { pal.surface, stationColour (0), false, 54 }, // a column of a station that is off
        { pal.surface, pal.ink, true, 46 }, // the footer
        { eqInk, juce::Colour (0xffe0a040), true, 38 }, // the band panel on the dark well
    };
    for (const auto& c : cases)
    {
        BenchKnob knob;
        knob.setRange (0.0, 1.0);
        knob.setValue (1.0); // the arc at full travel, the cap lit
        knob.setAccent (c.accent, c.lit);
        knob.setBounds (0, 0, c.size, c.size);
        // Taking keyboard focus needs a real window; without a screen the case is skipped.
        testsupport::OnScreen screen (knob);
        SKIP_IF_MISSING (! screen.shown(), "needs a screen");

        const auto without = testsupport::renderComponent (knob, c.background);
        knob.grabKeyboardFocus();
        ASSERT_TRUE (knob.hasKeyboardFocus (false));
        const auto with = testsupport::renderComponent (knob, c.background);

        // Along both legs of each corner's bracket.
        const int e = c.size - 1, leg = c.size / 5 - 1;
        const juce::Point<int> marks[] = { { 0, 0 }, { leg, 1 }, { 1, leg }, { e, 0 }, { e - leg, 1 }, { e - 1, leg }, { 0, e }, { leg, e - 1 }, { 1, e - leg }, { e, e }, { e - leg, e }, { e, e - leg } };
        for (const auto& p : marks)
        {
            EXPECT_TRUE (testsupport::pixelIs (without, p.x, p.y, c.background)) << c.size << " " << p.toString() << ": no mark without the keys";
            EXPECT_TRUE (testsupport::pixelIs (with, p.x, p.y, c.accent)) << c.size << " " << p.toString() << ": the mark";
        }
        // Points 4 in from the top-left and bottom-right corners lie between the legs and must
        // stay background.
        for (const auto& p : { juce::Point<int> (4, 4), juce::Point<int> (e - 4, e - 4) })
            EXPECT_TRUE (testsupport::pixelIs (with, p.x, p.y, c.background)) << c.size << " " << p.toString() << ": inside the brackets";

        // The dial itself is drawn as without the keys.
        for (const auto& p : { juce::Point<int> (c.size / 2, c.size / 2), juce::Point<int> (c.size * 74 / 80, c.size / 2) })
            EXPECT_EQ (with.getPixelAt (p.x, p.y), without.getPixelAt (p.x, p.y)) << c.size << " " << p.toString();

        // Giving focus to the window must remove the brackets, checked at the end of the top-left
        // horizontal leg.
        screen.getWindow().grabKeyboardFocus();
        ASSERT_FALSE (knob.hasKeyboardFocus (false));
        const auto after = testsupport::renderComponent (knob, c.background);
        EXPECT_TRUE (testsupport::pixelIs (after, leg, 1, c.background)) << c.size << ": the mark goes with the keys";
    }
}

TEST_F (KnobCellFixture, AParameterThatIsNoNumberDrawsAsAtItsStart)
{
    // A host may write NaN into a parameter, and a damaged state block restores one as NaN.
    const auto accent = stationColour (3);
    KnobCell cell (apvts, "sat_drive", "Drive", 80);
    cell.setBounds (0, 0, 80, KnobCell::heightFor (80));
    cell.setAccent (accent, true);
    // The NaN goes straight in as the normalised value.
    apvts.getParameter ("sat_drive")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    const auto image = testsupport::renderComponent (cell, palette().surface);
    // The cap still lights and the arc at (74, 40) is absent, as at the start of the range.
    EXPECT_TRUE (testsupport::pixelIs (image, 40, 40, accent)) << "cap";
    EXPECT_TRUE (testsupport::pixelIs (image, 74, 40, palette().surface)) << "no value arc";
}
