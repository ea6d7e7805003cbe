#include "editor/presets/SavePresetDialog.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "presets/UserPresetFiles.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/Environment.h"
#include "support/MouseDriver.h"
#include "support/OnScreen.h"
#include "support/RepaintCounter.h"
#include "support/ScopedHome.h"
#include "support/TextImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using namespace ox::bench;

namespace
{
juce::File presetFile (const juce::String& stem)
{
    return ox::PresetManager::getPresetFolder().getChildFile (stem + ".oxpreset");
}

/** Another preset's file, as if saved earlier or copied in. */
juce::File writeOtherFile (const juce::String& stem)
{
    ox::PresetManager::getPresetFolder().createDirectory();
    auto file = presetFile (stem);
    file.replaceWithText ("<OXPRESET name=\"" + stem + "\"><LumLum><PARAM id=\"fast_thresh\" value=\"-21\"/></LumLum></OXPRESET>");
    return file;
}

void saveCurrentAs (ox::PresetManager& manager, const juce::String& name)
{
    juce::String error;
    ASSERT_TRUE (manager.saveUserPreset (name, error)) << error;
}

/** The text field hands Return and Escape on through the message loop. */
void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

int userFileCount()
{
    return ox::PresetManager::getPresetFolder().getNumberOfChildFiles (juce::File::findFiles, "*.oxpreset");
}

struct SaveDialogFixture : ::testing::Test
{
    ox::test::ScopedHome home;
    LumLumAudioProcessor processor;
    ox::PresetManager& manager = processor.presetManager;
    SavePresetDialog dialog { processor };
    testsupport::MouseDriver mouse { dialog };
    int closedCalls = 0;

    SaveDialogFixture()
    {
        dialog.setBounds (0, 0, 1180, 1000); // centre (590, 500)
        dialog.onClosed = [this]
        { ++closedCalls; };
    }

    void clickSave() { mouse.down (dialog.buttonBounds (1).getCentre().toFloat()); }
    void clickCancel() { mouse.down (dialog.buttonBounds (0).getCentre().toFloat()); }
    void typeName (const juce::String& name) { dialog.getNameField().setText (name, true); }

    /** Opens the dialog, types a name and clicks SAVE, as a user saving under that name does. */
    void saveAsTyped (const juce::String& name)
    {
        dialog.open();
        typeName (name);
        deliverMessages();
        clickSave();
    }

