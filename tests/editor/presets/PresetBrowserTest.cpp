#include "editor/presets/PresetBrowser.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "presets/Trash.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/MouseDriver.h"
#include "support/RepaintCounter.h"
#include "support/ScopedHome.h"
#include "support/TextImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace ox::bench;

namespace
{
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

// The browser's detail line, in a browser of 1180 x 1000.
const juce::Rectangle<int> detailLine (190, 722, 800, 22);

// The red pixels of the detail line: red text there says something went wrong.
int redPixelsOnTheDetailLine (const juce::Image& image)
{
    int red = 0;
    for (int y = detailLine.getY(); y < detailLine.getBottom(); ++y)
        for (int x = detailLine.getX(); x < detailLine.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            red += (p.getRed() - p.getGreen() > 40 && p.getRed() - p.getBlue() > 40) ? 1 : 0;
        }
    return red;
}

// Where a row's level stands: from the end of the name's area to the row's right edge.
juce::Rectangle<int> levelArea (juce::Rectangle<int> row)
{
    return { row.getX() + 12 + 496, row.getY(), row.getWidth() - 12 - 496, row.getHeight() };
}

// The pixels of the area that differ from the background: none where nothing is drawn.
int inkedPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int inked = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            inked += image.getPixelAt (x, y) != background ? 1 : 0;
    return inked;
}

struct PresetBrowserFixture : ::testing::Test
{
    ox::test::ScopedHome home;
    LumLumAudioProcessor processor;
    ox::PresetManager& manager = processor.presetManager;
    PresetBrowser browser { processor };
    testsupport::MouseDriver mouse { browser };
    int changedCalls = 0;
    std::vector<juce::File> revealed;

    PresetBrowserFixture()
    {
        browser.setBounds (0, 0, 1180, 1000); // centre (590, 500)
        browser.onPresetChanged = [this]
        { ++changedCalls; };
        browser.revealFolder = [this] (const juce::File& f)
        {
            revealed.push_back (f);
            return true;
        };
    }

    /** A small user preset file as a person might keep it; rootAttributes go on OXPRESET. */
    static juce::File writeUserFile (const juce::String& fileStem, const juce::String& rootAttributes, const juce::String& body = "<LumLum><PARAM id=\"fast_thresh\" value=\"-21\"/></LumLum>")
    {
        const auto folder = ox::PresetManager::getPresetFolder();
        folder.createDirectory();
        auto file = folder.getChildFile (fileStem + ".oxpreset");
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OXPRESET " + rootAttributes + ">" + body + "</OXPRESET>\n");
        return file;
    }

    static void writeNumberedUserFiles (int count)
    {
        for (int i = 1; i <= count; ++i)
        {
            const auto stem = "U" + juce::String (i).paddedLeft ('0', 2);
            writeUserFile (stem, "name=\"" + stem + "\" designPeak=\"-10\"");
        }
    }

    static juce::Point<float> centre (juce::Rectangle<int> r) { return r.getCentre().toFloat(); }

    void clickTab (int category) { mouse.down (centre (browser.tabBounds (category))); }
    void clickRow (int row) { mouse.down (centre (browser.rowBounds (row))); }
    void clickButton (int button) { mouse.down (centre (browser.buttonBounds (button))); }

    juce::Image render() { return testsupport::renderComponent (browser, palette().surface); }
};
} // namespace

