/*
 * Tests the preset bar against a live processor whose ScopedHome is set up first. Each test
 * changes the processor's state, such as the trim parameter, the source peak, the design peak, the
 * preset or the note. It then calls refresh and reads what the bar shows, either through its
 * getters or by rendering it and checking pixels. The bar shows what it read at the last refresh,
 * not the live state. Clicks go through MouseDriver onto numbered zones, and these reach the
 * preset manager, the trim parameter or the callbacks.
 */
#include "editor/presets/PresetBar.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "presets/FactoryPreset.h"
#include "presets/UserPresetFiles.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"
#include "support/RepaintCounter.h"
#include "support/ScopedHome.h"
#include "support/TextImage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ox::bench;

namespace
{
// The bar writes negative readings with this string rather than an ASCII hyphen, so expected texts
// are built from it.
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

// Converts decibels to linear amplitude as 10^(dB/20). For example, -20 dB gives 0.1 and -16 dB
// gives about 0.158.
float linearFromDb (float db) { return std::pow (10.0f, db / 20.0f); }

// Members are built in declaration order. Home comes first, then the processor, which the manager
// reference and the bar need, then the driver, which needs the bar.
struct PresetBarFixture : ::testing::Test
{
    ox::test::ScopedHome home;
    LumLumAudioProcessor processor;
    ox::PresetManager& manager = processor.presetManager;
    PresetBar bar { processor };
    testsupport::MouseDriver mouse { bar };

    PresetBarFixture()
    {
        // At 1132 wide the name field is 552 wide. The zone rectangles checked below assume this
        // width.
        bar.setBounds (0, 0, 1132, 68);
        bar.setVisible (true);
    }

    juce::RangedAudioParameter& trim() { return *processor.apvts.getParameter ("in_gain"); }
    // Reads the parameter's normalised value and maps it back to decibels through the parameter's
    // own range.
    float trimDb() { return trim().convertFrom0to1 (trim().getValue()); }
    // Takes decibels and notifies listeners, so the bar and a GestureCounter both see the change.
    void setTrimDb (float db) { trim().setValueNotifyingHost (trim().convertTo0to1 (db)); }

    // Stored as linear amplitude. The bar turns it into dBFS only when it refreshes.
    void setSourceDb (float db) { processor.sourcePeak.store (linearFromDb (db)); }

    // Zones are tested by their centres, so a click never lands on an edge.
    juce::Point<float> centreOf (int zone) { return bar.zoneBounds (zone).getCentre().toFloat(); }
};
} // namespace

// The cases fit nameWidth = clamp(width - 580, 260, 560). For example, 841 gives 261, 1132 gives
// 552, 1140 gives 560, and anything from 1140 up stays at 560.
TEST_F (PresetBarFixture, NameFieldWidthFollowsTheBarWidth)
{
    const struct
    {
        int width, nameWidth;
    } cases[] = { { 600, 260 }, { 840, 260 }, { 841, 261 }, { 1132, 552 }, { 1139, 559 }, { 1140, 560 }, { 1600, 560 } };

    for (const auto& c : cases)
    {
        bar.setSize (c.width, 68);
        EXPECT_EQ (bar.getNameWidth(), c.nameWidth) << "width " << c.width;
    }
}