    /** The state given back (by a host, a session) from a block that names `name` in full. */
    void restoreNaming (const juce::String& name)
    {
        processor.apvts.state.setProperty ("presetName", name, nullptr);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** SAVE in the open dialog closes it without a question and saves into `file`, the only
        user file. */
    void expectSaveGoesStraightInto (const juce::File& file)
    {
        closedCalls = 0;
        clickSave();
        EXPECT_FALSE (dialog.isAskingToReplace());
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (closedCalls, 1);
        EXPECT_EQ (userFileCount(), 1);
        EXPECT_EQ (manager.getCurrentPresetFile(), file);
    }
};
} // namespace

TEST_F (SaveDialogFixture, GeometryIsCentredOnTheBench)
{
    EXPECT_EQ (dialog.panelBounds(), juce::Rectangle<int> (310, 342, 560, 316));
    EXPECT_EQ (dialog.nameFieldBounds(), juce::Rectangle<int> (334, 414, 512, 38));
    EXPECT_EQ (dialog.peakStripBounds(), juce::Rectangle<int> (334, 486, 512, 28));
    EXPECT_EQ (dialog.folderLineBounds(), juce::Rectangle<int> (334, 526, 512, 16));
    EXPECT_EQ (dialog.buttonBounds (0), juce::Rectangle<int> (628, 606, 104, 30));
    EXPECT_EQ (dialog.buttonBounds (1), juce::Rectangle<int> (742, 606, 104, 30));

    dialog.open();
    EXPECT_EQ (dialog.getNameField().getBounds(), dialog.nameFieldBounds());
    EXPECT_EQ (dialog.getPeakStrip().getBounds(), dialog.peakStripBounds());
    EXPECT_EQ (dialog.getPeakStrip().getNumItems(), 8);
}

TEST_F (SaveDialogFixture, ProposesANameThatReplacesNoOtherPreset)
{
    const struct
    {
        std::function<void (ox::PresetManager&)> setUp;
        juce::String proposal;
    } cases[] = {
        { [] (auto&) {}, "My Rack" },
        { [] (auto& m)
          { m.applyFactoryPreset (0); },
          "Tight Punch Edit" },
        { [] (auto& m)
          { saveCurrentAs (m, "Lead"); },
          "Lead" }, // a user preset keeps its own name
        { [] (auto&)
          { writeOtherFile ("My Rack"); },
          "My Rack 2" },
        { [] (auto& m)
          { writeOtherFile ("Tight Punch Edit"); writeOtherFile ("Tight Punch Edit 2"); m.applyFactoryPreset (0); },
          "Tight Punch Edit 3" },
        // A copy of "Lead" is current: its name leads to the original's file, which it must not replace.
        { [] (auto& m)
          { writeOtherFile ("Lead"); const auto copy = presetFile ("Lead copy");
                         ASSERT_TRUE (presetFile ("Lead").copyFileTo (copy)); m.loadUserPresetFile (copy); },
          "Lead 2" },
    };

    for (const auto& c : cases)
    {
        // Each case on a home and processor of its own.
        ox::test::ScopedHome caseHome;
        LumLumAudioProcessor caseProcessor;
        SavePresetDialog caseDialog (caseProcessor);
        caseDialog.setBounds (0, 0, 1180, 1000);
        c.setUp (caseProcessor.presetManager);

        caseDialog.open();
        EXPECT_EQ (caseDialog.getNameField().getText(), c.proposal);
        EXPECT_TRUE (caseDialog.isVisible());
        EXPECT_FALSE (caseDialog.isAskingToReplace());
    }
}

TEST_F (SaveDialogFixture, DesignPeakCellFollowsTheStoredPeakAndAClickStoresItAtOnce)
{
    const struct
    {
        float stored;
        int cell;
    } cases[] = { { -3.0f, 0 }, { -14.0f, 6 }, { -18.0f, 7 }, { -9.0f, 4 }, { -40.0f, 4 } };
    for (const auto& c : cases)
    {
        manager.setDesignPeak (c.stored);
        dialog.open();
        EXPECT_EQ (dialog.getPeakStrip().getSelected(), c.cell) << c.stored;
        EXPECT_FLOAT_EQ (manager.getDesignPeak(), c.stored); // opening stores nothing
    }

    testsupport::MouseDriver strip (dialog.getPeakStrip());
    strip.down (dialog.getPeakStrip().cellBounds (0).getCentre().toFloat());
    EXPECT_FLOAT_EQ (manager.getDesignPeak(), -3.0f);
    EXPECT_EQ (dialog.getPeakStrip().getSelected(), 0);
    strip.down (dialog.getPeakStrip().cellBounds (5).getCentre().toFloat());
    EXPECT_FLOAT_EQ (manager.getDesignPeak(), -12.0f);

    clickCancel();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (closedCalls, 1);
    EXPECT_FLOAT_EQ (manager.getDesignPeak(), -12.0f);
    EXPECT_EQ (userFileCount(), 0);
}

TEST_F (SaveDialogFixture, ClicksInThePanelLeaveTheKeysWithTheNameField)
{
    testsupport::OnScreen screen (dialog);
    SKIP_IF_MISSING (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! screen.shown(), "needs a screen");

    // Keys as the window's peer delivers them, each with its character.
    const auto type = [&screen] (const juce::String& text)
    {
        for (const auto c : text)
            screen.key (juce::KeyPress ((int) juce::CharacterFunctions::toUpperCase (c), {}, c));
    };

    dialog.open();
    auto& field = dialog.getNameField();
    ASSERT_EQ (testsupport::OnScreen::focused(), &field);
    type ("Kick");
    ASSERT_EQ (field.getText(), "Kick");

    // Every design-peak cell, and the panel's captions, folder line and empty space: each is
    // clicked, and the caret stays in the name.
    auto& peaks = dialog.getPeakStrip();
    std::vector<std::pair<juce::String, juce::Point<float>>> places;
    for (int cell = 0; cell < peaks.getNumItems(); ++cell)
        places.push_back ({ "cell " + juce::String (cell), dialog.getLocalArea (&peaks, peaks.cellBounds (cell)).toFloat().getCentre() });
    places.push_back ({ "NAME", dialog.nameLabelBounds().toFloat().getCentre() });
    places.push_back ({ "the design-peak caption", dialog.peakCaptionBounds().toFloat().getCentre() });
    places.push_back ({ "the folder line", dialog.folderLineBounds().toFloat().getCentre() });
    places.push_back ({ "the panel beside the buttons", { 334.0f, 620.0f } });
    places.push_back ({ "cell 2", dialog.getLocalArea (&peaks, peaks.cellBounds (2)).toFloat().getCentre() });
    for (const auto& [where, p] : places)
    {
        screen.click (p);
        auto* focused = testsupport::OnScreen::focused();
        EXPECT_EQ (focused, &field) << where << ": the keys went to " << (focused == &dialog ? "the dialog" : (focused == nullptr ? "nothing" : "another component"));
    }
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_FLOAT_EQ (manager.getDesignPeak(), -7.0f) << "the last cell clicked";

    type (" Keeper");
    EXPECT_EQ (field.getText(), "Kick Keeper");

    // Keys held outside the dialog (by its window here) come back to the name with a click on
    // a cell or on the panel.
    for (const auto& [where, p] : { places[3], places.back(), places[places.size() - 2] })
    {
        screen.getWindow().grabKeyboardFocus();
        ASSERT_EQ (testsupport::OnScreen::focused(), &screen.getWindow());
        screen.click (p);
        EXPECT_EQ (testsupport::OnScreen::focused(), &field) << where;
    }

    // Return in the field saves under the whole name, at the design peak picked.
    screen.key (juce::KeyPress (juce::KeyPress::returnKey));
    deliverMessages();
    EXPECT_FALSE (dialog.isVisible());
    ASSERT_TRUE (presetFile ("Kick Keeper").existsAsFile());
    LumLumAudioProcessor inFile;
    inFile.presetManager.loadUserPresetFile (presetFile ("Kick Keeper"));
    EXPECT_EQ (inFile.presetManager.getCurrentPresetName(), "Kick Keeper");
    EXPECT_FLOAT_EQ (inFile.presetManager.getDesignPeak(), -7.0f);
}

TEST_F (SaveDialogFixture, ABlankOrUnusableNameShowsTheErrorAndStaysOpen)
{
    const juce::String noName = "The preset needs a name.";
    const juce::String noFileName = "A file name keeps no character of that name: add a letter or a digit.";
    for (const auto& [name, message] : { std::pair { juce::String(), noName }, { "   ", noName }, { "???", noFileName }, { "...", noFileName } })
    {
        dialog.open();
        typeName (name);
        clickSave();
        EXPECT_EQ (dialog.getErrorText(), message) << "'" << name << "'";
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.getNameField().getText(), name);
        EXPECT_EQ (userFileCount(), 0);
    }
    EXPECT_EQ (closedCalls, 0);

