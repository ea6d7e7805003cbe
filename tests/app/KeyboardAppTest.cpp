// The keyboard in the running app, driven with a real mouse and keys (xdotool): keys pressed
// while the save dialog or the preset browser is open stay with it, a click on empty bench
// space takes the keys from the knob that held them, and Tab goes round the bench's controls
// without stopping on the window's own buttons. What the app did is read from the state it
// saved as it closed and from the preset file it wrote. The saturator's DRIVE holding the keys,
// with its mark, is left as screenshots/keyboard-drive-holds-the-keys.png.
#include "editor/BenchView.h"
#include "editor/controls/KnobCell.h"
#include "editor/style/BenchPalette.h"
#include "presets/FactoryPreset.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/ModelBench.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

using testsupport::AppDriver;
using testsupport::differences;

namespace
{
::testing::AssertionResult shows (AppDriver& app, juce::Point<float> design, juce::Colour expected, const char* what)
{
    return app.shows (design, expected, what, "keyboard-failure");
}

/** The middle of a component, as a point of the bench. */
juce::Point<float> centreOf (const ox::bench::BenchView& bench, const juce::Component& c)
{
    return bench.getLocalArea (&c, c.getLocalBounds()).toFloat().getCentre();
}

juce::Point<float> knobOf (const ox::bench::BenchView& bench, juce::Component& panel, const char* id)
{
    auto* cell = dynamic_cast<ox::bench::KnobCell*> (panel.findChildWithID (id));
    return cell != nullptr ? centreOf (bench, cell->getKnob()) : juce::Point<float>();
}

/** The middle of the ALL SIX tab, as a point of the bench. */
juce::Point<float> allSixTabOf (ox::bench::BenchView& bench)
{
    const auto& tabs = bench.getHeader().getTabs();
    return bench.getLocalArea (&tabs, tabs.cellBounds ((int) ox::bench::View::allSix)).toFloat().getCentre();
}

/** A point of the FOCUS plate beside its controls, below the fader, as a point of the bench. */
juce::Point<float> emptyPlateOf (ox::bench::BenchView& bench)
{
    const auto& plate = bench.getPlate();
    return { (float) plate.getX() + 40.0f, (float) plate.getBottom() - 12.0f };
}
} // namespace

TEST (KeyboardApp, KeysPressedInTheSaveDialogAndTheBrowserStayWithThem)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    const auto& pal = ox::bench::palette();
    const auto scrim = pal.surface.overlaidWith (pal.well.withAlpha (0.8f));
    testsupport::ModelBench model;
    const auto& bar = model.bench.getPresetBar();
    const auto inBar = [&] (int zone)
    { return bar.getPosition().toFloat() + bar.zoneBounds (zone).getCentre().toFloat(); };

    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();

    // A fresh start, SAVE, then Tab, Tab and Return: the keys stay in the dialog, so Return
    // saves the proposed "My Rack" with the sound as it was (the first station still off).
    ASSERT_TRUE (app.click (inBar (3)));
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, scrim, "the save dialog's scrim"));
    ASSERT_TRUE (app.keys ({ "Tab", "Tab", "Return" }));
    const auto saved = app.homeFolder().getChildFile ("Documents/Lum Lum Vuravazovi/Presets/My Rack.oxpreset");
    ASSERT_TRUE (app.waitFor ([&]
                              { return saved.existsAsFile(); }))
        << "Return saved nothing: the keys went elsewhere\n"
        << app.log();
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface, "the bench, the dialog closed by saving"));

    // The name field opens the browser. Tab, Return, Tab, Return and eight Tabs do nothing
    // there; Up five times steps back five presets from "My Rack", the last in the list, to the
    // fifth factory preset from the end; Escape closes the browser.
    ASSERT_TRUE (app.click (inBar (1)));
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, scrim, "the browser's scrim"));
    ASSERT_TRUE (app.keys ({ "Tab", "Return", "Tab", "Return", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Up", "Up", "Up", "Up", "Up" }));
    ASSERT_TRUE (app.key ("Escape"));
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface, "the bench, the browser closed by Escape"));
    app.closeAndExpectCleanExit();

    // The file holds a fresh start's sound.
    LumLumAudioProcessor inFile;
    const auto xml = juce::XmlDocument::parse (saved);
    ASSERT_NE (xml, nullptr);
    auto* state = xml->getChildByName (inFile.apvts.state.getType());
    ASSERT_NE (state, nullptr) << xml->toString();
    inFile.apvts.replaceState (juce::ValueTree::fromXml (*state));
    LumLumAudioProcessor fresh;
    EXPECT_EQ (differences (fresh, inFile), "") << "the saved sound";

    // The app closed on that factory preset, untouched.
    const auto reached = (int) ox::factoryPresets().size() - 5;
    LumLumAudioProcessor expected;
    expected.presetManager.applyFactoryPreset (reached);
    const testsupport::ReloadedState reloaded (app.savedState());
    ASSERT_TRUE (reloaded.saved);
    EXPECT_EQ (reloaded.processor.presetManager.getCurrentPresetName(), expected.presetManager.getCurrentPresetName());
    EXPECT_EQ (differences (expected, reloaded.processor), "");
}