TEST_F (PresetBarFixture, ZonesSitWhereTheBenchBarPutsThem)
{
    // All zones sit at y 22 and are 32 high. Zone 1 is nameWidth wide, and zone 2 starts three
    // units after it ends (45 + 552 + 3 = 600).
    EXPECT_EQ (bar.zoneBounds (0), juce::Rectangle<int> (16, 22, 26, 32));
    EXPECT_EQ (bar.zoneBounds (1), juce::Rectangle<int> (45, 22, 552, 32));
    EXPECT_EQ (bar.zoneBounds (2), juce::Rectangle<int> (600, 22, 26, 32));
    EXPECT_EQ (bar.zoneBounds (3), juce::Rectangle<int> (638, 22, 66, 32));
    EXPECT_EQ (bar.zoneBounds (4), juce::Rectangle<int> (732, 22, 78, 32));
    EXPECT_EQ (bar.zoneBounds (5), juce::Rectangle<int> (1004, 22, 112, 32));
    // An index outside 0 to 5 gives an empty rectangle rather than a zone.
    EXPECT_TRUE (bar.zoneBounds (6).isEmpty());
    EXPECT_TRUE (bar.zoneBounds (-1).isEmpty());

    const struct
    {
        // Right and bottom edges are exclusive. (41, 53) is still in zone 0, since 16 + 26 = 42
        // and 22 + 32 = 54. Zone 1 ends before 597, and zone 5 ends before 1116. (900, 40) falls
        // in the gap between the design readout and MATCH.
        int x, y, zone;
    } hits[] = { { 16, 22, 0 }, { 41, 53, 0 }, { 42, 30, -1 }, { 44, 30, -1 }, { 45, 30, 1 }, { 45, 54, -1 }, { 45, 21, -1 }, { 596, 30, 1 }, { 597, 30, -1 }, { 600, 40, 2 }, { 700, 40, 3 }, { 760, 40, 4 }, { 1115, 53, 5 }, { 1116, 53, -1 }, { 900, 40, -1 } };
    for (const auto& h : hits)
        EXPECT_EQ (bar.zoneAt ({ h.x, h.y }), h.zone) << h.x << ", " << h.y;

    // On a narrow bar the design readout and MATCH lie over the name field; the field wins.
    bar.setSize (300, 68);
    // At width 300 the field is held at its 260 minimum and overlaps the zones to its right. At
    // this point it takes the hit, and zone 0 keeps its own place.
    EXPECT_EQ (bar.zoneAt ({ 200, 30 }), 1);
    EXPECT_EQ (bar.zoneAt ({ 20, 30 }), 0);
}

TEST_F (PresetBarFixture, MatchButtonFollowsTheGapBetweenTrimAndMatchGain)
{
    // The match gain is the design peak minus the source peak, clamped to ±24. From -16 dBFS it is
    // +6. From -50 it is 40, clamped to 24. From +20 it is -30, clamped to -24. In these cases
    // primary is shown only while the trim is 0. A trim within 0.9 dB of the gain shows MATCHED,
    // disabled. A source at or below about -80 dBFS gives a bare disabled "MATCH".
    manager.setDesignPeak (-10.0f);
    const struct
    {
        float sourceDb, trimDb;
        juce::String text;
        bool enabled, primary;
    } cases[] = {
        { -16.0f, 0.0f, "MATCH 6.0", true, true },
        { -16.0f, 3.0f, "MATCH 6.0", true, false },
        { -16.0f, 5.5f, "MATCHED", false, false },
        { -16.0f, 6.9f, "MATCHED", false, false },
        { -16.0f, 0.1f, "MATCH 6.0", true, false },
        { -4.0f, 0.0f, "MATCH " + minus + "6.0", true, true },
        { -50.0f, 0.0f, "MATCH 24.0", true, true }, // 40 dB away, clamped
        { 20.0f, 0.0f, "MATCH " + minus + "24.0", true, true },
        { -79.5f, 0.0f, "MATCH 24.0", true, true },
        { -80.5f, 0.0f, "MATCH", false, false },
        { -95.0f, 0.0f, "MATCH", false, false },
    };

    // The order matters: set the source, set the trim, then refresh. matchLook reflects only the
    // last refresh.
    for (const auto& c : cases)
    {
        setSourceDb (c.sourceDb);
        setTrimDb (c.trimDb);
        bar.refresh();
        const auto look = bar.matchLook();
        EXPECT_EQ (look.text, c.text) << c.sourceDb << " dBFS, trim " << c.trimDb;
        EXPECT_EQ (look.enabled, c.enabled) << c.sourceDb << " dBFS, trim " << c.trimDb;
        EXPECT_EQ (look.primary, c.primary) << c.sourceDb << " dBFS, trim " << c.trimDb;
    }
}

