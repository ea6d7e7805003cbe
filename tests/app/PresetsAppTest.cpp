// The presets of the running app, used with a real mouse and keyboard: a factory preset picked
// in the browser, a knob turned, the sound saved as a user preset, found under User, stepped
// away from and back to, and deleted into the desktop's trash; a design-peak cell clicked while
// the name is typed leaves the keys with the name. What the app shows is read from
// captures of its window; what it wrote, from its home. The browser and the save dialog are left
// as screenshots/presets-browser.png and screenshots/presets-save-dialog.png, the save dialog's
// question before it replaces another preset as screenshots/presets-replace-question.png, and
// the browser's line about a file that cannot be loaded as screenshots/presets-load-failure.png.
#include "editor/BenchView.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/ModelBench.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

using testsupport::AppDriver;

namespace
{
/** Whether the window shows the colour at a design point, soon enough. */
::testing::AssertionResult shows (AppDriver& app, juce::Point<float> design, juce::Colour expected, const char* what)
{
    return app.shows (design, expected, what, "presets-failure");
}

/** How many pixels of a design area differ between two captures. */
int pixelsChanged (const juce::Image& before, const juce::Image& after, const testsupport::BenchPlacement& bench, juce::Rectangle<float> design)
{
    const auto topLeft = bench.toWindow (design.getTopLeft()), bottomRight = bench.toWindow (design.getBottomRight());
    int changed = 0;
    for (int y = topLeft.y; y < bottomRight.y; ++y)
        for (int x = topLeft.x; x < bottomRight.x; ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                ++changed;
    return changed;
}

/** Whether the window shows, in time, red text (the save dialog's question) on a line
    of the bench given in design units. On failure the window as it was is left in the
    screenshot folder. */
::testing::AssertionResult showsRedText (AppDriver& app, juce::Rectangle<float> design)
{
    const auto topLeft = app.bench().toWindow (design.getTopLeft()), bottomRight = app.bench().toWindow (design.getBottomRight());
    juce::Image image;
    int red = 0;
    if (app.waitUntil ([&]
                       {
                           image = app.capture();
                           red = 0;
                           for (int y = topLeft.y; y < bottomRight.y; ++y)
                               for (int x = topLeft.x; x < bottomRight.x; ++x)
                               {
                                   const auto p = image.getPixelAt (x, y);
                                   if (p.getRed() - p.getGreen() > 40 && p.getRed() - p.getBlue() > 40) // the signal red; inks are grey
                                       ++red;
                               }
                           return red > 20; }))
        return ::testing::AssertionSuccess();

    const auto file = testsupport::screenshotFolder().getNonexistentChildFile ("presets-failure", ".png");
    file.getParentDirectory().createDirectory();
    if (image.isValid())
        if (auto out = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *out);
    return ::testing::AssertionFailure() << "no red text on the line (" << red << " red pixels); the window as it was: " << file.getFullPathName();
}
} // namespace

TEST (PresetsApp, BrowseApplySaveStepAndDeleteWithARealMouseAndKeys)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    const auto& pal = ox::bench::palette();

    // A bench like the app's, for the places of its panels and rows in design units.
    testsupport::ModelBench model;
    auto& layout = model.bench;
    const auto& browser = layout.getBrowser();
    const auto& dialog = layout.getSaveDialog();
    const auto barOrigin = layout.getPresetBar().getPosition().toFloat();
    const auto inBar = [&] (juce::Point<float> p)
    { return barOrigin + p; };
    const auto centre = [] (juce::Rectangle<int> r)
    { return r.getCentre().toFloat(); };
    const auto nameWidth = (float) layout.getPresetBar().getNameWidth();
    const auto modifiedMark = inBar ({ nameWidth + 21.5f, 38.0f });
    const auto tabFill = [&] (int tab)
    { return browser.tabBounds (tab).getTopLeft().toFloat() + juce::Point<float> (4.0f, 4.0f); };
    const auto rowFill = [&] (int row)
    { return browser.rowBounds (row).getTopLeft().toFloat() + juce::Point<float> (4.0f, 4.0f); };
    auto& knob = layout.getPlate().getCell (0).getKnob();
    const auto knobCentre = layout.getLocalArea (&knob, knob.getLocalBounds()).getCentre().toFloat();

    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();
    const auto presetFolder = app.homeFolder().getChildFile ("Documents/Lum Lum Vuravazovi/Presets");