TEST (KeyboardApp, AClickOnEmptyBenchSpaceTakesTheKeysFromTheKnob)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    testsupport::ModelBench model;
    auto& layout = model.bench;
    auto& plate = layout.getPlate();
    const auto allSixTab = allSixTabOf (layout);

    // FOCUS: the saturator's DRIVE, and empty plate below its fader.
    const auto plateDrive = knobOf (layout, plate, "sat_drive");
    const auto emptyPlate = emptyPlateOf (layout);
    ASSERT_EQ (layout.getComponentAt (emptyPlate.roundToInt()), &plate);

    // ALL SIX: column 04's DRIVE, and the empty row under that column's knobs.
    layout.setView (ox::bench::View::allSix);
    layout.setSize (layout.getPreferredWidth(), layout.getPreferredHeight());
    auto& allSix = layout.getAllSix();
    const auto& column = allSix.getColumn (3);
    const auto columnDrive = knobOf (layout, allSix, "sat_drive");
    int cellsBottom = 0;
    for (auto* cell : column.cells)
        cellsBottom = std::max (cellsBottom, cell->getBottom());
    const auto emptyColumn = layout.getLocalPoint (&allSix, juce::Point<float> ((float) allSix.columnBounds (3).getCentreX(), (float) (cellsBottom + column.mix->getY()) / 2.0f));
    ASSERT_EQ (layout.getComponentAt (emptyColumn.roundToInt()), &allSix);
    ASSERT_GT (column.mix->getY() - cellsBottom, 40) << "the column has an empty row";

    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();

    // A click on DRIVE gives it the keys, and its mark; a click beside it takes them: Up moves
    // nothing.
    ASSERT_TRUE (app.click (plateDrive));
    AppDriver::pause (500);
    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("keyboard-drive-holds-the-keys.png")));
    ASSERT_TRUE (app.click (emptyPlate));
    ASSERT_TRUE (app.keys ({ "Up", "Up", "Up" }));

    ASSERT_TRUE (app.click (allSixTab));
    ASSERT_TRUE (app.locate (layout.getPreferredWidth(), layout.getPreferredHeight()).found()) << app.log();
    ASSERT_TRUE (app.click (columnDrive));
    ASSERT_TRUE (app.click (emptyColumn));
    ASSERT_TRUE (app.keys ({ "Up", "Up", "Up" }));
    app.closeAndExpectCleanExit();

    LumLumAudioProcessor fresh;
    const testsupport::ReloadedState reloaded (app.savedState());
    ASSERT_TRUE (reloaded.saved);
    EXPECT_EQ (differences (fresh, reloaded.processor), "") << "changed from a fresh start";
}

TEST (KeyboardApp, TabGoesRoundTheBenchAndNeverToTheWindowsButtons)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    testsupport::ModelBench model;
    auto& layout = model.bench;
    const auto allSixTab = allSixTabOf (layout);
    const auto emptyPlate = emptyPlateOf (layout);
    ASSERT_EQ (layout.getComponentAt (emptyPlate.roundToInt()), &layout.getPlate());

    layout.setView (ox::bench::View::allSix);
    layout.setSize (layout.getPreferredWidth(), layout.getPreferredHeight());
    auto& allSix = layout.getAllSix();
    const auto saturator = allSix.columnBounds (3);
    const auto emptyColumn = layout.getLocalPoint (&allSix, juce::Point<float> ((float) saturator.getCentreX(), (float) saturator.getBottom() - 6.0f));
    ASSERT_EQ (layout.getComponentAt (emptyColumn.roundToInt()), &allSix);

    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();

    // FOCUS has eleven stops: the six rockers and the plate's MIX, DRIVE, HARDNESS, ASYMMETRY
    // and OUTPUT. The twelfth Tab from empty plate space is the first rocker again, and Return
    // switches station 01; the window's "Options" button once took that Tab, and Return opened
    // its menu. Six Shift-Tabs go back from OUTPUT to the last rocker: station 06. Escape,
    // which the bench ignores, closes whatever a Return opened elsewhere, so the walk goes on.
    const auto presses = [] (const char* key, int times)
    {
        juce::StringArray keys;
        for (int i = 0; i < times; ++i)
            keys.add (key);
        return keys;
    };
    ASSERT_TRUE (app.click (emptyPlate));
    ASSERT_TRUE (app.keys (presses ("Tab", 12)));
    ASSERT_TRUE (app.keys ({ "Return", "Escape" }));
    ASSERT_TRUE (app.click (emptyPlate));
    ASSERT_TRUE (app.keys (presses ("shift+Tab", 6)));
    ASSERT_TRUE (app.keys ({ "Return", "Escape" }));

    // ALL SIX reads column by column: station 01's rocker, its eight knobs and its fader, then
    // station 02's rocker, the eleventh stop.
    ASSERT_TRUE (app.click (allSixTab));
    ASSERT_TRUE (app.locate (layout.getPreferredWidth(), layout.getPreferredHeight()).found()) << app.log();
    ASSERT_TRUE (app.click (emptyColumn));
    ASSERT_TRUE (app.keys (presses ("Tab", 11)));
    ASSERT_TRUE (app.keys ({ "Return", "Escape" }));
    app.closeAndExpectCleanExit();

    LumLumAudioProcessor expected;
    for (const char* id : { "fast_bypass", "clip_bypass", "slow_bypass" })
    {
        auto* p = expected.apvts.getParameter (id);
        p->setValueNotifyingHost (1.0f - p->getValue());
    }
    const testsupport::ReloadedState reloaded (app.savedState());
    ASSERT_TRUE (reloaded.saved);
    EXPECT_EQ (differences (expected, reloaded.processor), "") << "only stations 01, 06 and 02 switched";
}