    // Opening again forgets the error and proposes afresh.
    dialog.open();
    EXPECT_EQ (dialog.getErrorText(), "");
    EXPECT_EQ (dialog.getNameField().getText(), "My Rack");
}

TEST_F (SaveDialogFixture, ReturnSavesIntoThePresetFolderAndClosesOnce)
{
    manager.applyFactoryPreset (0);
    manager.setDesignPeak (-7.0f);
    dialog.open();
    auto& field = dialog.getNameField();
    EXPECT_TRUE (field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    deliverMessages();

    const auto file = presetFile ("Tight Punch Edit");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (closedCalls, 1);
    EXPECT_EQ (manager.getCurrentPresetName(), "Tight Punch Edit");
    EXPECT_EQ (manager.getCurrentCategory(), 12);
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("designPeak"), -7.0);

    // A second Return that reaches the field after the dialog has closed saves nothing more.
    ASSERT_TRUE (file.deleteFile());
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    deliverMessages();
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (closedCalls, 1);

    // Nor does a double Return, whose second press is queued before the first one is handled.
    dialog.open();
    typeName ("Twice");
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    deliverMessages();
    EXPECT_TRUE (presetFile ("Twice").existsAsFile());
    EXPECT_EQ (closedCalls, 2);
}

TEST_F (SaveDialogFixture, AnotherPresetsFileIsReplacedOnlyAfterTheUserSaysSo)
{
    const auto other = writeOtherFile ("Lead");
    const auto before = other.loadFileAsString();
    manager.applyFactoryPreset (0);

    for (const juce::String name : { "Lead", " .Lead " }) // the same file
    {
        dialog.open();
        typeName (name);
        clickSave();
        EXPECT_TRUE (dialog.isVisible()) << name;
        EXPECT_TRUE (dialog.isAskingToReplace()) << name;
        EXPECT_TRUE (dialog.getErrorText().contains ("Lead")) << dialog.getErrorText();
        EXPECT_EQ (other.loadFileAsString(), before);
        EXPECT_EQ (closedCalls, 0);
    }

    // Escape is a no.
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (other.loadFileAsString(), before);
    EXPECT_EQ (closedCalls, 1);

    // A free name saves at once; a second SAVE on the asked-about name replaces it.
    dialog.open();
    typeName ("Lead");
    clickSave();
    typeName ("Lead Two");
    clickSave();
    EXPECT_TRUE (presetFile ("Lead Two").existsAsFile());
    EXPECT_EQ (other.loadFileAsString(), before);
    EXPECT_EQ (closedCalls, 2);

    manager.applyFactoryPreset (1);
    dialog.open();
    typeName ("Lead");
    clickSave();
    ASSERT_TRUE (dialog.isAskingToReplace());
    dialog.timerCallback(); // the question has stood long enough
    mouse.advanceClock (juce::RelativeTime::milliseconds (SavePresetDialog::replaceDelayMs() + 100));
    clickSave();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (closedCalls, 3);
    EXPECT_NE (other.loadFileAsString(), before);
    EXPECT_EQ (manager.getCurrentPresetFile(), other);

    // Its own file is replaced without a question.
    dialog.open();
    EXPECT_EQ (dialog.getNameField().getText(), "Lead");
    clickSave();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (closedCalls, 4);
}