    // The name field opens the browser over the dimmed bench, on the User tab (no preset yet).
    const auto before = app.capture();
    ASSERT_TRUE (app.click (inBar ({ 200.0f, 38.0f })));
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface.overlaidWith (pal.well.withAlpha (0.8f)), "the scrim"));
    EXPECT_TRUE (shows (app, tabFill (12), pal.ink, "the User tab, selected"));

    // Kick, then its first preset: the row turns current and the knobs follow the preset.
    ASSERT_TRUE (app.click (centre (browser.tabBounds (0))));
    EXPECT_TRUE (shows (app, tabFill (0), pal.ink, "the Kick tab, selected"));
    ASSERT_TRUE (app.click (centre (browser.rowBounds (0))));
    EXPECT_TRUE (shows (app, rowFill (0), pal.ink, "Tight Punch, current"));
    ASSERT_TRUE (app.key ("Escape"));
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface, "the bench, the browser closed"));
    const auto applied = app.capture();
    const auto plate = layout.getPlate().getBounds().toFloat();
    EXPECT_GT (pixelsChanged (before, applied, app.bench(), plate), 200) << "the plate's knobs did not follow the preset";
    EXPECT_TRUE (shows (app, modifiedMark, pal.surfaceHigh, "no modified mark after applying"));

    // A knob turned: the bar marks the sound as modified.
    ASSERT_TRUE (app.drag (knobCentre, knobCentre - juce::Point<float> (0.0f, 60.0f)));
    EXPECT_TRUE (shows (app, modifiedMark, ox::bench::signalColour, "the modified mark"));

    // SAVE, a typed name with a click on the −14 design-peak cell in the middle of it, and
    // Return: the file is written under the whole name and the mark goes.
    ASSERT_TRUE (app.click (inBar ({ (float) nameWidth + 119.0f, 38.0f })));
    EXPECT_TRUE (shows (app, centre (dialog.buttonBounds (1)) + juce::Point<float> (-40.0f, 0.0f), ox::bench::signalColour, "the dialog's SAVE"));
    ASSERT_TRUE (app.type ("Kick"));
    auto& peaks = layout.getSaveDialog().getPeakStrip();
    ASSERT_TRUE (app.click (centre (peaks.cellBounds (6) + dialog.peakStripBounds().getPosition())));
    EXPECT_TRUE (shows (app, (peaks.cellBounds (6) + dialog.peakStripBounds().getPosition()).getTopLeft().toFloat() + juce::Point<float> (4.0f, 4.0f), pal.ink, "the −14 cell, selected"));
    ASSERT_TRUE (app.type (" Keeper"));
    AppDriver::pause (500);
    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("presets-save-dialog.png")));
    ASSERT_TRUE (app.key ("Return"));
    const auto saved = presetFolder.getChildFile ("Kick Keeper.oxpreset");
    EXPECT_TRUE (app.waitFor ([&]
                              { return saved.existsAsFile(); }))
        << app.log();
    EXPECT_TRUE (shows (app, modifiedMark, pal.surfaceHigh, "no modified mark after saving"));

    // The browser opens on User with the new preset current.
    ASSERT_TRUE (app.click (inBar ({ 200.0f, 38.0f })));
    EXPECT_TRUE (shows (app, tabFill (12), pal.ink, "the User tab"));
    EXPECT_TRUE (shows (app, rowFill (0), pal.ink, "Kick Keeper, current"));
    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("presets-browser.png")));

    // Down steps away (to the first factory preset), Up comes back.
    ASSERT_TRUE (app.key ("Down"));
    EXPECT_TRUE (shows (app, rowFill (0), pal.surface, "Kick Keeper, no longer current"));
    ASSERT_TRUE (app.key ("Up"));
    EXPECT_TRUE (shows (app, rowFill (0), pal.ink, "Kick Keeper, current again"));

    // DELETE moves it to the desktop's trash, with a record of where it came from.
    const auto deleteButton = browser.buttonBounds (1).getTopLeft().toFloat() + juce::Point<float> (4.0f, 4.0f);
    EXPECT_TRUE (shows (app, deleteButton, pal.surfaceHigh, "DELETE, enabled"));
    ASSERT_TRUE (app.click (centre (browser.buttonBounds (1))));
    if (! app.waitFor ([&]
                       { return ! saved.exists(); }))
    {
        const auto shot = testsupport::screenshotFolder().getNonexistentChildFile ("presets-failure", ".png");
        app.saveScreenshot (shot);
        ADD_FAILURE() << "DELETE left the file; the window as it was: " << shot.getFullPathName() << "\n"
                      << app.log();
    }
    const auto trash = app.homeFolder().getChildFile (".local/share/Trash");
    EXPECT_TRUE (trash.getChildFile ("files/Kick Keeper.oxpreset").existsAsFile());
    juce::StringArray info;
    info.addLines (trash.getChildFile ("info/Kick Keeper.oxpreset.trashinfo").loadFileAsString());
    info.removeEmptyStrings();
    ASSERT_EQ (info.size(), 3) << info.joinIntoString ("\n");
    EXPECT_EQ (info[0], "[Trash Info]");
    EXPECT_EQ (info[1], "Path=" + saved.getFullPathName().replace (" ", "%20"));
    const auto date = info[2].fromFirstOccurrenceOf ("DeletionDate=", false, false);
    EXPECT_TRUE (info[2].startsWith ("DeletionDate=") && date.length() == 19 && date[4] == '-' && date[7] == '-' && date[10] == 'T' && date[13] == ':' && date[16] == ':')
        << info[2];
    EXPECT_TRUE (shows (app, { 460.0f, (float) browser.rowBounds (0).getCentreY() }, pal.surface, "the emptied User list"));

    ASSERT_TRUE (app.key ("Escape"));
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface, "the bench, the browser closed"));
    app.closeAndExpectCleanExit();

    // The deleted preset stays the current one, with the turned knob.
    const testsupport::ReloadedState reloaded (app.savedState());
    ASSERT_TRUE (reloaded.saved);
    EXPECT_EQ (reloaded.processor.presetManager.getCurrentPresetName(), "Kick Keeper");
    EXPECT_EQ (reloaded.processor.presetManager.getCurrentCategory(), 12);
    EXPECT_EQ (reloaded.processor.presetManager.getDesignPeak(), -14.0f) << "the design peak picked in the dialog";
}