TEST_F (PresetBrowserFixture, OpensOnTheCurrentCategoryWithEveryTabCounted)
{
    browser.open();
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (browser.getTabs(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
    EXPECT_EQ (browser.getSelectedTab(), 12); // no preset: the User tab
    EXPECT_EQ (browser.detailText(), "Nothing saved here yet.");

    // Kick, Snare, Drums, Bass, Vocal, Guitar, Keys, Mix Bus, Emphasis EQ, Vuravazovi, Clipper, Tone, User.
    const int counts[] = { 12, 12, 14, 14, 17, 14, 8, 6, 17, 10, 8, 4, 0 };
    for (int category = 0; category < 13; ++category)
        EXPECT_EQ (browser.countInCategory (category), counts[category]) << category;

    clickTab (4);
    clickRow (16); // "Vocal Bus", the 17th of Vocal, is the one past the last shown row
    EXPECT_EQ (manager.getCurrentPresetName(), "");
    mouse.wheel ({ 600, 400 }, -1.0f);
    clickRow (15);
    EXPECT_EQ (manager.getCurrentPresetName(), "Vocal Bus");

    browser.close();
    browser.open();
    EXPECT_EQ (browser.getSelectedTab(), 4);
    EXPECT_EQ (browser.getScrollOffset(), 0);

    const auto& pal = palette();
    const auto image = render();
    const auto selected = browser.tabBounds (4), other = browser.tabBounds (0);
    EXPECT_TRUE (testsupport::pixelIs (image, selected.getX() + 2, selected.getY() + 2, pal.ink));
    EXPECT_TRUE (testsupport::pixelIs (image, other.getX() + 2, other.getY() + 2, pal.surface));
    // The scrim outside the panel.
    EXPECT_TRUE (testsupport::pixelIs (image, 20, 20, testsupport::over (pal.surface, pal.well.withAlpha (0.8f))));
}

TEST_F (PresetBrowserFixture, RowClickAppliesThePresetAndLeavesTheBrowserOpen)
{
    const auto& pal = palette();
    browser.open();
    clickTab (0);
    EXPECT_EQ (browser.getSelectedTab(), 0);
    EXPECT_EQ (browser.filteredPresets().size(), 12u);

    clickRow (1);
    EXPECT_EQ (manager.getCurrentPresetName(), "Sub Weight");
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (changedCalls, 0);

    auto image = render();
    const auto row0 = browser.rowBounds (0), row1 = browser.rowBounds (1);
    EXPECT_TRUE (testsupport::pixelIs (image, row1.getX() + 3, row1.getY() + 3, pal.ink));
    EXPECT_TRUE (testsupport::pixelIs (image, row0.getX() + 3, row0.getY() + 3, pal.surface));

    // Rows below the last entry are no rows: a click there applies nothing.
    clickRow (13);
    EXPECT_EQ (manager.getCurrentPresetName(), "Sub Weight");

    // The detail line: the hovered row, else the current preset.
    EXPECT_EQ (browser.detailText(), "Iron thickens the sub; a slow opto holds the tail up behind it.");
    mouse.move (centre (browser.rowBounds (10)));
    EXPECT_EQ (browser.getHoverRow(), 10);
    EXPECT_EQ (browser.detailText(), "A slow opto and a soft tanh: no click, all roundness.");
    image = render();
    EXPECT_TRUE (testsupport::pixelIs (image, browser.rowBounds (10).getX() + 3, browser.rowBounds (10).getY() + 3, testsupport::over (pal.surface, pal.ruleFaint)));
    mouse.move (centre (browser.rowBounds (12))); // past the list: no row
    EXPECT_EQ (browser.getHoverRow(), -1);
    EXPECT_EQ (browser.detailText(), "Iron thickens the sub; a slow opto holds the tail up behind it.");

    // A tab without the current preset describes its first entry, even scrolled out of view.
    clickTab (4);
    mouse.wheel ({ 600, 400 }, -1.0f);
    EXPECT_EQ (browser.getScrollOffset(), 1);
    EXPECT_EQ (browser.detailText(), "Fast catch, slow hold, and a print on top of both.");
}

TEST_F (PresetBrowserFixture, WheelScrollsLongListsOnlyAndAddsUpSmallSteps)
{
    writeNumberedUserFiles (20);
    browser.open();
    ASSERT_EQ (browser.getSelectedTab(), 12);
    ASSERT_EQ (browser.filteredPresets().size(), 20u);

    const struct
    {
        float deltaY;
        int offset;
    } steps[] = {
        { -1.0f, 3 }, // three rows per unit, towards the end of the list
        { -1.0f, 4 }, // 20 - 16 at most
        { 0.195f, 3 }, // one notch of a wheel: one row back
        { -0.1f, 3 }, // touchpad steps: 0.3 rows ...
        { -0.1f, 4 }, // ... make a row together
        { 0.5f, 2 },
        { 2.0f, 0 },
        { 0.1f, 0 },
    };
    for (const auto& s : steps)
    {
        mouse.wheel ({ 600, 400 }, s.deltaY);
        EXPECT_EQ (browser.getScrollOffset(), s.offset) << "after " << s.deltaY;
    }

    const auto& pal = palette();
    mouse.wheel ({ 600, 400 }, -1.0f);
    ASSERT_EQ (browser.getScrollOffset(), 3);
    // The thumb: 2 units at cx + 416, from 254 + 3/20 of 452 (321.8), 16/20 of 452 high.
    auto image = render();
    EXPECT_TRUE (testsupport::pixelIs (image, 1006, 330, testsupport::over (pal.surface, pal.rule)));
    EXPECT_TRUE (testsupport::pixelIs (image, 1006, 315, pal.surface));

    // A tab click starts at the top; a list of 16 or fewer ignores the wheel.
    clickTab (0);
    EXPECT_EQ (browser.getScrollOffset(), 0);
    mouse.wheel ({ 600, 400 }, -1.0f);
    EXPECT_EQ (browser.getScrollOffset(), 0);
    image = render();
    EXPECT_TRUE (testsupport::pixelIs (image, 1006, 330, pal.surface));

    clickTab (4); // Vocal: 17 presets
    mouse.wheel ({ 600, 400 }, -1.0f);
    EXPECT_EQ (browser.getScrollOffset(), 1);
}

TEST_F (PresetBrowserFixture, DeleteActsOnlyOnTheCurrentUserFileShownInTheList)
{
    const auto& pal = palette();
    const auto u01 = writeUserFile ("U01", "name=\"U01\"");
    const auto u02 = writeUserFile ("U02", "name=\"U02\"");
    const auto deleteCell = browser.buttonBounds (1).getTopLeft() + juce::Point<int> (3, 3);
    const auto disabled = testsupport::over (pal.surface, pal.ruleFaint);

    // A factory preset is current.
    manager.applyFactoryPreset (0);
    browser.open();
    EXPECT_FALSE (browser.canDelete());
    EXPECT_TRUE (testsupport::pixelIs (render(), deleteCell.x, deleteCell.y, disabled));
    clickButton (1);
    EXPECT_TRUE (u01.existsAsFile() && u02.existsAsFile());

    // A user file is current but another tab is shown.
    clickTab (12);
    clickRow (1);
    ASSERT_EQ (manager.getCurrentPresetFile(), u02);
    clickTab (0);
    EXPECT_FALSE (browser.canDelete());
    EXPECT_TRUE (testsupport::pixelIs (render(), deleteCell.x, deleteCell.y, disabled));
    clickButton (1);
    EXPECT_TRUE (u01.existsAsFile() && u02.existsAsFile());

    // The same file on its own tab.
    clickTab (12);
    EXPECT_TRUE (browser.canDelete());
    EXPECT_TRUE (testsupport::pixelIs (render(), deleteCell.x, deleteCell.y, pal.surfaceHigh));
    clickButton (1);
    EXPECT_FALSE (u02.exists());
    EXPECT_TRUE (u01.existsAsFile());
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (browser.getErrorText(), "");
    EXPECT_EQ (manager.getCurrentPresetName(), "U02"); // the identity stays
    ASSERT_EQ (browser.filteredPresets().size(), 1u);
    EXPECT_EQ (browser.filteredPresets()[0].name, "U01");
    EXPECT_FALSE (browser.canDelete());

    // Into the desktop's trash, with a record of where it came from.
    const auto trash = ox::Trash::getTrashFolder();
    EXPECT_TRUE (trash.getChildFile ("files").getChildFile ("U02.oxpreset").existsAsFile());
    juce::StringArray info;
    info.addLines (trash.getChildFile ("info").getChildFile ("U02.oxpreset.trashinfo").loadFileAsString());
    ASSERT_GE (info.size(), 3);
    EXPECT_EQ (info[0], "[Trash Info]");
    EXPECT_EQ (info[1], "Path=" + ox::Trash::encodePath (u02.getFullPathName()));
    EXPECT_TRUE (info[2].startsWith ("DeletionDate=")) << info[2];
}

TEST_F (PresetBrowserFixture, ACopiedFileIsTheOneHighlightedSteppedFromAndDeleted)
{
    // A copy made in the file manager still holds its original's name, and lists before it.
    const auto original = writeUserFile ("Lead", "name=\"Lead\" designPeak=\"-8\"");
    const auto copy = ox::PresetManager::getPresetFolder().getChildFile ("Lead (copy).oxpreset");
    ASSERT_TRUE (original.copyFileTo (copy));

    browser.open();
    const auto shown = browser.filteredPresets();
    ASSERT_EQ (shown.size(), 2u);
    ASSERT_EQ (shown[0].name, "Lead (copy)");
    clickRow (0);
    EXPECT_EQ (manager.getCurrentPresetName(), "Lead");
    EXPECT_EQ (manager.getCurrentPresetFile(), copy);

    const auto& pal = palette();
    const auto rowPixel = [this] (const juce::Image& image, int row)
    { return image.getPixelAt (browser.rowBounds (row).getX() + 3, browser.rowBounds (row).getY() + 3); };
    auto image = render();
    EXPECT_EQ (rowPixel (image, 0), pal.ink);
    EXPECT_EQ (rowPixel (image, 1), pal.surface);

    // Down moves on from the copy itself: to its original, then on into the factory presets.
    const juce::KeyPress down (juce::KeyPress::downKey), up (juce::KeyPress::upKey);
    ASSERT_TRUE (browser.keyPressed (down));
    EXPECT_EQ (manager.getCurrentPresetFile(), original);
    image = render();
    EXPECT_EQ (rowPixel (image, 0), pal.surface);
    EXPECT_EQ (rowPixel (image, 1), pal.ink);
    for (const auto* name : { "Tight Punch", "Sub Weight", "Beater Snap" })
    {
        ASSERT_TRUE (browser.keyPressed (down));
        EXPECT_EQ (manager.getCurrentPresetName(), name);
    }
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE (browser.keyPressed (up));
    ASSERT_EQ (manager.getCurrentPresetFile(), original);
    ASSERT_TRUE (browser.keyPressed (up));
    ASSERT_EQ (manager.getCurrentPresetFile(), copy);

    clickButton (1);
    EXPECT_FALSE (copy.exists());
    EXPECT_TRUE (original.existsAsFile());
}

TEST_F (PresetBrowserFixture, TheCurrentUserFileCanBeDeletedAfterTheStateIsRestored)
{
    const auto file = writeUserFile ("Keeper", "name=\"Keeper\"");
    manager.loadUserPresetFile (file);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    manager.applyFactoryPreset (3);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (manager.getCurrentPresetName(), "Keeper");

    browser.open();
    EXPECT_EQ (browser.getSelectedTab(), 12);
    EXPECT_TRUE (browser.canDelete());
    clickButton (1);
    EXPECT_FALSE (file.exists());
}

TEST_F (PresetBrowserFixture, ScrollOffsetStaysInRangeAfterADelete)
{
    writeNumberedUserFiles (20);
    browser.open();
    mouse.wheel ({ 600, 400 }, -2.0f);
    ASSERT_EQ (browser.getScrollOffset(), 4);
    clickRow (15);
    ASSERT_EQ (manager.getCurrentPresetName(), "U20");

    clickButton (1);
    EXPECT_EQ (browser.filteredPresets().size(), 19u);
    EXPECT_EQ (browser.getScrollOffset(), 3);
    clickRow (15);
    EXPECT_EQ (manager.getCurrentPresetName(), "U19");
}

TEST_F (PresetBrowserFixture, AFailedDeleteIsShownUntilTheNextAction)
{
    const auto file = writeUserFile ("Gone", "name=\"Gone\"");
    browser.open();
    clickRow (0);
    ASSERT_EQ (manager.getCurrentPresetFile(), file);
    ASSERT_TRUE (file.deleteFile()); // removed behind the browser's back

    testsupport::RepaintCounter repaints (browser);
    browser.setVisible (true);
    clickButton (1);
    EXPECT_EQ (browser.getErrorText(), "That preset is already gone.");
    EXPECT_GE (repaints.count(), 1);
    EXPECT_TRUE (browser.filteredPresets().empty());
    EXPECT_TRUE (browser.isVisible());

    clickTab (0);
    EXPECT_EQ (browser.getErrorText(), "");
}

TEST_F (PresetBrowserFixture, EveryWayOfClosingRefreshesThePresetBar)
{
    std::vector<juce::String> calls;
    browser.onPresetChanged = [&]
    { calls.push_back ("changed"); };
    browser.onSaveAs = [&]
    { calls.push_back ("save as"); };

    const std::function<void()> closers[] = {
        [&]
        { EXPECT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); },
        [&]
        { mouse.down ({ 20, 20 }); },
        [&]
        { mouse.down (centre (browser.closeBounds())); },
        [&]
        { mouse.down ({ 169, 500 }); }, // one unit left of the panel
    };
    for (const auto& closeIt : closers)
    {
        calls.clear();
        browser.open();
        closeIt();
        EXPECT_FALSE (browser.isVisible());
        EXPECT_EQ (calls, std::vector<juce::String> { "changed" });
    }

    calls.clear();
    browser.open();
    clickButton (0);
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (calls, (std::vector<juce::String> { "changed", "save as" }));

    // A click inside the panel that hits nothing leaves it open.
    calls.clear();
    browser.open();
    mouse.down ({ 300, 780 });
    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (calls.empty());
}

TEST_F (PresetBrowserFixture, ArrowKeysStepThroughAllPresetsWithoutModifiers)
{
    browser.open();
    const struct
    {
        juce::KeyPress key;
        bool consumed;
        juce::String name;
    } keys[] = {
        { juce::KeyPress (juce::KeyPress::downKey), true, "Tight Punch" },
        { juce::KeyPress (juce::KeyPress::downKey), true, "Sub Weight" },
        { juce::KeyPress (juce::KeyPress::upKey), true, "Tight Punch" },
        { juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0), false, "Tight Punch" },
        { juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0), false, "Tight Punch" },
        { juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0), false, "Tight Punch" },
        { juce::KeyPress ('a'), false, "Tight Punch" },
        { juce::KeyPress (juce::KeyPress::upKey), true, "Almost Exploding" },
    };
    for (const auto& k : keys)
    {
        EXPECT_EQ (browser.keyPressed (k.key), k.consumed) << k.key.getTextDescription();
        EXPECT_EQ (manager.getCurrentPresetName(), k.name) << k.key.getTextDescription();
    }
    EXPECT_EQ (browser.getSelectedTab(), 12); // the shown tab does not follow
    EXPECT_TRUE (browser.isVisible());
}