TEST_F (SaveDialogFixture, AnErrorTakesTheFolderPathsPlace)
{
    const auto& pal = palette();
    const auto line = dialog.folderLineBounds();

    // Text pixels of the line, told apart by hue: the path is grey ink, the error red.
    struct Counts
    {
        int grey = 0, red = 0;
    };
    const auto countText = [&] (const juce::Image& image)
    {
        Counts counts;
        for (int y = line.getY(); y < line.getBottom(); ++y)
            for (int x = line.getX(); x < line.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const auto distance = std::abs (p.getRed() - pal.surface.getRed()) + std::abs (p.getGreen() - pal.surface.getGreen())
                                      + std::abs (p.getBlue() - pal.surface.getBlue());
                if (distance < 60)
                    continue;
                if (p.getRed() - p.getGreen() > 20) // grey ink stays under 9, red at this distance is over 29
                    ++counts.red;
                else
                    ++counts.grey;
            }
        return counts;
    };

    dialog.open();
    auto counts = countText (testsupport::renderComponent (dialog, pal.surface));
    EXPECT_GT (counts.grey, 20); // the folder path
    EXPECT_EQ (counts.red, 0);

    typeName ("   ");
    clickSave();
    counts = countText (testsupport::renderComponent (dialog, pal.surface));
    EXPECT_EQ (counts.grey, 0);
    EXPECT_GT (counts.red, 20);
}

// A state saved as "Documents" where the documents folder was: no preset can be saved until it
// is moved, and the error line says which file is in the way and why, in full; the file, and
// the typed name, stay as they were.
TEST_F (SaveDialogFixture, AFileInTheWayOfThePresetFolderIsNamedAndLeftAlone)
{
    const auto blocker = home.folder().getChildFile ("Documents");
    ASSERT_TRUE (blocker.replaceWithText ("a saved state"));

    saveAsTyped ("Vocal Bus");
    const auto expected = "Preset folder blocked: " + blocker.getFullPathName() + " is a file, not a folder.";
    EXPECT_EQ (dialog.getErrorText(), expected);
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (closedCalls, 0);
    EXPECT_EQ (dialog.getNameField().getText(), "Vocal Bus");
    EXPECT_EQ (blocker.loadFileAsString(), "a saved state");
    EXPECT_EQ (home.visibleFiles(), juce::Array<juce::File> { blocker });
    EXPECT_EQ (manager.getCurrentPresetFile(), juce::File());

    const auto image = testsupport::renderComponent (dialog, palette().surface);
    EXPECT_TRUE (testsupport::textIs (image, expected, dialog.folderLineBounds(), signalColour, monoFont (8.5f, 0.04f, false), juce::Justification::centredLeft, palette().surface));
}

TEST_F (SaveDialogFixture, EscapeClosesAndReturnSavesFromTheFieldOrTheDialog)
{
    const struct
    {
        bool inField;
        int key;
        bool saves;
    } cases[] = {
        { true, juce::KeyPress::escapeKey, false },
        { false, juce::KeyPress::escapeKey, false },
        { true, juce::KeyPress::returnKey, true },
        { false, juce::KeyPress::returnKey, true },
    };

    int closes = 0, saves = 0;
    for (const auto& c : cases)
    {
        dialog.open();
        typeName ("Take " + juce::String (saves + 1));
        juce::Component& target = c.inField ? static_cast<juce::Component&> (dialog.getNameField()) : dialog;
        EXPECT_TRUE (target.keyPressed (juce::KeyPress (c.key)));
        deliverMessages();
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (closedCalls, ++closes);
        if (c.saves)
            ++saves;
        EXPECT_EQ (userFileCount(), saves);
    }

    dialog.open();
    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress ('x')));
    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (dialog.isVisible());
}

TEST_F (SaveDialogFixture, ClicksOutsideThePanelCloseAndInsideDoNothing)
{
    dialog.open();
    mouse.down ({ 334, 600 }); // in the panel, on nothing
    mouse.down ({ 869, 657 }); // its last unit
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (closedCalls, 0);

    mouse.down ({ 870, 500 }); // one unit right of it
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (closedCalls, 1);
    EXPECT_EQ (userFileCount(), 0);
}

TEST_F (SaveDialogFixture, OnlyCancelShowsAHoveredFill)
{
    const auto& pal = palette();
    dialog.open();
    const auto cancel = dialog.buttonBounds (0).getTopLeft() + juce::Point<int> (3, 3);
    const auto save = dialog.buttonBounds (1).getTopLeft() + juce::Point<int> (3, 3);

    auto image = testsupport::renderComponent (dialog, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, cancel.x, cancel.y, pal.surfaceHigh));
    EXPECT_TRUE (testsupport::pixelIs (image, save.x, save.y, signalColour));

    {
        testsupport::RepaintCounter repaints (dialog);
        mouse.move (dialog.buttonBounds (1).getCentre().toFloat());
        EXPECT_EQ (repaints.count(), 1);
        mouse.move (dialog.buttonBounds (1).getCentre().toFloat() + juce::Point<float> (4, 0));
        EXPECT_EQ (repaints.count(), 1);
    }
    image = testsupport::renderComponent (dialog, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, save.x, save.y, signalColour));

    mouse.move (dialog.buttonBounds (0).getCentre().toFloat());
    image = testsupport::renderComponent (dialog, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, cancel.x, cancel.y, pal.surfaceLow));
}