TEST (PresetsApp, ADoubleClickOnSaveOverAnExistingNameLeavesThatFileAsItWas)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    const auto& pal = ox::bench::palette();
    testsupport::ModelBench model;
    auto& layout = model.bench;
    const auto& bar = layout.getPresetBar();
    const auto& dialog = layout.getSaveDialog();
    const auto inBar = [&] (juce::Rectangle<int> zone)
    { return bar.getPosition().toFloat() + zone.getCentre().toFloat(); };
    const auto saveButton = dialog.buttonBounds (1).getCentre().toFloat();

    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();

    // The user's own "My Vox", saved some time before.
    const auto presetFolder = app.homeFolder().getChildFile ("Documents/Lum Lum Vuravazovi/Presets");
    ASSERT_TRUE (presetFolder.createDirectory().wasOk());
    const auto myVox = presetFolder.getChildFile ("My Vox.oxpreset");
    {
        juce::XmlElement root ("OXPRESET");
        root.setAttribute ("name", "My Vox");
        root.setAttribute ("category", "User");
        root.setAttribute ("designPeak", -12.0);
        root.setAttribute ("schemaVersion", 1);
        model.processor.apvts.getParameter ("slow_thresh")->setValueNotifyingHost (0.3f);
        root.addChildElement (model.processor.apvts.copyState().createXml().release());
        ASSERT_TRUE (root.writeTo (myVox));
    }
    juce::MemoryBlock before;
    ASSERT_TRUE (myVox.loadFileAsData (before));

    // "›" to "Tight Punch", SAVE, the name typed over the proposed one, and a double-click on
    // the dialog's SAVE: the first click asks, the second answers nothing.
    ASSERT_TRUE (app.click (inBar (bar.zoneBounds (2))));
    ASSERT_TRUE (app.click (inBar (bar.zoneBounds (3))));
    EXPECT_TRUE (shows (app, saveButton + juce::Point<float> (-40.0f, 0.0f), ox::bench::signalColour, "the dialog's SAVE"));
    ASSERT_TRUE (app.type ("My Vox"));
    ASSERT_TRUE (app.doubleClick (saveButton));
    EXPECT_TRUE (showsRedText (app, dialog.folderLineBounds().toFloat()));
    EXPECT_TRUE (shows (app, saveButton + juce::Point<float> (-40.0f, 0.0f), ox::bench::signalColour, "REPLACE, the dialog still open"));
    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("presets-replace-question.png")));

    // Escape says no; once the dialog has gone, both clicks have been taken.
    ASSERT_TRUE (app.key ("Escape"));
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface, "the bench, the dialog closed"));
    juce::MemoryBlock after;
    ASSERT_TRUE (myVox.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "\"My Vox\" was replaced";
    EXPECT_EQ (presetFolder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
    EXPECT_FALSE (app.homeFolder().getChildFile (".local/share/Trash/files/My Vox.oxpreset").exists());

    app.closeAndExpectCleanExit();
    const testsupport::ReloadedState reloaded (app.savedState());
    ASSERT_TRUE (reloaded.saved);
    EXPECT_EQ (reloaded.processor.presetManager.getCurrentPresetName(), "Tight Punch");
    EXPECT_EQ (reloaded.processor.presetManager.getCurrentCategory(), 0);
}

TEST (PresetsApp, ANameThatGivesTheCurrentPresetsFileNameAsksBeforeReplacingIt)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    const auto& pal = ox::bench::palette();
    testsupport::ModelBench model;
    auto& layout = model.bench;
    const auto& bar = layout.getPresetBar();
    const auto& dialog = layout.getSaveDialog();
    const auto saveInBar = bar.getPosition().toFloat() + bar.zoneBounds (3).getCentre().toFloat();
    const auto saveButton = dialog.buttonBounds (1).getCentre().toFloat();
    auto& knob = layout.getPlate().getCell (0).getKnob();
    const auto knobCentre = layout.getLocalArea (&knob, knob.getLocalBounds()).getCentre().toFloat();

    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();
    const auto presetFolder = app.homeFolder().getChildFile ("Documents/Lum Lum Vuravazovi/Presets");
    const auto file = presetFolder.getChildFile ("Vox Lead.oxpreset");

    // "Vox: Lead" saved: a file name holds no colon.
    ASSERT_TRUE (app.click (saveInBar));
    EXPECT_TRUE (shows (app, saveButton + juce::Point<float> (-40.0f, 0.0f), ox::bench::signalColour, "the dialog's SAVE"));
    ASSERT_TRUE (app.type ("Vox: Lead"));
    ASSERT_TRUE (app.key ("Return"));
    ASSERT_TRUE (app.waitFor ([&]
                              { return file.existsAsFile(); }))
        << app.log();
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface, "the bench, the dialog closed"));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // A knob turned, SAVE, "Vox Lead" typed over the proposed "Vox: Lead", and Return: the
    // dialog asks about "Vox: Lead" and the file stays as it was.
    ASSERT_TRUE (app.drag (knobCentre, knobCentre - juce::Point<float> (0.0f, 60.0f)));
    ASSERT_TRUE (app.click (saveInBar));
    EXPECT_TRUE (shows (app, saveButton + juce::Point<float> (-40.0f, 0.0f), ox::bench::signalColour, "the dialog's SAVE"));
    ASSERT_TRUE (app.type ("Vox Lead"));
    ASSERT_TRUE (app.key ("Return"));
    EXPECT_TRUE (showsRedText (app, dialog.folderLineBounds().toFloat()));
    AppDriver::pause (1500); // time enough for a save that should not be
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "\"Vox: Lead\" was replaced";
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Vox: Lead");
    EXPECT_EQ (presetFolder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);

    ASSERT_TRUE (app.key ("Escape"));
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface, "the bench, the dialog closed"));
    app.closeAndExpectCleanExit();
    const testsupport::ReloadedState reloaded (app.savedState());
    ASSERT_TRUE (reloaded.saved);
    EXPECT_EQ (reloaded.processor.presetManager.getCurrentPresetName(), "Vox: Lead");
}