TEST_F (PresetBrowserFixture, FolderIsCreatedAndShownThroughTheHook)
{
    const auto folder = ox::PresetManager::getPresetFolder();
    ASSERT_FALSE (folder.exists());
    browser.open();
    clickButton (2);
    EXPECT_TRUE (folder.isDirectory());
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed[0], folder);
    EXPECT_TRUE (browser.isVisible());
}

// A state saved as "Documents" where the documents folder was: the preset folder cannot be
// made, and the browser says what is in its way instead of showing a folder that is not there.
TEST_F (PresetBrowserFixture, AFileInTheWayOfTheFolderIsNamedAndLeftAlone)
{
    const auto blocker = home.folder().getChildFile ("Documents");
    ASSERT_TRUE (blocker.replaceWithText ("a saved state"));
    browser.open();
    clickButton (2);

    EXPECT_EQ (browser.getErrorText(), "Preset folder blocked: " + blocker.getFullPathName() + " is a file, not a folder.");
    EXPECT_TRUE (revealed.empty());
    EXPECT_EQ (blocker.loadFileAsString(), "a saved state");
    EXPECT_EQ (home.visibleFiles(), juce::Array<juce::File> { blocker });
    EXPECT_TRUE (browser.isVisible());
}

namespace
{
/** PATH set to one folder of openers alone, and put back afterwards. */
struct ScopedOpenerPath
{
    juce::TemporaryFile root;
    juce::File bin = root.getFile().getChildFile ("bin");
    std::optional<std::string> previousPath;