TEST_F (SaveDialogFixture, TheProposedNameIsSetInTheFieldsFont)
{
    manager.applyFactoryPreset (0);
    dialog.open();
    auto& field = dialog.getNameField();
    const auto text = field.getText();
    ASSERT_EQ (text, "Tight Punch Edit");

    // The proposed text is as wide as it is in the 14-unit bold sans, not in the field's
    // default font.
    const auto bounds = field.getTextBounds ({ 0, text.length() }).getBounds();
    EXPECT_NEAR (bounds.getWidth(), textWidth (text, sansFont (14.0f, true)), 3.0f);
}

TEST_F (SaveDialogFixture, AHugeNameFromAStateBlockIsProposedBounded)
{
    const auto huge = juce::String::repeatedString ("Vox", 100000);
    processor.apvts.state.setProperty ("presetName", huge, nullptr);

    const struct
    {
        const char* category;
        juce::String proposal;
    } cases[] = {
        { "User", huge.substring (0, 128) },
        { "Vocal", huge.substring (0, 128) + " Edit" },
    };
    for (const auto& c : cases)
    {
        processor.apvts.state.setProperty ("presetCategory", c.category, nullptr);
        dialog.open();
        EXPECT_EQ (dialog.getNameField().getText(), c.proposal) << c.category;
    }
}

TEST_F (SaveDialogFixture, ADoubleClickOrADoubleReturnNeverAnswersTheQuestionItRaised)
{
    const auto other = writeOtherFile ("My Vox");
    juce::MemoryBlock before;
    ASSERT_TRUE (other.loadFileAsData (before));
    manager.applyFactoryPreset (0); // "Tight Punch", to be saved as "My Vox"

    const auto expectUntouchedAndAsking = [&] (const char* how)
    {
        juce::MemoryBlock now;
        ASSERT_TRUE (other.loadFileAsData (now)) << how;
        EXPECT_TRUE (now == before) << how;
        EXPECT_TRUE (dialog.isVisible()) << how;
        EXPECT_TRUE (dialog.isAskingToReplace()) << how;
        EXPECT_EQ (closedCalls, 0) << how;
        EXPECT_EQ (manager.getCurrentPresetName(), "Tight Punch") << how;
    };

    dialog.open();
    typeName ("My Vox");
    deliverMessages();
    mouse.doubleClick (dialog.buttonBounds (1).getCentre().toFloat());
    expectUntouchedAndAsking ("a double-click on SAVE");

    dialog.open();
    typeName ("My Vox");
    deliverMessages();
    auto& field = dialog.getNameField();
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    deliverMessages();
    expectUntouchedAndAsking ("Return twice in the field");

    dialog.open();
    typeName ("My Vox");
    deliverMessages();
    dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    expectUntouchedAndAsking ("Return twice on the dialog");

    // The question names the answer that the button gives.
    EXPECT_TRUE (dialog.getErrorText().contains ("\"My Vox\"")) << dialog.getErrorText();
    EXPECT_TRUE (dialog.getErrorText().contains ("REPLACE")) << dialog.getErrorText();
    EXPECT_FALSE (dialog.getErrorText().contains ("SAVE")) << dialog.getErrorText();
}

TEST_F (SaveDialogFixture, APressAfterTheQuestionHasStoodReplacesWhateverItsClickCount)
{
    const auto other = writeOtherFile ("My Vox");
    const auto before = other.loadFileAsString();
    const auto replaceButton = dialog.buttonBounds (1).getCentre().toFloat();

    // With the mouse: a click too early, and the second half of a double-click.
    manager.applyFactoryPreset (0);
    saveAsTyped ("My Vox");
    ASSERT_TRUE (dialog.isAskingToReplace());
    EXPECT_FALSE (dialog.canReplace());
    clickSave();
    mouse.down (replaceButton, juce::ModifierKeys::leftButtonModifier, 2);
    EXPECT_EQ (other.loadFileAsString(), before);
    EXPECT_TRUE (dialog.isVisible());

    // Once it has stood, the third of a row of steady clicks, which JUCE counts as part of one
    // multi-click, replaces.
    dialog.timerCallback(); // the question has stood long enough
    mouse.advanceClock (juce::RelativeTime::milliseconds (SavePresetDialog::replaceDelayMs() + 100));
    EXPECT_TRUE (dialog.canReplace());
    mouse.down (replaceButton, juce::ModifierKeys::leftButtonModifier, 3);
    EXPECT_NE (other.loadFileAsString(), before);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (closedCalls, 1);
    EXPECT_EQ (manager.getCurrentPresetName(), "My Vox");
    EXPECT_EQ (manager.getCurrentPresetFile(), other);

    // With Return, from the field.
    const auto replaced = other.loadFileAsString();
    manager.applyFactoryPreset (1);
    dialog.open();
    typeName ("My Vox");
    deliverMessages();
    auto& field = dialog.getNameField();
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    deliverMessages();
    ASSERT_TRUE (dialog.isAskingToReplace());
    dialog.timerCallback();
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    deliverMessages();
    EXPECT_NE (other.loadFileAsString(), replaced);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (closedCalls, 2);
}

