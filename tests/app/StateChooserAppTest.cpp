// Where the standalone app's "Save current state..." and "Load a saved state..." choosers open,
// in a home with or without a documents folder: Return in the chooser takes what it proposes.
// Driven as a user would, through real X events on a screen of its own.
#include "processor/LumLumAudioProcessor.h"
#include "support/AppDriver.h"
#include "support/Environment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
const juce::String stateFileName ("Lum Lum Vuravazovi state.oxstate");

/** The app on a screen of its own, with a home of its own laid out by the test before the
    start, and the Options menu's state items within reach. */
class ChooserApp
{
public:
    /** Makes the home with `prepare`, then starts the app in it. */
    explicit ChooserApp (const std::function<void (const juce::File& home)>& prepare)
    {
        if (screen.displayName().isEmpty() || ! closer.ready())
            return;

        prepare (home.dir);
        env["DISPLAY"] = screen.displayName();
        env["HOME"] = home.dir.getFullPathName();
        env["XDG_DATA_HOME"] = home.dir.getChildFile (".local/share").getFullPathName();
        app = std::make_unique<Child> (juce::StringArray { LUMLUM_STANDALONE_APP }, env, appLog (home.dir));
    }

    bool started() const { return app != nullptr && app->started(); }

    /** The app's visible window whose title matches, or 0. */
    unsigned long window (const juce::String& title, int timeoutSeconds)
    {
        const auto found = runTool ({ "timeout", juce::String (timeoutSeconds), "xdotool", "search", "--all", "--sync", "--onlyvisible", "--pid", juce::String (app->pid), "--name", "^" + title + "$" },
                                    env,
                                    (timeoutSeconds + 5) * 1000)
                               .output;
        return (unsigned long) found.trim().upToFirstOccurrenceOf ("\n", false, false).getLargeIntValue();
    }

    /** Runs xdotool, then makes the app read the X events that Xlib may hold in its queue (a
        changed property of its main window is new data on its connection; see
        AppDriver::wake). */
    bool xdotool (juce::StringArray args)
    {
        args.insert (0, "xdotool");
        const bool ok = runTool (args, env, 30000).succeeded;
        if (const auto main = window (appName, 10))
            runTool ({ "xprop", "-id", juce::String (main), "-f", "_LUMLUM_WAKE", "32c", "-set", "_LUMLUM_WAKE", juce::String (++wakes) }, env, 30000);
        return ok;
    }

    /** Opens the title bar's Options menu and clicks the item, until the file chooser of that
        title shows; its window, or 0. The Options button sits at the title bar's left end and
        opens on the press; the menu is a window of its own, laid out by JUCE's default look,
        with "Save current state..." after the first item and a separator, and "Load a saved
        state..." below it. */
    unsigned long openChooser (const juce::String& title)
    {
        auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
        int width = 0, item = 0, separator = 0;
        look.getIdealPopupMenuItemSize ("Save current state...", false, -1, width, item);
        look.getIdealPopupMenuItemSize ({}, true, -1, width, separator);
        auto centre = look.getPopupMenuBorderSizeWithOptions (juce::PopupMenu::Options()) + item + separator + item / 2;
        if (title == "Load a saved state")
            centre += item;

        for (int attempt = 0; attempt < 4; ++attempt)
        {
            auto menu = window ("menu", 1);
            if (menu == 0)
            {
                const auto main = window (appName, 90);
                if (main == 0)
                    return 0;
                xdotool ({ "mousemove", "--window", juce::String (main), "38", "15", "click", "1" });
                menu = window ("menu", 20);
            }
            // A loaded machine may take a while to follow the pointer onto the item.
            if (menu != 0)
                xdotool ({ "mousemove", "--window", juce::String (menu), "40", juce::String (centre), "sleep", "0.5", "click", "1" });
            if (const auto chooser = window (title, 30))
                return chooser;
        }
        return 0;
    }

    /** Presses Return in the chooser until it has gone; false if it still stands. Return is
        pressed again only while the chooser stands (a loaded machine may take a press before
        the chooser is ready for it). */
    bool accept (unsigned long chooser, const juce::String& title)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            xdotool ({ "mousemove", "--window", juce::String (chooser), "60", "60", "key", "Return" });
            for (int wait = 0; wait < 40; ++wait)
            {
                if (window (title, 1) != chooser)
                    return true;
                std::this_thread::sleep_for (std::chrono::milliseconds (250));
            }
        }
        return false;
    }

    /** Waits up to a minute for a condition, waking the app as it waits. */
    bool waitFor (const std::function<bool()>& condition)
    {
        for (int waited = 0; waited < 60000; waited += 250)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (250));
            xdotool ({ "getmouselocation" });
        }
        return condition();
    }

    juce::String screenshot (const juce::String& name)
    {
        const auto file = screenshotFolder().getNonexistentChildFile (name, ".png");
        file.getParentDirectory().createDirectory();
        runTool ({ "import", "-window", "root", "png:" + file.getFullPathName() }, env, 30000);
        return file.getFullPathName();
    }

    /** The state that the app kept in its settings as it closed, or an empty block. */
    juce::MemoryBlock keptState() const
    {
        juce::MemoryBlock block;
        if (const auto settings = juce::parseXML (settingsFile (home.dir)))
            if (const auto* kept = settings->getChildByAttribute ("name", "filterState"))
                block.fromBase64Encoding (kept->getStringAttribute ("val"));
        return block;
    }

    VirtualScreen screen;
    WindowCloser closer { screen.displayName() };
    TemporaryHome home;
    std::map<juce::String, juce::String> env;
    std::unique_ptr<Child> app;
    int wakes = 0;
};