    ScopedOpenerPath()
    {
        bin.createDirectory();
        if (const char* path = std::getenv ("PATH"))
            previousPath = path;
        ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedOpenerPath()
    {
        if (previousPath.has_value())
            ::setenv ("PATH", previousPath->c_str(), 1);
        else
            ::unsetenv ("PATH");
        root.getFile().deleteRecursively();
    }

    void addOpener (const juce::String& script, bool executable)
    {
        const auto opener = bin.getChildFile ("xdg-open");
        opener.replaceWithText (script, false, false, "\n");
        opener.setExecutePermission (executable);
    }
};
} // namespace

TEST_F (PresetBrowserFixture, AFolderThatCannotBeShownSaysSoInTheDetailLine)
{
    const auto folder = ox::PresetManager::getPresetFolder();

    const struct
    {
        const char* what;
        juce::String script; // empty: no opener at all
        bool executable;
    } openers[] = {
        { "no opener", {}, false },
        { "an opener that may not be run", "#!/bin/sh\nexit 0\n", false },
        { "an opener whose interpreter is missing", "#!/nonexistent/interpreter\nexit 0\n", true },
    };

    for (const auto& o : openers)
    {
        ScopedOpenerPath path;
        if (o.script.isNotEmpty())
            path.addOpener (o.script, o.executable);

        PresetBrowser shown (processor); // showing the folder as the app does
        shown.setBounds (browser.getBounds());
        testsupport::MouseDriver click (shown);
        shown.open();
        click.down (centre (shown.buttonBounds (2)));

        EXPECT_EQ (shown.getErrorText(), "Could not start xdg-open to show " + folder.getFullPathName()) << o.what;
        EXPECT_GT (redPixelsOnTheDetailLine (testsupport::renderComponent (shown, palette().surface)), 100) << o.what;
        EXPECT_TRUE (shown.isVisible()) << o.what;
        EXPECT_TRUE (folder.isDirectory()) << o.what;

        // An opener that starts takes the error away.
        path.addOpener ("#!/bin/sh\nexit 0\n", true);
        click.down (centre (shown.buttonBounds (2)));
        EXPECT_EQ (shown.getErrorText(), "") << o.what;
        EXPECT_EQ (redPixelsOnTheDetailLine (testsupport::renderComponent (shown, palette().surface)), 0) << o.what;
    }
}

TEST_F (PresetBrowserFixture, AnOpenerThatFailsOnceStartedSaysSoWhenItExits)
{
    const auto folder = ox::PresetManager::getPresetFolder();
    const auto redPixels = [] (PresetBrowser& b)
    { return redPixelsOnTheDetailLine (testsupport::renderComponent (b, palette().surface)); };
    // The message loop, run until the condition holds or the time (ms) has passed.
    const auto pumpUntil = [] (const std::function<bool()>& done, int timeout = 10000)
    {
        for (int waited = 0; waited < timeout && ! done(); waited += 20)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return done();
    };

    ScopedOpenerPath path;
    const auto ran = path.root.getFile().getChildFile ("ran");
    PresetBrowser shown (processor); // showing the folder as the app does
    shown.setBounds (browser.getBounds());
    testsupport::MouseDriver click (shown);
    shown.open();

    // An opener that shows the folder says nothing, also once it has exited.
    path.addOpener ("#!/bin/sh\n: > '" + ran.getFullPathName() + "'\nexit 0\n", true);
    click.down (centre (shown.buttonBounds (2)));
    EXPECT_EQ (shown.getErrorText(), "");
    ASSERT_TRUE (pumpUntil ([&]
                            { return ran.existsAsFile(); }))
        << "the opener never ran";
    pumpUntil ([]
               { return false; },
               500); // time for its exit to be told, were it told
    EXPECT_EQ (shown.getErrorText(), "");
    EXPECT_EQ (redPixels (shown), 0);

    // One that starts and fails: the click returns at once, and the line tells once it has exited.
    const juce::String failure = "xdg-open could not show " + folder.getFullPathName();
    path.addOpener ("#!/bin/sh\n/bin/sleep 0.2\nexit 1\n", true);
    click.down (centre (shown.buttonBounds (2)));
    EXPECT_EQ (shown.getErrorText(), "");
    EXPECT_TRUE (pumpUntil ([&]
                            { return shown.getErrorText().isNotEmpty(); }))
        << "no word of the failed opener";
    EXPECT_EQ (shown.getErrorText(), failure);
    EXPECT_GT (redPixels (shown), 100);
    EXPECT_TRUE (shown.isVisible());

    // The next tab takes it away, as it does any other failure.
    click.down (centre (shown.tabBounds (0)));
    EXPECT_EQ (shown.getErrorText(), "");

    // A browser gone before its opener exits is left alone.
    auto gone = std::make_unique<PresetBrowser> (processor);
    gone->setBounds (browser.getBounds());
    gone->open();
    testsupport::MouseDriver (*gone).down (centre (gone->buttonBounds (2)));
    gone.reset();
    pumpUntil ([]
               { return false; },
               1000);
    EXPECT_EQ (shown.getErrorText(), "");
}

TEST_F (PresetBrowserFixture, UserRowsShowTheDesignPeakTheirFileHolds)
{
    const auto p7 = writeUserFile ("P7", "name=\"P7\" designPeak=\"-7\"");
    const auto none = writeUserFile ("No Peak", "name=\"No Peak\"");
    const auto low = writeUserFile ("Low", "name=\"Low\" designPeak=\"-99\"");
    const auto text = writeUserFile ("Text", "name=\"Text\" designPeak=\"loud\"");
    const auto junk = ox::PresetManager::getPresetFolder().getChildFile ("Junk.oxpreset");
    ASSERT_TRUE (junk.replaceWithText ("not a preset at all"));

    browser.open();
    const struct
    {
        juce::File file;
        juce::String level;
    } rows[] = { { p7, minus + "7.0 dBFS" }, { none, "" }, { low, minus + "40.0 dBFS" }, { text, "" }, { junk, "" } };
    for (const auto& r : rows)
    {
        ox::PresetListEntry entry;
        entry.file = r.file;
        EXPECT_EQ (browser.levelText (entry), r.level) << r.file.getFileName();
    }

    ox::PresetListEntry factory;
    factory.factoryIndex = 0;
    factory.designPeak = -6.0f;
    EXPECT_EQ (browser.levelText (factory), minus + "6.0 dBFS");
}

TEST_F (PresetBrowserFixture, ARowNameTooLongForTheRowEndsInAnEllipsis)
{
    const auto& pal = palette();
    const auto nameFont = sansFont (12.0f, true);
    const auto longName = juce::String::repeatedString ("Wide Bus Chain ", 10).substring (0, 128);
    writeUserFile (longName, "name=\"" + longName + "\"");
    writeUserFile ("Bass Bus", "name=\"Bass Bus\"");
    browser.open();
    ASSERT_EQ (browser.filteredPresets().size(), 2u);
    ASSERT_EQ (browser.filteredPresets()[1].name, longName);
    const auto nameArea = [this] (int row)
    { return juce::Rectangle<int> (browser.rowBounds (row).getX() + 12, browser.rowBounds (row).getY(), 496, 28); };
    ASSERT_GT (textWidth (longName, nameFont), 496.0f);

    // Ink on the panel; on the current row, the panel's colour on ink.
    auto image = render();
    EXPECT_TRUE (testsupport::textIs (image, "Bass Bus", nameArea (0), pal.ink, nameFont, juce::Justification::centredLeft, pal.surface));
    EXPECT_TRUE (testsupport::shownCutWithEllipsis (image, longName, nameArea (1), pal.ink, nameFont, pal.surface).isNotEmpty())
        << "the row shows no start of the name followed by an ellipsis";

    clickRow (1);
    ASSERT_EQ (manager.getCurrentPresetName(), longName);
    image = render();
    EXPECT_TRUE (testsupport::shownCutWithEllipsis (image, longName, nameArea (1), pal.surface, nameFont, pal.ink).isNotEmpty())
        << "the current row shows no start of the name followed by an ellipsis";
}

namespace
{
/** The text as UTF-16 little-endian, without a byte order mark; characters of the Basic Plane
    only. */
std::string utf16Units (const juce::String& text)
{
    std::string out;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (juce::uint32) p.getAndAdvance();
        out += (char) (c & 0xff);
        out += (char) (c >> 8);
    }
    return out;
}
} // namespace