TEST_F (SaveDialogFixture, TheSecondClickOfADoubleClickThatWaitedForItsTurnAnswersNothing)
{
    // An app held up for longer than the question's delay (a busy machine) takes the second
    // click of the double-click that raised the question only once the question has stood: the
    // click happened 150 ms after the first all the same, and answers nothing. A click that
    // happened once the question had stood replaces.
    const auto other = writeOtherFile ("My Vox");
    const auto before = other.loadFileAsString();
    manager.applyFactoryPreset (0);
    saveAsTyped ("My Vox");
    ASSERT_TRUE (dialog.isAskingToReplace());

    dialog.timerCallback(); // the question stood while the second click waited
    ASSERT_TRUE (dialog.canReplace());
    mouse.advanceClock (juce::RelativeTime::milliseconds (150));
    mouse.down (dialog.buttonBounds (1).getCentre().toFloat(), juce::ModifierKeys::leftButtonModifier, 2);
    EXPECT_EQ (other.loadFileAsString(), before) << "the second click of the double-click replaced the file";
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (manager.getCurrentPresetName(), "Tight Punch");

    mouse.advanceClock (juce::RelativeTime::milliseconds (SavePresetDialog::replaceDelayMs()));
    clickSave();
    EXPECT_NE (other.loadFileAsString(), before);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (manager.getCurrentPresetName(), "My Vox");
}

// The times a window system stamps on its events need not run with the app's own clock: JUCE
// sets the X server's clock against its own at the first event it takes, so an app that was
// busy then stamps every later event ahead by that wait. The question is timed by the click
// that raised it, in the events' own clock, never by when the app came to it.
struct EventClockFixture : ::testing::WithParamInterface<int>, SaveDialogFixture
{
};

TEST_P (EventClockFixture, OnlyAClickThatCameTheDelayAfterTheOneThatRaisedTheQuestionAnswersIt)
{
    const auto other = writeOtherFile ("My Vox");
    const auto before = other.loadFileAsString();
    const auto replaceButton = dialog.buttonBounds (1).getCentre().toFloat();
    mouse.advanceClock (juce::RelativeTime::milliseconds (GetParam()));

    manager.applyFactoryPreset (0);
    saveAsTyped ("My Vox");
    ASSERT_TRUE (dialog.isAskingToReplace());
    dialog.timerCallback(); // the app came to the rest only once the question had stood

    // The second click of the double-click that raised it.
    mouse.advanceClock (juce::RelativeTime::milliseconds (150));
    mouse.down (replaceButton, juce::ModifierKeys::leftButtonModifier, 2);
    EXPECT_EQ (other.loadFileAsString(), before) << "the second click of the double-click replaced the file";
    EXPECT_TRUE (dialog.isVisible());

    // A click 0.7 s after the one that raised it.
    mouse.advanceClock (juce::RelativeTime::milliseconds (550));
    mouse.down (replaceButton);
    EXPECT_NE (other.loadFileAsString(), before) << "a click 0.7 s after the question was raised answered nothing";
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (manager.getCurrentPresetName(), "My Vox");
}

// Event clock ahead of, with, and behind the app's own, in ms.
INSTANTIATE_TEST_SUITE_P (SaveDialog, EventClockFixture, ::testing::Values (3000, 0, -3000));

TEST_F (SaveDialogFixture, EditingTheNameTakesTheQuestionBack)
{
    const auto other = writeOtherFile ("My Vox");
    const auto before = other.loadFileAsString();
    manager.applyFactoryPreset (0);
    saveAsTyped ("My Vox");
    dialog.timerCallback();
    ASSERT_TRUE (dialog.canReplace());

    // An edit, even one undone at once, makes it a new name to ask about.
    typeName ("My Vox 2");
    deliverMessages();
    EXPECT_FALSE (dialog.isAskingToReplace());
    EXPECT_EQ (dialog.getErrorText(), "");

    typeName ("My Vox");
    deliverMessages();
    clickSave();
    EXPECT_EQ (other.loadFileAsString(), before);
    EXPECT_TRUE (dialog.isAskingToReplace());
    EXPECT_FALSE (dialog.canReplace());
    EXPECT_TRUE (dialog.isVisible());
}