/** Every file and folder under the folder, hidden ones and the app's log excepted, by name
    relative to it. */
juce::StringArray contentsOf (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        if (! f.getRelativePathFrom (folder).startsWith (".") && f.getFileName() != appLog (folder).getFileName())
            names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

/** The fast compressor's threshold in a state block, as the processor reads it back; NaN for
    a block that holds no state. */
float fastThresholdOf (const juce::MemoryBlock& state)
{
    LumLumAudioProcessor processor;
    auto* thresh = processor.apvts.getParameter ("fast_thresh");
    thresh->setValueNotifyingHost (thresh->convertTo0to1 (-1.0f));
    processor.setStateInformation (state.getData(), (int) state.getSize());
    const auto value = thresh->convertFrom0to1 (thresh->getValue());
    return value == -1.0f ? std::numeric_limits<float>::quiet_NaN() : value;
}

/** A state, as the app saves one, with the fast compressor's threshold at the given value. */
bool writeState (const juce::File& file, float thresholdDb)
{
    LumLumAudioProcessor processor;
    auto* thresh = processor.apvts.getParameter ("fast_thresh");
    thresh->setValueNotifyingHost (thresh->convertTo0to1 (thresholdDb));
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (block.getData(), block.getSize());
}
} // namespace

// Return in the save chooser of a fresh start writes a state file of its own: in the documents
// folder where there is one, else in the home, and never a file named after the documents
// folder (which would stand where the preset folder must be made).
TEST (StateChooserApp, SavingWhatTheChooserProposesWritesAStateFileOfItsOwn)
{
    SKIP_IF_MISSING (! canDriveApp(), "needs the built app, Xvfb, xdotool, xprop and ImageMagick's import");

    const struct
    {
        const char* what;
        bool documents;
        const char* saved; // relative to the home
    } cases[] = {
        { "a home without a documents folder", false, "Lum Lum Vuravazovi state.oxstate" },
        { "a home with a documents folder", true, "Documents/Lum Lum Vuravazovi state.oxstate" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChooserApp app ([&] (const juce::File& home)
                        {
            if (c.documents)
                home.getChildFile ("Documents").createDirectory(); });
        ASSERT_TRUE (app.started()) << "no screen of its own, or the app did not start";
        ASSERT_NE (app.window (appName, 90), 0ul) << "no window:\n"
                                                  << tailOf (appLog (app.home.dir));

        const auto chooser = app.openChooser ("Save current state");
        ASSERT_NE (chooser, 0ul) << "\"Save current state...\" opened no file chooser; the screen: " << app.screenshot ("state-chooser-save-menu");
        const auto saved = app.home.dir.getChildFile (c.saved);
        // A file already there would be asked about first: a question standing is a fault too.
        ASSERT_TRUE (app.accept (chooser, "Save current state")) << "the chooser took no Return; the screen: " << app.screenshot ("state-chooser-save");
        EXPECT_TRUE (app.waitFor ([&]
                                  { return saved.getSize() > 0; }))
            << "nothing saved as " << saved.getFullPathName() << "; the home holds: " << contentsOf (app.home.dir).joinIntoString (", ")
            << "; the screen: " << app.screenshot ("state-chooser-saved");

        juce::MemoryBlock bytes;
        ASSERT_TRUE (saved.loadFileAsData (bytes));
        juce::MemoryBlock fresh;
        LumLumAudioProcessor().getStateInformation (fresh);
        EXPECT_EQ (fastThresholdOf (bytes), fastThresholdOf (fresh)) << "the file holds no state of the app";

        juce::StringArray expected { c.saved };
        if (c.documents)
            expected.add ("Documents");
        expected.sort (false);
        EXPECT_EQ (contentsOf (app.home.dir), expected);
        EXPECT_FALSE (app.home.dir.getChildFile ("Documents").existsAsFile());

        closeAndExpectCleanExit (app.closer, *app.app, app.home.dir, app.env);
    }
}

// With no state file used before, the load chooser starts where the save chooser puts a state
// by default: Return there loads it.
TEST (StateChooserApp, TheLoadChooserStartsOnTheStateSavedByDefault)
{
    SKIP_IF_MISSING (! canDriveApp(), "needs the built app, Xvfb, xdotool, xprop and ImageMagick's import");

    for (const bool documents : { false, true })
    {
        SCOPED_TRACE (documents ? "in the documents folder" : "in a home without a documents folder");
        const auto relative = documents ? "Documents/" + stateFileName : stateFileName;
        ChooserApp app ([&] (const juce::File& home)
                        { writeState (home.getChildFile (relative), -30.0f); });
        ASSERT_TRUE (app.started()) << "no screen of its own, or the app did not start";
        ASSERT_NE (app.window (appName, 90), 0ul) << "no window:\n"
                                                  << tailOf (appLog (app.home.dir));

        const auto chooser = app.openChooser ("Load a saved state");
        ASSERT_NE (chooser, 0ul) << "\"Load a saved state...\" opened no file chooser; the screen: " << app.screenshot ("state-chooser-load-menu");
        const bool accepted = app.accept (chooser, "Load a saved state");
        ASSERT_TRUE (accepted) << "the chooser took no Return (it proposed no file to load); the screen: " << app.screenshot ("state-chooser-load");
        EXPECT_EQ (app.window ("Error whilst loading", 3), 0ul) << "the state was refused";

        closeAndExpectCleanExit (app.closer, *app.app, app.home.dir, app.env);
        EXPECT_EQ (fastThresholdOf (app.keptState()), -30.0f) << "the app did not take the state saved by default";
    }
}