TEST_F (PresetBrowserFixture, AUtf16FileWithALoneHalfShowsNoLevel)
{
    // A Windows editor's UTF-16 file whose root names a design peak, with a high or a low half
    // without its partner far after the root: the file is no text a preset is written in, and
    // its row shows no level, as for any file that does not load.
    const auto& pal = palette();
    const juce::String start = "<OXPRESET name=\"Lone\" designPeak=\"-20\"><LumLum><PARAM id=\"fast_thresh\" value=\"-21\"/><!-- "
                               + juce::String::repeatedString ("padding ", 1100);
    ASSERT_GT (start.length(), 8192);
    const auto folder = ox::PresetManager::getPresetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto lone = folder.getChildFile ("Lone.oxpreset");

    for (const auto& half : { std::string ("\x3d\xd8", 2), std::string ("\x00\xde", 2) })
    {
        SCOPED_TRACE (half[1] == '\xd8' ? "high half" : "low half");
        const auto bytes = "\xff\xfe" + utf16Units (start) + half + utf16Units (" x --></LumLum></OXPRESET>");
        ASSERT_TRUE (lone.replaceWithData (bytes.data(), bytes.size()));

        browser.open();
        ASSERT_EQ (browser.filteredPresets().size(), 1u);
        EXPECT_EQ (browser.levelText (browser.filteredPresets()[0]), juce::String());
        EXPECT_EQ (inkedPixels (render(), levelArea (browser.rowBounds (0)), pal.surface), 0);
        clickRow (0);
        EXPECT_EQ (browser.getErrorText(), juce::String ("Could not load Lone.oxpreset: it is not UTF-8 or UTF-16 text."));
    }
}