// Three looks are checked three units inside the button. Primary is filled with signalColour and
// enabled with surfaceHigh. MATCHED shows ruleFaint blended once more over the bar's own fill.
TEST_F (PresetBarFixture, MatchLooksAreDrawnInTheirColours)
{
    const auto& pal = palette();
    manager.setDesignPeak (-10.0f);
    const auto inside = bar.zoneBounds (5).getTopLeft() + juce::Point<int> (3, 3);
    const auto barFill = testsupport::over (pal.surface, pal.ruleFaint);

    setSourceDb (-16.0f);
    bar.refresh();
    EXPECT_TRUE (testsupport::pixelIs (testsupport::renderComponent (bar, pal.surface), inside.x, inside.y, signalColour));

    setTrimDb (3.0f);
    bar.refresh();
    EXPECT_TRUE (testsupport::pixelIs (testsupport::renderComponent (bar, pal.surface), inside.x, inside.y, pal.surfaceHigh));

    setTrimDb (5.5f);
    bar.refresh();
    EXPECT_TRUE (testsupport::pixelIs (testsupport::renderComponent (bar, pal.surface), inside.x, inside.y, testsupport::over (barFill, pal.ruleFaint)));
}

TEST_F (PresetBarFixture, SilentSourceShowsTwoMinusSignsAndMatchChangesNothing)
{
    // 1e-4 is exactly -80 dBFS, which counts as not heard. The readout is two minus strings, and a
    // match click changes nothing.
    processor.sourcePeak.store (1.0e-4f); // -80 dBFS: not yet heard
    setTrimDb (2.0f);
    bar.refresh();
    EXPECT_EQ (bar.sourceText(), minus + minus);

    // Counts gesture begins, ends and value changes on the trim, so a click that sets nothing
    // shows zero changes.
    testsupport::GestureCounter counter (trim());
    mouse.down (centreOf (5));
    EXPECT_FLOAT_EQ (trimDb(), 2.0f);
    EXPECT_EQ (counter.changes, 0);

    // The readout keeps one decimal, so -12.34 is shown as 12.3 after the minus string.
    setSourceDb (-12.34f);
    bar.refresh();
    EXPECT_EQ (bar.sourceText(), minus + "12.3");
}

