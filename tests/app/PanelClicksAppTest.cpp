// Double-clicks in the running app whose first click closes an overlay, made with a real mouse
// (xdotool's two clicks 80 ms apart): the browser's close box, over the emphasis display, and
// the save dialog's SAVE, over the saturator's HARDNESS in ALL SIX. The second click must
// reach nothing: every parameter stays as the first click left it, as the state the app saved
// on closing shows. The captures are left as screenshots/panel-clicks-browser.png (the
// browser open on a fresh start, as ./scripts/screenshot --open browser shows it),
// screenshots/panel-clicks-browser-closed.png (the bench after the double-click, as
// ./scripts/screenshot shows it) and screenshots/panel-clicks-all-six-saved.png (ALL SIX after
// saving, as ./scripts/screenshot --view allsix shows it, with the saved preset's name).
#include "editor/BenchView.h"
#include "editor/controls/KnobCell.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/ModelBench.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

#include <functional>

using testsupport::AppDriver;
using testsupport::differences;

namespace
{
/** Whether the window shows the colour at a design point, soon enough. */
::testing::AssertionResult shows (AppDriver& app, juce::Point<float> design, juce::Colour expected, const char* what)
{
    return app.shows (design, expected, what, "panel-clicks-failure");
}

/** The middle of a rectangle given in a component's own coordinates, as a point of the bench. */
juce::Point<float> centreOf (const ox::bench::BenchView& bench, const juce::Component& c, juce::Rectangle<int> area)
{
    return bench.getLocalArea (&c, area).toFloat().getCentre();
}
} // namespace

TEST (PanelClicksApp, ADoubleClickOnTheBrowsersCloseBoxLeavesEveryParameterAsItWas)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    const auto& pal = ox::bench::palette();
    testsupport::ModelBench model;
    auto& layout = model.bench;
    const auto& bar = layout.getPresetBar();
    const auto& browser = layout.getBrowser();
    const auto closeBox = centreOf (layout, browser, browser.closeBounds());
    ASSERT_EQ (layout.getComponentAt (closeBox), &layout.getAnalyserWell().getEqDisplay()) << "the close box lies over the emphasis display";

    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();

    // A fresh start: the name field opens the browser.
    ASSERT_TRUE (app.click (centreOf (layout, bar, bar.zoneBounds (1))));
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface.overlaidWith (pal.well.withAlpha (0.8f)), "the scrim"));
    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("panel-clicks-browser.png")));

    // The first click closes it; the second lands where the close box was.
    ASSERT_TRUE (app.doubleClick (closeBox));
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface, "the bench, the browser closed"));
    AppDriver::pause (1000);
    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("panel-clicks-browser-closed.png")));
    app.closeAndExpectCleanExit();

    const testsupport::ReloadedState reloaded (app.savedState());
    ASSERT_TRUE (reloaded.saved);
    EXPECT_EQ (differences (model.processor, reloaded.processor), "") << "changed from a fresh start";
}

TEST (PanelClicksApp, ADoubleClickOnTheSaveDialogsSaveLeavesEveryParameterAsSaved)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    const auto& pal = ox::bench::palette();
    testsupport::ModelBench model;
    auto& layout = model.bench;
    const auto& tabs = layout.getHeader().getTabs();
    const auto allSixTab = centreOf (layout, tabs, tabs.cellBounds (1));

    // ALL SIX, where the dialog's SAVE lies over the saturator's HARDNESS.
    layout.setView (ox::bench::View::allSix);
    layout.setSize (layout.getPreferredWidth(), layout.getPreferredHeight());
    const auto& bar = layout.getPresetBar();
    const auto& dialog = layout.getSaveDialog();
    const auto saveButton = centreOf (layout, dialog, dialog.buttonBounds (1));
    auto* hardness = dynamic_cast<ox::bench::KnobCell*> (layout.getAllSix().findChildWithID ("sat_hard"));
    ASSERT_NE (hardness, nullptr);
    const auto hardnessKnob = centreOf (layout, hardness->getKnob(), hardness->getKnob().getLocalBounds());
    ASSERT_TRUE (layout.getLocalArea (&hardness->getKnob(), hardness->getKnob().getLocalBounds()).toFloat().contains (saveButton)) << "SAVE lies over HARDNESS";
    const auto modifiedMark = bar.getPosition().toFloat() + juce::Point<float> ((float) bar.getNameWidth() + 21.5f, 38.0f);

    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();
    ASSERT_TRUE (app.click (allSixTab));
    ASSERT_TRUE (app.locate (layout.getPreferredWidth(), layout.getPreferredHeight()).found()) << app.log();

    // HARDNESS turned up, SAVE, a name typed, and a double-click on the dialog's SAVE.
    ASSERT_TRUE (app.drag (hardnessKnob, hardnessKnob - juce::Point<float> (0.0f, 30.0f)));
    ASSERT_TRUE (app.click (centreOf (layout, bar, bar.zoneBounds (3))));
    EXPECT_TRUE (shows (app, saveButton + juce::Point<float> (-40.0f, 0.0f), ox::bench::signalColour, "the dialog's SAVE"));
    ASSERT_TRUE (app.type ("DC Test 2"));
    AppDriver::pause (500);
    ASSERT_TRUE (app.doubleClick (saveButton));

    const auto saved = app.homeFolder().getChildFile ("Documents/Lum Lum Vuravazovi/Presets/DC Test 2.oxpreset");
    ASSERT_TRUE (app.waitFor ([&]
                          { return saved.existsAsFile(); }))
        << app.log();
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface, "the bench, the dialog closed"));
    AppDriver::pause (1000);
    EXPECT_TRUE (shows (app, modifiedMark, pal.surfaceHigh, "no modified mark: the sound is the one saved"));
    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("panel-clicks-all-six-saved.png")));
    app.closeAndExpectCleanExit();

    // The sound the file holds, read into a processor of its own.
    LumLumAudioProcessor inFile;
    const auto xml = juce::XmlDocument::parse (saved);
    ASSERT_NE (xml, nullptr);
    auto* state = xml->getChildByName (inFile.apvts.state.getType());
    ASSERT_NE (state, nullptr) << xml->toString();
    inFile.apvts.replaceState (juce::ValueTree::fromXml (*state));
    EXPECT_NE (inFile.apvts.getRawParameterValue ("sat_hard")->load(), 0.5f) << "HARDNESS was turned before saving";

    const testsupport::ReloadedState reloaded (app.savedState());
    ASSERT_TRUE (reloaded.saved);
    EXPECT_EQ (differences (inFile, reloaded.processor), "");
}