TEST_F (PresetBrowserFixture, AFileCutShortShowsNoLevel)
{
    // The first half of a saved preset holds the whole root, design peak and all, but does not
    // load: its row shows no level, as an empty file's does, while the whole file's shows its own.
    const auto& pal = palette();
    const auto levelFont = monoFont (8.5f, 0.1f, true);
    juce::String error;
    manager.setDesignPeak (-14.0f);
    ASSERT_TRUE (manager.saveUserPreset ("Whole", error)) << error;
    const auto whole = manager.getCurrentPresetFile();
    juce::MemoryBlock data;
    ASSERT_TRUE (whole.loadFileAsData (data));
    ASSERT_TRUE (whole.getSiblingFile ("Truncated.oxpreset").replaceWithData (data.getData(), data.getSize() / 2));
    ASSERT_TRUE (whole.getSiblingFile ("Empty.oxpreset").create().wasOk());
    manager.applyFactoryPreset (0); // no user row is the current one

    browser.open();
    clickTab (12);
    const auto shown = browser.filteredPresets();
    ASSERT_EQ (shown.size(), 3u);
    ASSERT_EQ (shown[0].name, "Empty");
    ASSERT_EQ (shown[1].name, "Truncated");
    ASSERT_EQ (shown[2].name, "Whole");
    EXPECT_EQ (browser.levelText (shown[0]), juce::String());
    EXPECT_EQ (browser.levelText (shown[1]), juce::String());
    EXPECT_EQ (browser.levelText (shown[2]), minus + "14.0 dBFS");

    const auto image = render();
    EXPECT_EQ (inkedPixels (image, levelArea (browser.rowBounds (0)), pal.surface), 0);
    EXPECT_EQ (inkedPixels (image, levelArea (browser.rowBounds (1)), pal.surface), 0);
    const auto wholeRow = browser.rowBounds (2);
    EXPECT_TRUE (testsupport::textIs (image, minus + "14.0 dBFS", { wholeRow.getX() + 12, wholeRow.getY(), 582, 28 }, pal.inkSoft, levelFont, juce::Justification::centredRight, pal.surface, levelArea (wholeRow)));

    clickRow (1);
    EXPECT_EQ (browser.getErrorText(), juce::String ("Could not load Truncated.oxpreset: it is malformed or not a preset."));
}

