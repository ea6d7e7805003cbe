// Where the standalone app's "Save current state..." and "Load a saved state..." choosers open,
// in a home with or without a documents folder: Return in the chooser takes what it proposes.
// Driven as a user would, through real X events on a screen of its own.
#include "processor/LumLumAudioProcessor.h"
#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/MenuApp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
const juce::String stateFileName ("Lum Lum Vuravazovi state.oxstate");

/** The app with a home of its own laid out by the test before the start. */
class ChooserApp : public MenuApp
{
public:
    using MenuApp::MenuApp;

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

    /** The state that the app kept in its settings as it closed, or an empty block. */
    juce::MemoryBlock keptState() const
    {
        juce::MemoryBlock block;
        if (const auto settings = juce::parseXML (settingsFile (home.dir)))
            if (const auto* kept = settings->getChildByAttribute ("name", "filterState"))
                block.fromBase64Encoding (kept->getStringAttribute ("val"));
        return block;
    }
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

        const auto chooser = app.openStateChooser ("Save current state");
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

        const auto chooser = app.openStateChooser ("Load a saved state");
        ASSERT_NE (chooser, 0ul) << "\"Load a saved state...\" opened no file chooser; the screen: " << app.screenshot ("state-chooser-load-menu");
        const bool accepted = app.accept (chooser, "Load a saved state");
        ASSERT_TRUE (accepted) << "the chooser took no Return (it proposed no file to load); the screen: " << app.screenshot ("state-chooser-load");
        EXPECT_EQ (app.window ("Error whilst loading", 3), 0ul) << "the state was refused";

        closeAndExpectCleanExit (app.closer, *app.app, app.home.dir, app.env);
        EXPECT_EQ (fastThresholdOf (app.keptState()), -30.0f) << "the app did not take the state saved by default";
    }
}