TEST (PresetsApp, ADamagedFileUnderUserSaysInRedThatItCannotBeLoaded)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    const auto& pal = ox::bench::palette();
    testsupport::ModelBench model;
    auto& layout = model.bench;
    const auto& browser = layout.getBrowser();
    const auto nameField = layout.getPresetBar().getPosition().toFloat() + juce::Point<float> (200.0f, 38.0f);
    const auto centre = browser.getLocalBounds().getCentre();
    const juce::Rectangle<float> detailLine ((float) centre.x - 400.0f, (float) centre.y + 222.0f, 800.0f, 22.0f);
    const auto tabFill = [&] (int tab)
    { return browser.tabBounds (tab).getTopLeft().toFloat() + juce::Point<float> (4.0f, 4.0f); };

    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();

    // An empty file among the user's presets, as a crashed copy may leave one.
    const auto presetFolder = app.homeFolder().getChildFile ("Documents/Lum Lum Vuravazovi/Presets");
    ASSERT_TRUE (presetFolder.createDirectory().wasOk());
    ASSERT_TRUE (presetFolder.getChildFile ("Damaged.oxpreset").create().wasOk());

    // The browser opens on User (no preset yet); a click on the file's row says in red, on the
    // bottom line, that it cannot be loaded.
    ASSERT_TRUE (app.click (nameField));
    EXPECT_TRUE (shows (app, tabFill (12), pal.ink, "the User tab, selected"));
    ASSERT_TRUE (app.click (browser.rowBounds (0).getCentre().toFloat()));
    EXPECT_TRUE (showsRedText (app, detailLine));
    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("presets-load-failure.png")));

    // The next tab takes it away.
    ASSERT_TRUE (app.click (browser.tabBounds (0).getCentre().toFloat()));
    EXPECT_TRUE (shows (app, tabFill (0), pal.ink, "the Kick tab, selected"));
    const auto image = app.capture();
    const auto topLeft = app.bench().toWindow (detailLine.getTopLeft()), bottomRight = app.bench().toWindow (detailLine.getBottomRight());
    int red = 0;
    for (int y = topLeft.y; y < bottomRight.y; ++y)
        for (int x = topLeft.x; x < bottomRight.x; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            red += (p.getRed() - p.getGreen() > 40 && p.getRed() - p.getBlue() > 40) ? 1 : 0;
        }
    EXPECT_EQ (red, 0) << "the red line outlived the next tab";

    ASSERT_TRUE (app.key ("Escape"));
    EXPECT_TRUE (shows (app, { 12.0f, 300.0f }, pal.surface, "the bench, the browser closed"));
    app.closeAndExpectCleanExit();

    // Nothing was loaded.
    const testsupport::ReloadedState reloaded (app.savedState());
    ASSERT_TRUE (reloaded.saved);
    EXPECT_EQ (reloaded.processor.presetManager.getCurrentPresetName(), "");
}