TEST_F (PresetBrowserFixture, ARowThatDoesNotLoadSaysWhyInRedUntilTheNextAction)
{
    const auto& pal = palette();
    const auto detailFont = monoFont (9.0f, 0.06f, false);
    const auto folder = ox::PresetManager::getPresetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto longStem = juce::String::repeatedString ("Wide Bus Chain ", 10).substring (0, 128);
    ASSERT_TRUE (folder.getChildFile ("Empty.oxpreset").create().wasOk());
    ASSERT_TRUE (folder.getChildFile (longStem + ".oxpreset").create().wasOk());
    writeUserFile ("Keeper", "name=\"Keeper\"");
    manager.applyFactoryPreset (0);
    const auto before = manager.getCurrentPresetName();

    browser.open();
    clickTab (12);
    ASSERT_EQ (browser.filteredPresets().size(), 3u);
    ASSERT_EQ (browser.filteredPresets()[0].name, "Empty");

    // The line tells, in red, which file does not load and why; nothing else changes.
    clickRow (0);
    EXPECT_EQ (browser.getErrorText(), "Could not load Empty.oxpreset: it is empty.");
    EXPECT_EQ (manager.getCurrentPresetName(), before);
    EXPECT_TRUE (testsupport::textIs (render(), browser.getErrorText(), detailLine, signalColour, detailFont, juce::Justification::centredLeft, pal.surface));

    // It stays while the mouse moves over the rows.
    mouse.move (centre (browser.rowBounds (2)));
    EXPECT_TRUE (testsupport::textIs (render(), browser.getErrorText(), detailLine, signalColour, detailFont, juce::Justification::centredLeft, pal.surface));

    // A file name too long for the line is what is cut: the reason stays in view.
    clickRow (2);
    ASSERT_EQ (browser.getErrorText(), "Could not load " + longStem + ".oxpreset: it is empty.");
    ASSERT_GT (textWidth (browser.getErrorText(), detailFont), 800.0f);
    const auto image = render();
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const auto fileName = longStem + ".oxpreset";
    bool shown = false;
    for (int length = 1; length < fileName.length() && ! shown; ++length)
    {
        const auto candidate = "Could not load " + fileName.substring (0, length).trimEnd() + ellipsis + ": it is empty.";
        const auto width = textWidth (candidate, detailFont);
        shown = width <= 800.0f && width > 800.0f - textWidth ("MM", detailFont)
                && testsupport::textIs (image, candidate, detailLine, signalColour, detailFont, juce::Justification::centredLeft, pal.surface);
    }
    EXPECT_TRUE (shown) << "the line shows no start of the file name, an ellipsis and the reason";

    // The next tab, row or arrow takes it away.
    const std::function<void()> nextActions[] = {
        [&]
        { clickTab (0); },
        [&]
        { clickRow (1); },
        [&]
        { EXPECT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::downKey))); },
    };
    for (const auto& next : nextActions)
    {
        clickTab (12);
        clickRow (0);
        ASSERT_TRUE (browser.getErrorText().isNotEmpty());
        next();
        EXPECT_EQ (browser.getErrorText(), "");
        EXPECT_EQ (redPixelsOnTheDetailLine (render()), 0);
    }
}