TEST_F (SaveDialogFixture, TheQuestionAboutALongNameKeepsItsAnswerOnTheLine)
{
    const auto stem = juce::String::repeatedString ("Long Vocal Chain ", 6).trim();
    writeOtherFile (stem);
    saveAsTyped (stem);
    ASSERT_TRUE (dialog.isAskingToReplace());

    const auto question = dialog.getErrorText();
    EXPECT_TRUE (question.startsWith ("\"Long Vocal Chain")) << question;
    EXPECT_TRUE (question.endsWith (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")) + "\" is saved already: REPLACE to overwrite it.")) << question;
    EXPECT_LE (textWidth (question, monoFont (8.5f, 0.04f, false)), (float) dialog.folderLineBounds().getWidth());

    // A short name is shown whole.
    writeOtherFile ("Vox");
    typeName ("Vox");
    deliverMessages();
    clickSave();
    EXPECT_EQ (dialog.getErrorText(), "\"Vox\" is saved already: REPLACE to overwrite it.");
}

TEST_F (SaveDialogFixture, ReplaceIsDimmedUntilTheQuestionHasStood)
{
    const auto& pal = palette();
    const auto fill = dialog.buttonBounds (1).getTopLeft() + juce::Point<int> (3, 3);
    writeOtherFile ("My Vox");
    dialog.open();
    typeName ("My Vox");
    deliverMessages();

    auto image = testsupport::renderComponent (dialog, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, fill.x, fill.y, signalColour)) << "SAVE";

    clickSave();
    ASSERT_TRUE (dialog.isAskingToReplace());
    image = testsupport::renderComponent (dialog, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, fill.x, fill.y, testsupport::over (pal.surface, pal.ruleFaint))) << "REPLACE, not yet taken";

    {
        // The button shows the change at once, not at the dialog's next repaint.
        testsupport::RepaintCounter repaints (dialog);
        dialog.timerCallback();
        EXPECT_GE (repaints.count(), 1);
    }
    image = testsupport::renderComponent (dialog, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, fill.x, fill.y, signalColour)) << "REPLACE, taken";
}

TEST_F (SaveDialogFixture, TheQuestionOutlastsADoubleClickAndNoMore)
{
    // Only the dialog's own timer runs here: the processor's would hold up the message loop on
    // a busy machine.
    processor.stopTimer();
    const auto other = writeOtherFile ("My Vox");
    const auto before = other.loadFileAsString();
    manager.applyFactoryPreset (0);
    saveAsTyped ("My Vox");
    ASSERT_TRUE (dialog.isAskingToReplace());

    const auto asked = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [&]
    { return juce::Time::getMillisecondCounterHiRes() - asked; };
    const auto runFor = [&] (double untilMs)
    {
        while (elapsed() < untilMs)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, (int) (untilMs - elapsed())));
    };

    // Within a double-click of the question, with the message loop running in between, no
    // click and no Return answers it.
    const auto doubleClickMs = juce::MouseEvent::getDoubleClickTimeout();
    int pressesInTime = 0;
    for (;;)
    {
        runFor (elapsed() + 20.0);
        if (elapsed() >= doubleClickMs)
            break;
        EXPECT_FALSE (dialog.canReplace()) << elapsed() << " ms after the question";
        clickSave();
        dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ++pressesInTime;
        ASSERT_EQ (other.loadFileAsString(), before) << "replaced " << elapsed() << " ms after the question";
        ASSERT_TRUE (dialog.isVisible());
    }
    EXPECT_GT (pressesInTime, 0) << "the machine was too slow to tell";

    // A second after it, a click does.
    runFor (1000.0);
    EXPECT_TRUE (dialog.canReplace());
    clickSave();
    EXPECT_NE (other.loadFileAsString(), before);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (closedCalls, 1);
}

TEST_F (SaveDialogFixture, ANameThatLeadsToAPresetsFileAsksAboutThePresetItHolds)
{
    // The current preset's own file, under another name that gives the same file name.
    manager.setParameterValue ("fast_thresh", -30.0f);
    saveCurrentAs (manager, "Vox: Lead");
    const auto file = presetFile ("Vox Lead");
    ASSERT_EQ (manager.getCurrentPresetFile(), file);
    const auto before = file.loadFileAsString();
    manager.setParameterValue ("fast_thresh", -12.0f);

    dialog.open();
    typeName ("Vox Lead");
    clickSave();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_TRUE (dialog.isAskingToReplace());
    EXPECT_EQ (dialog.getErrorText(), "\"Vox: Lead\" is saved already: REPLACE to overwrite it.");
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (juce::parseXML (file)->getStringAttribute ("name"), "Vox: Lead");

    // Escape, and the proposed name, its own, saves straight into it.
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    dialog.open();
    EXPECT_EQ (dialog.getNameField().getText(), "Vox: Lead");
    clickSave();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_NE (file.loadFileAsString(), before);
    EXPECT_EQ (juce::parseXML (file)->getStringAttribute ("name"), "Vox: Lead");

    // Another preset's file is asked about under the name it holds, not its file's name.
    ox::PresetManager::getPresetFolder().createDirectory();
    const auto other = presetFile ("Bass");
    ASSERT_TRUE (other.replaceWithText ("<OXPRESET name=\"Bass: Sub\"><LumLum><PARAM id=\"fast_thresh\" value=\"-21\"/></LumLum></OXPRESET>"));
    dialog.open();
    typeName ("Bass");
    clickSave();
    EXPECT_EQ (dialog.getErrorText(), "\"Bass: Sub\" is saved already: REPLACE to overwrite it.");
}