// The click reads the source peak live, not the value shown at the last refresh. The bar shows -16
// (gain 6), but the click uses -50, giving 40, clamped to 24. The value is set inside exactly one
// begin/end gesture.
TEST_F (PresetBarFixture, MatchClickSetsTheTrimInOneGestureFromTheLiveSource)
{
    manager.setDesignPeak (-10.0f);
    setSourceDb (-16.0f);
    bar.refresh();
    setSourceDb (-50.0f); // newer than the shown value: the click takes this one

    testsupport::GestureCounter counter (trim());
    mouse.down (centreOf (5));
    EXPECT_NEAR (trimDb(), 24.0f, 1.0e-4f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
    EXPECT_EQ (bar.matchLook().text, "MATCHED"); // the click refreshed the bar

    // In the MATCHED state a click still sets the exact match gain.
    setSourceDb (-16.5f);
    // With a 6.5 gain and a 6.0 trim the gap is 0.5, so the bar shows MATCHED. The button still
    // acts and sets 6.5.
    setTrimDb (6.0f);
    bar.refresh();
    EXPECT_EQ (bar.matchLook().text, "MATCHED");
    mouse.down (centreOf (5));
    EXPECT_NEAR (trimDb(), 6.5f, 1.0e-3f);
}

// The table holds eight design peaks: -3, -6, -7, -8, -10, -12, -14, -18. A left click steps to
// the next more negative peak and wraps from -18 to -3. A right click or a shift-left click steps
// back and wraps from -3 to -18. A value within 0.01 of an entry counts as that entry, and any
// other value counts as -3.
TEST_F (PresetBarFixture, DesignClicksStepThroughTheEightPeaksBothWays)
{
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const struct
    {
        float from;
        juce::ModifierKeys mods;
        float to;
    } cases[] = {
        { -18.0f, left, -3.0f },
        { -3.0f, shiftLeft, -18.0f },
        { -3.0f, right, -18.0f },
        { -10.0f, left, -12.0f },
        { -10.0f, right, -8.0f },
        { -9.0f, left, -6.0f }, // not in the table: counts as -3
        { -9.0f, shiftLeft, -18.0f },
        { -7.005f, left, -8.0f }, // within 0.01 of -7
    };

    for (const auto& c : cases)
    {
        manager.setDesignPeak (c.from);
        mouse.down (centreOf (4), c.mods);
        EXPECT_FLOAT_EQ (manager.getDesignPeak(), c.to) << "from " << c.from;
    }

    manager.setDesignPeak (-3.0f);
    // Eight default clicks starting from -3 visit every entry once and end back on -3.
    const float cycle[] = { -6.0f, -7.0f, -8.0f, -10.0f, -12.0f, -14.0f, -18.0f, -3.0f };
    for (const auto expected : cycle)
    {
        mouse.down (centreOf (4));
        EXPECT_FLOAT_EQ (manager.getDesignPeak(), expected);
    }
}

// The source readout is compared in tenths of a dB, rounded. -12.04 and -12.01 both give -120, so
// no repaint. -12.06 gives -121, so it repaints.
TEST_F (PresetBarFixture, RefreshRepaintsOnlyWhenAShownValueChanges)
{
    testsupport::RepaintCounter repaints (bar);
    bar.refresh(); // the name is never shown before the first refresh
    EXPECT_EQ (repaints.count(), 1);
    bar.refresh();
    EXPECT_EQ (repaints.count(), 1);

    setSourceDb (-12.04f);
    bar.refresh();
    EXPECT_EQ (repaints.count(), 2);
    setSourceDb (-12.01f); // the same tenth: -120
    bar.refresh();
    EXPECT_EQ (repaints.count(), 2);
    setSourceDb (-12.06f); // -121
    bar.refresh();
    EXPECT_EQ (repaints.count(), 3);

    // Each change of design peak, trim, preset or modified state costs exactly one repaint. A
    // second refresh with nothing new adds none.
    const std::function<void()> changes[] = {
        [&]
        { manager.setDesignPeak (-14.0f); },
        [&]
        { setTrimDb (1.5f); },
        [&]
        { manager.applyFactoryPreset (0); },
        [&]
        { processor.apvts.getParameter ("fast_thresh")->setValueNotifyingHost (0.1f); }, // modified
    };
    for (const auto& change : changes)
    {
        const auto before = repaints.count();
        change();
        bar.refresh();
        EXPECT_EQ (repaints.count(), before + 1);
        bar.refresh();
        EXPECT_EQ (repaints.count(), before + 1);
    }
}

// Hover repaints only when the zone under the mouse changes. Moving within zone 3, or exiting
// while already at -1, adds nothing. Moving to zone 1 and then exiting adds two repaints.
TEST_F (PresetBarFixture, HoverRepaintsOnlyWhenTheZoneChanges)
{
    testsupport::RepaintCounter repaints (bar);
    mouse.move (centreOf (3));
    EXPECT_EQ (bar.getHoverZone(), 3);
    EXPECT_EQ (repaints.count(), 1);
    mouse.move (centreOf (3) + juce::Point<float> (5, 0));
    EXPECT_EQ (repaints.count(), 1);
    mouse.move ({ 900, 40 });
    EXPECT_EQ (bar.getHoverZone(), -1);
    EXPECT_EQ (repaints.count(), 2);
    mouse.exit ({ 900, 40 });
    EXPECT_EQ (repaints.count(), 2);
    mouse.move (centreOf (1));
    mouse.exit ({ 2000, 40 });
    EXPECT_EQ (bar.getHoverZone(), -1);
    EXPECT_EQ (repaints.count(), 4);
}

// Before the callbacks are assigned, clicks on zones 1 and 3 must do nothing. Afterwards each zone
// calls only its own callback, once per click.
TEST_F (PresetBarFixture, NameFieldAndSaveCallTheirCallbacksOnce)
{
    int browserOpened = 0, saveOpened = 0;

    // Unset callbacks are skipped.
    mouse.down (centreOf (1));
    mouse.down (centreOf (3));

    bar.onOpenBrowser = [&]
    { ++browserOpened; };
    bar.onSave = [&]
    { ++saveOpened; };
    mouse.down (centreOf (1));
    EXPECT_EQ (browserOpened, 1);
    EXPECT_EQ (saveOpened, 0);
    mouse.down (centreOf (3));
    EXPECT_EQ (saveOpened, 1);
    EXPECT_EQ (browserOpened, 1);
}

// With no preset, the next arrow (zone 2) goes to the first factory preset. The previous arrow
// (zone 0) steps from the first preset to the last.
TEST_F (PresetBarFixture, ArrowsStepFromNoPresetToTheEndsOfTheList)
{
    mouse.down (centreOf (2));
    EXPECT_EQ (manager.getCurrentPresetName(), "Tight Punch");
    mouse.down (centreOf (2));
    EXPECT_EQ (manager.getCurrentPresetName(), "Sub Weight");
    mouse.down (centreOf (0));
    mouse.down (centreOf (0));
    EXPECT_EQ (manager.getCurrentPresetName(), "Almost Exploding");
}

TEST_F (PresetBarFixture, ModifiedMarkAndHoveredFieldAreDrawn)
{
    const auto& pal = palette();
    const int n = bar.getNameWidth();
    // Pixels sit at the mark's centre and at 40 units left of the name field's right end. The mark
    // is field-coloured while the preset is unmodified and signalColour, within a tolerance of 8,
    // once it is modified. The field is surfaceHigh normally and surfaceLow while hovered.
    const int markX = n + 21, markY = 38; // the centre of the 5-unit dot at (n + 19, 35.5)

    manager.applyFactoryPreset (0);
    bar.refresh();
    auto image = testsupport::renderComponent (bar, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, markX, markY, pal.surfaceHigh));
    EXPECT_TRUE (testsupport::pixelIs (image, 45 + n - 40, 24, pal.surfaceHigh));

    processor.apvts.getParameter ("fast_thresh")->setValueNotifyingHost (0.1f);
    bar.refresh();
    mouse.move (centreOf (1));
    image = testsupport::renderComponent (bar, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, markX, markY, signalColour, 8));
    EXPECT_TRUE (testsupport::pixelIs (image, 45 + n - 40, 24, pal.surfaceLow));
    // The bar itself: the faint fill inside a 1-unit rule.
    EXPECT_TRUE (testsupport::pixelIs (image, 5, 40, testsupport::over (pal.surface, pal.ruleFaint)));
    // Column 0 is the 1-unit outline: rule blended over the faint fill over the surface.
    EXPECT_TRUE (testsupport::pixelIs (image, 0, 40, testsupport::over (testsupport::over (pal.surface, pal.ruleFaint), pal.rule)));
}