TEST_F (SaveDialogFixture, ARestoredNameLongerThanItsFileHoldsIsSavedStraightIntoItsFile)
{
    // The file holds the first 128 characters of the name; the state, from elsewhere, all of it.
    const auto full = juce::String::repeatedString ("Wide Bus Chain ", 14).trim();
    const auto first128 = full.substring (0, 128);
    saveCurrentAs (manager, full);
    const auto file = manager.getCurrentPresetFile();
    restoreNaming (full);
    ASSERT_EQ (manager.getCurrentPresetName(), full);
    processor.apvts.getParameter ("fast_thresh")->setValueNotifyingHost (0.25f);

    dialog.open();
    EXPECT_EQ (dialog.getNameField().getText(), first128);
    expectSaveGoesStraightInto (file);
    const auto saved = ox::UserPresetFiles::read (file);
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->name, first128);
    const auto& thresh = *processor.apvts.getParameter ("fast_thresh");
    const auto turned = thresh.convertFrom0to1 (thresh.getValue());
    int held = 0;
    for (const auto& [id, value] : saved->values)
        if (id == "fast_thresh" && std::abs (value - turned) < 0.01f)
            ++held;
    EXPECT_EQ (held, 1) << "the file does not hold the turned threshold";
}

TEST_F (SaveDialogFixture, ANameCutAtABlankIsProposedWithoutItAndSavedStraightIntoItsFile)
{
    // 127 letters, a blank as the 128th character, then more: the file is named after the 127
    // letters, and the proposal is the same name, which saves into that file without a question.
    const auto stem = juce::String::repeatedString ("Warm", 32).substring (0, 127);
    const auto typed = stem + " Glue Bus";
    const auto file = presetFile (stem);

    const struct
    {
        const char* path;
        std::function<void()> enter;
    } rows[] = {
        { "saved in the dialog", [&]
          {
              saveAsTyped (typed);
              ASSERT_FALSE (dialog.isVisible()); } },
        { "loaded from a file naming it in full", [&]
          {
              ASSERT_TRUE (ox::PresetManager::getPresetFolder().createDirectory().wasOk());
              ASSERT_TRUE (file.replaceWithText ("<OXPRESET name=\"" + typed + "\"><LumLum><PARAM id=\"fast_thresh\" value=\"-21\"/></LumLum></OXPRESET>"));
              manager.loadUserPresetFile (file); } },
        { "restored from a state naming it in full", [&]
          {
              saveCurrentAs (manager, typed);
              restoreNaming (typed); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path);
        ASSERT_TRUE (ox::PresetManager::getPresetFolder().deleteRecursively());
        manager.applyFactoryPreset (0);
        row.enter();
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_EQ (manager.getCurrentPresetFile(), file);
        processor.apvts.getParameter ("fast_thresh")->setValueNotifyingHost (0.25f);

        dialog.open();
        EXPECT_EQ (dialog.getNameField().getText(), stem);
        expectSaveGoesStraightInto (file);
        EXPECT_FALSE (manager.isModified());
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("name"), stem);
    }
}

TEST_F (SaveDialogFixture, AnErrorNamingALongPresetEndsInAnEllipsis)
{
    // A folder in the place of the file: the save fails and names the file it could not write.
    const auto longName = juce::String::repeatedString ("Wide Bus Chain ", 10).substring (0, 128);
    ASSERT_TRUE (presetFile (longName).createDirectory().wasOk());
    saveAsTyped (longName);
    const auto error = dialog.getErrorText();
    ASSERT_EQ (error, "Could not write " + presetFile (longName).getFullPathName());

    const auto font = monoFont (8.5f, 0.04f, false);
    ASSERT_GT (textWidth (error, font), (float) dialog.folderLineBounds().getWidth());
    const auto image = testsupport::renderComponent (dialog, palette().surface);
    EXPECT_TRUE (testsupport::shownCutWithEllipsis (image, error, dialog.folderLineBounds(), signalColour, font, palette().surface).isNotEmpty())
        << "the error line shows no start of the error followed by an ellipsis";
}