TEST_F (PresetBarFixture, NoPresetShowsItsPlaceholder)
{
    EXPECT_EQ (bar.currentNameText(), "No preset");
    manager.applyFactoryPreset (0);
    EXPECT_EQ (bar.currentNameText(), "Tight Punch");
}

TEST_F (PresetBarFixture, AChangeOfCategoryOrNoteAloneIsShown)
{
    // "Almost Exploding" saved unchanged as a user preset.
    manager.applyFactoryPreset ((int) ox::factoryPresets().size() - 1);
    // The factory list's last entry is the one with this name, so saving it as a user preset gives
    // a user file of the same name.
    ASSERT_EQ (manager.getCurrentPresetName(), "Almost Exploding");
    juce::String error;
    ASSERT_TRUE (manager.saveUserPreset ("Almost Exploding", error)) << error;
    bar.refresh();

    {
        // "‹" goes back to the factory preset of that name: the name and the modified mark
        // stay, the category goes from User to Tone.
        testsupport::RepaintCounter repaints (bar);
        mouse.down (centreOf (0));
        ASSERT_EQ (manager.getCurrentPresetName(), "Almost Exploding");
        // Category 11 here is the factory category that the browser file lists as Tone. Only the
        // category changes, and that alone must cost one repaint.
        ASSERT_EQ (manager.getCurrentCategory(), 11);
        ASSERT_FALSE (manager.isModified());
        EXPECT_EQ (repaints.count(), 1);
    }

    {
        // Another note under the same name and category.
        testsupport::RepaintCounter repaints (bar);
        // The note is written straight into the state tree, and refresh picks it up without any
        // preset change.
        processor.apvts.state.setProperty ("presetNote", "Pushed close to the edge.", nullptr);
        bar.refresh();
        EXPECT_EQ (repaints.count(), 1);
        EXPECT_EQ (bar.getShownNote(), "Pushed close to the edge.");
    }
}

TEST_F (PresetBarFixture, AHugeNameAndNoteFromAStateBlockAreTakenBounded)
{
    // A preset file name holds at most 128 characters; a note is one line of a few hundred.
    // Both as long as a state block of at most 256 KB lets them be.
    const auto name = juce::String::repeatedString ("N", 100000);
    const auto note = juce::String::repeatedString ("a note ", 15000);
    {
        LumLumAudioProcessor source;
        source.apvts.state.setProperty ("presetName", name, nullptr);
        source.apvts.state.setProperty ("presetCategory", "User", nullptr);
        source.apvts.state.setProperty ("presetNote", note, nullptr);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        // A second processor writes the oversized name and note into a state block, so they arrive
        // through setStateInformation the way a host would deliver them.
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    bar.refresh();
    // Names are cut to 128 characters and notes to 300.
    EXPECT_EQ (bar.currentNameText(), name.substring (0, 128));
    EXPECT_EQ (bar.getShownNote(), note.substring (0, 300));

    // What fits is taken whole.
    processor.apvts.state.setProperty ("presetName", juce::String::repeatedString ("n", 128), nullptr);
    processor.apvts.state.setProperty ("presetNote", juce::String::repeatedString ("o", 300), nullptr);
    bar.refresh();
    EXPECT_EQ (bar.currentNameText().length(), 128);
    EXPECT_EQ (bar.getShownNote().length(), 300);
}

TEST_F (PresetBarFixture, AHugeNoteIsDrawnOnItsLineAlone)
{
    const auto& pal = palette();
    // The note line starts at x 45, y 56 and is 13 high. It runs to 16 units short of the bar's
    // right edge, so at 1132 wide it is 1071 wide.
    const juce::Rectangle<int> noteLine (45, 56, bar.getWidth() - 61, 13);

    manager.applyFactoryPreset (0);
    processor.apvts.state.setProperty ("presetNote", juce::String(), nullptr);
    bar.refresh();
    const auto without = testsupport::renderComponent (bar, pal.surface);

    // A note of megabytes from a state block: one line of it shows, the rest of the bar stays.
    const auto huge = juce::String::repeatedString ("Wide note, ", 360000);
    processor.apvts.state.setProperty ("presetNote", huge, nullptr);
    bar.refresh();
    EXPECT_LE (bar.getShownNote().length(), ox::UserPresetFiles::maxNoteLength);
    EXPECT_TRUE (huge.startsWith (bar.getShownNote()));
    const auto with = testsupport::renderComponent (bar, pal.surface);

    int inkOnTheLine = 0, inkInItsLastTenth = 0, changedElsewhere = 0;
    for (int y = 0; y < bar.getHeight(); ++y)
        for (int x = 0; x < bar.getWidth(); ++x)
        {
            const bool differs = with.getPixelAt (x, y) != without.getPixelAt (x, y);
            if (! noteLine.contains (x, y))
                changedElsewhere += differs ? 1 : 0;
            else if (differs)
            {
                ++inkOnTheLine;
                // The last tenth starts at x 1009 here: right edge 1116 minus 1071 / 10 = 107. Ink
                // there shows the text runs to the end of the line.
                if (x >= noteLine.getRight() - noteLine.getWidth() / 10)
                    ++inkInItsLastTenth;
            }
        }

    EXPECT_EQ (changedElsewhere, 0);
    EXPECT_GT (inkOnTheLine, 500);
    EXPECT_GT (inkInItsLastTenth, 20); // the line is full to its end
}

TEST_F (PresetBarFixture, ANoteTooLongForItsLineEndsInAnEllipsis)
{
    const auto& pal = palette();
    const juce::Rectangle<int> noteLine (45, 56, bar.getWidth() - 61, 13);
    // Eleven rows leave out the bar's outline at y 67, so textIs does not compare the frame.
    const juce::Rectangle<int> insideTheFrame (45, 56, bar.getWidth() - 61, 11); // the bar's outline runs at y 67
    const auto font = ox::bench::monoFont (9.0f, 0.06f, false);
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    manager.applyFactoryPreset (0);
    // The bar's own fill, where nothing is drawn: right of the note line, below the buttons.
    const auto lineBackground = testsupport::renderComponent (bar, pal.surface).getPixelAt (bar.getWidth() - 8, 60);

    const auto shows = [&] (const juce::Image& image, const juce::String& text)
    { return testsupport::textIs (image, text, noteLine, pal.inkSoft, font, juce::Justification::centredLeft, lineBackground, insideTheFrame); };

    // A note that fits is drawn whole.
    const juce::String shortNote ("Glue for the room mics.");
    processor.apvts.state.setProperty ("presetNote", shortNote, nullptr);
    bar.refresh();
    EXPECT_TRUE (shows (testsupport::renderComponent (bar, pal.surface), shortNote));

    // A note of 300 characters, as long as a preset file's note may be, is drawn as a start of
    // it and an ellipsis that fill the line to within two letters.
    const auto longNote = juce::String::repeatedString ("Parallel crush on the room mics, ", 10).substring (0, 300);
    ASSERT_GT (textWidth (longNote, font), (float) noteLine.getWidth());
    processor.apvts.state.setProperty ("presetNote", longNote, nullptr);
    bar.refresh();
    const auto image = testsupport::renderComponent (bar, pal.surface);

    juce::String found;
    const auto slack = textWidth ("MM", font);
    // Tries every prefix in turn, with trailing spaces trimmed before the ellipsis. It accepts the
    // first prefix whose width lies within two "M" widths below the line width and which matches
    // the rendered pixels.
    for (int length = 1; length < longNote.length() && found.isEmpty(); ++length)
    {
        const auto candidate = longNote.substring (0, length).trimEnd() + ellipsis;
        const auto width = textWidth (candidate, font);
        if (width <= (float) noteLine.getWidth() && width > (float) noteLine.getWidth() - slack && shows (image, candidate))
            found = candidate;
    }
    EXPECT_TRUE (found.isNotEmpty()) << "the note line shows no start of the note followed by an ellipsis";
}

TEST_F (PresetBarFixture, ANameTooLongForTheFieldEndsInAnEllipsis)
{
    const auto& pal = palette();
    const auto nameFont = ox::bench::sansFont (13.0f, true);
    // The tag box is the ceiling of the tag text's width plus 12.
    const auto tagWidth = (int) std::ceil (textWidth ("USER", ox::bench::monoFont (8.5f, 0.18f, true))) + 12;
    // The name text starts after the tag, at 57 + tagWidth, and may use the field width less 50
    // and less the tag.
    const int nameX = 57 + tagWidth, available = bar.getNameWidth() - 50 - tagWidth;
    const juce::Rectangle<int> nameArea (nameX, 22, available, 32), insideTheFrame (nameX, 23, available, 30);

    // A user preset's name as long as a name is kept.
    const auto longName = juce::String::repeatedString ("Wide Bus Chain ", 10).substring (0, 128);
    ASSERT_GT (textWidth (longName, nameFont), (float) available);
    // Category 12 puts the preset in User, so the tag is drawn and the name area shrinks by its
    // width.
    manager.setCurrentPreset (longName, 12, -10.0f, {});
    bar.refresh();
    const auto cut = testsupport::shownCutWithEllipsis (testsupport::renderComponent (bar, pal.surface), longName, nameArea, pal.ink, nameFont, pal.surfaceHigh, insideTheFrame);
    EXPECT_TRUE (cut.isNotEmpty()) << "the name field shows no start of the name followed by an ellipsis";

    // A name that fits is drawn whole.
    manager.setCurrentPreset ("Wide Bus Chain", 12, -10.0f, {});
    bar.refresh();
    EXPECT_TRUE (testsupport::textIs (testsupport::renderComponent (bar, pal.surface), "Wide Bus Chain", nameArea, pal.ink, nameFont, juce::Justification::centredLeft, pal.surfaceHigh, insideTheFrame));
}
