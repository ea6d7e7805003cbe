// The standalone app under a file size limit (8 KB, as "ulimit -f 8", a full disk or a quota
// would cut its writes): saving a state over a good file through the Options menu, and quitting;
// and loading a state through the menu.
// Driven as a user would, through real X events on a screen of its own.
#include "processor/LumLumAudioProcessor.h"
#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/MenuApp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;

namespace
{
constexpr int fileSizeLimitKb = 8; // a state is about 12 KB, the settings that hold one about 17 KB

/** The app with a home of its own holding the given settings; the size of any file it writes
    is capped once its window stands (openAndCap), or left as it is (open). */
class CappedApp : public MenuApp
{
public:
    explicit CappedApp (const juce::String& settings)
        : MenuApp ([&settings] (const juce::File& home)
                   {
                       settingsFile (home).getParentDirectory().createDirectory();
                       settingsFile (home).replaceWithText (settings); })
    {
    }

    /** Waits for the main window; false when none shows. */
    bool open() { return window (appName, 90) != 0; }

    /** Waits for the main window, then caps the size of any file the app writes from then on;
        false when either fails. The cap waits for the start-up: there the app looks for JACK,
        whose library sets up a shared environment in /dev/shm for every JACK client of the
        user, and one that the cap cut short is left empty, where no later client can join it. */
    bool openAndCap()
    {
        if (window (appName, 90) == 0)
            return false;
        const auto bytes = juce::String (fileSizeLimitKb * 1024);
        return runTool ({ "prlimit", "--pid", juce::String (app->pid), "--fsize=" + bytes + ":" + bytes }, env, 30000).succeeded;
    }

    /** Keys go to the window under the pointer: the pointer is put inside the window first. */
    bool keysAt (unsigned long window, const juce::StringArray& keys)
    {
        juce::StringArray args { "mousemove", "--window", juce::String (window), "60", "60", "key", "--delay", "150" };
        args.addArray (keys);
        const bool ok = xdotool (args);
        std::this_thread::sleep_for (std::chrono::milliseconds (400));
        return ok;
    }

    unsigned long openSaveStateChooser() { return openStateChooser ("Save current state"); }
    unsigned long openLoadStateChooser() { return openStateChooser ("Load a saved state"); }

    /** Presses a key in a window and waits for the window that it raises; that window, or 0.
        The key is pressed again only while the first window still stands (a loaded machine may
        take a press before the window is ready for it). */
    unsigned long answer (unsigned long window, const juce::String& keyName, const juce::String& title, const juce::String& nextTitle)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            keysAt (window, { keyName });
            if (const auto next = this->window (nextTitle, 20))
                return next;
            if (this->window (title, 1) != window)
                return 0;
        }
        return 0;
    }

    /** Presses a key in a window until the window has gone; false if it still stands. The key
        is pressed again only while the window stands (a loaded machine may take a press before
        the window is ready for it). */
    bool dismiss (unsigned long window, const juce::String& keyName, const juce::String& title)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            keysAt (window, { keyName });
            for (int wait = 0; wait < 10; ++wait)
            {
                if (this->window (title, 1) != window)
                    return true;
                std::this_thread::sleep_for (std::chrono::milliseconds (300));
            }
        }
        return false;
    }

    juce::Image capture (unsigned long window)
    {
        juce::TemporaryFile file (".png");
        if (! runTool ({ "import", "-window", juce::String (window), "png:" + file.getFile().getFullPathName() }, env, 30000).succeeded)
            return {};
        return juce::ImageFileFormat::loadFrom (file.getFile());
    }

    /** Closes the main window through the window manager protocol; true when the app then
        ended within the time. */
    bool closeMainWindow()
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            const auto main = window (appName, 10);
            if (main != 0)
                closer.close (main);
            if (app->waitForExit (main != 0 ? 15000 : 1000))
                return true;
        }
        return false;
    }
};

juce::String settingsWithLastStateFile (const juce::File& file)
{
    juce::XmlElement properties ("PROPERTIES");
    auto* value = properties.createNewChildElement ("VALUE");
    value->setAttribute ("name", "lastStateFile");
    value->setAttribute ("val", file.getFullPathName());
    return properties.toString();
}

/** Every file under the folder, hidden ones included, by name relative to it. */
juce::StringArray filesUnder (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

/** Pixels of the two images, of one size, that differ by more than a little in any channel. */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 24 || std::abs (p.getGreen() - q.getGreen()) > 24 || std::abs (p.getBlue() - q.getBlue()) > 24)
                ++count;
        }
    return count;
}

/** The warning that JUCE shows for a title and a message, drawn here as the app draws it. */
juce::Image warningBox (const juce::String& title, const juce::String& message)
{
    std::unique_ptr<juce::AlertWindow> box (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (title, message, "OK", {}, {}, juce::MessageBoxIconType::WarningIcon, 1, nullptr));
    return box->createComponentSnapshot (box->getLocalBounds());
}
/** A state (about 12 KB), as the app saves one, of the default rack with the fast compressor's
    threshold at the given value. */
bool writeStateWithFastThreshold (const juce::File& file, float thresholdDb)
{
    LumLumAudioProcessor processor;
    auto* thresh = processor.apvts.getParameter ("fast_thresh");
    thresh->setValueNotifyingHost (thresh->convertTo0to1 (thresholdDb));
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return file.replaceWithData (block.getData(), block.getSize());
}

/** The fast compressor's threshold of a state, as the processor reads it. */
float fastThresholdOf (const juce::MemoryBlock& state)
{
    LumLumAudioProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    auto* thresh = processor.apvts.getParameter ("fast_thresh");
    return thresh->convertFrom0to1 (thresh->getValue());
}
} // namespace

TEST (StandaloneStateApp, SavingAStateBeyondTheFileSizeLimitKeepsTheGoodFileAndSaysWhy)
{
    SKIP_IF_MISSING (! canDriveApp(), "needs the built app, Xvfb, xdotool, xprop and ImageMagick's import");

    // A good state file (about 12 KB) from an earlier save.
    TemporaryHome states;
    const auto good = states.dir.getChildFile ("Good.state");
    ASSERT_TRUE (writeStateWithFastThreshold (good, -30.0f));
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));
    ASSERT_GT (goodBytes.getSize(), (size_t) fileSizeLimitKb * 1024u);

    // The chooser opens on the file last used: the good one.
    CappedApp app (settingsWithLastStateFile (good));
    ASSERT_TRUE (app.started()) << "no screen of its own, or the app did not start";
    ASSERT_TRUE (app.openAndCap()) << "no window, or its file size could not be capped:\n"
                                   << tailOf (appLog (app.home.dir));

    const auto chooser = app.openSaveStateChooser();
    ASSERT_NE (chooser, 0ul) << "\"Save current state...\" opened no file chooser; the screen: " << app.screenshot ("state-save-menu");
    // Save, on the file named in the chooser; then Overwrite.
    const auto overwrite = app.answer (chooser, "Return", "Save current state", "File already exists");
    ASSERT_NE (overwrite, 0ul) << "no question before replacing the file; the screen: " << app.screenshot ("state-save-chooser");
    const auto warning = app.answer (overwrite, "Return", "File already exists", "Error whilst saving");
    ASSERT_NE (warning, 0ul) << "the failed save showed nothing; the screen: " << app.screenshot ("state-save-failed");
    const auto shown = app.capture (warning);
    const auto expected = warningBox ("Error whilst saving", "Could not write " + good.getFullPathName());
    ASSERT_TRUE (shown.isValid());
    ASSERT_EQ (shown.getBounds(), expected.getBounds());
    // Drawn by the same code with the same fonts: a letter more or less shows in far more pixels.
    EXPECT_LE (differingPixels (shown, expected), 16)
        << "the warning does not read \"Could not write " << good.getFullPathName() << "\"";

    // The good file is whole, and nothing is left beside it.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    EXPECT_EQ (bytes.getSize(), goodBytes.getSize());
    EXPECT_TRUE (bytes == goodBytes);
    EXPECT_EQ (filesUnder (states.dir), juce::StringArray { "Good.state" });

    ASSERT_TRUE (app.keysAt (warning, { "Return" }));
    ASSERT_TRUE (app.closeMainWindow()) << "the app did not end after its window was closed";
    ASSERT_TRUE (WIFEXITED (app.app->status)) << "ended by signal " << WTERMSIG (app.app->status) << ":\n"
                                              << tailOf (appLog (app.home.dir));
    EXPECT_EQ (WEXITSTATUS (app.app->status), 0);

    // The settings, too large to save under the limit, are those the app found.
    EXPECT_EQ (filesUnder (settingsFile (app.home.dir).getParentDirectory()), juce::StringArray { settingsFile (app.home.dir).getFileName() });
    EXPECT_EQ (settingsFile (app.home.dir).loadFileAsString(), settingsWithLastStateFile (good));
}

// The settings that hold a state are about 17 KB: beyond the limit, their save at quitting fails.
// The app ends as usual, the settings it found stay as they were, and no temporary settings file
// is left beside them.
TEST (StandaloneStateApp, QuittingBeyondTheFileSizeLimitEndsNormallyAndKeepsTheSettings)
{
    SKIP_IF_MISSING (! canDriveApp(), "needs the built app, Xvfb, xdotool, xprop and ImageMagick's import");

    TemporaryHome states;
    const auto settings = settingsWithLastStateFile (states.dir.getChildFile ("Any.state"));
    CappedApp app (settings);
    ASSERT_TRUE (app.started()) << "no screen of its own, or the app did not start";
    ASSERT_TRUE (app.openAndCap()) << "no window, or its file size could not be capped:\n"
                                   << tailOf (appLog (app.home.dir));
    std::this_thread::sleep_for (std::chrono::seconds (2));

    ASSERT_TRUE (app.closeMainWindow()) << "the app did not end after its window was closed";
    ASSERT_TRUE (WIFEXITED (app.app->status)) << "ended by signal " << WTERMSIG (app.app->status) << ":\n"
                                              << tailOf (appLog (app.home.dir));
    EXPECT_EQ (WEXITSTATUS (app.app->status), 0) << tailOf (appLog (app.home.dir));

    const auto config = settingsFile (app.home.dir).getParentDirectory();
    EXPECT_EQ (filesUnder (config), juce::StringArray { settingsFile (app.home.dir).getFileName() });
    EXPECT_EQ (settingsFile (app.home.dir).loadFileAsString(), settings);
}

// "Load a saved state..." reads a state file into the app, which keeps it as its own state at
// quitting; a file far larger than any state is refused unread, with JUCE's own warning.
TEST (StandaloneStateApp, LoadingAStateTakesAGoodFileAndRefusesOneFarLargerThanAnyState)
{
    SKIP_IF_MISSING (! canDriveApp(), "needs the built app, Xvfb, xdotool, xprop and ImageMagick's import");

    TemporaryHome states;
    const auto good = states.dir.getChildFile ("Good.state");
    ASSERT_TRUE (writeStateWithFastThreshold (good, -30.0f));

    {
        juce::MemoryBlock fresh;
        LumLumAudioProcessor().getStateInformation (fresh);
        ASSERT_NE (fastThresholdOf (fresh), -30.0f);
    }

    // A good file, chosen in the chooser that opens on it, becomes the app's state.
    {
        CappedApp app (settingsWithLastStateFile (good));
        ASSERT_TRUE (app.started()) << "no screen of its own, or the app did not start";
        ASSERT_TRUE (app.open()) << "no window:\n"
                                 << tailOf (appLog (app.home.dir));
        const auto chooser = app.openLoadStateChooser();
        ASSERT_NE (chooser, 0ul) << "\"Load a saved state...\" opened no file chooser; the screen: " << app.screenshot ("state-load-menu");
        ASSERT_TRUE (app.dismiss (chooser, "Return", "Load a saved state")) << "the chooser took no Return; the screen: " << app.screenshot ("state-load-chooser");
        EXPECT_EQ (app.window ("Error whilst loading", 3), 0ul) << "the good file was refused";
        ASSERT_TRUE (app.closeMainWindow()) << "the app did not end after its window was closed";

        const auto settings = juce::parseXML (settingsFile (app.home.dir));
        ASSERT_NE (settings, nullptr);
        const auto* kept = settings->getChildByAttribute ("name", "filterState");
        ASSERT_NE (kept, nullptr) << "the app kept no state";
        juce::MemoryBlock block;
        ASSERT_TRUE (block.fromBase64Encoding (kept->getStringAttribute ("val")));
        EXPECT_FLOAT_EQ (fastThresholdOf (block), -30.0f);
    }

    // 256 MB (no state is more than a few KB): refused, with the warning JUCE gives for a file
    // it cannot read.
    const auto huge = states.dir.getChildFile ("Huge.state");
    ASSERT_TRUE (huge.create());
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 256u << 20);
    {
        CappedApp app (settingsWithLastStateFile (huge));
        ASSERT_TRUE (app.started()) << "no screen of its own, or the app did not start";
        ASSERT_TRUE (app.open()) << "no window:\n"
                                 << tailOf (appLog (app.home.dir));
        const auto chooser = app.openLoadStateChooser();
        ASSERT_NE (chooser, 0ul) << "\"Load a saved state...\" opened no file chooser; the screen: " << app.screenshot ("state-load-menu");
        const auto warning = app.answer (chooser, "Return", "Load a saved state", "Error whilst loading");
        ASSERT_NE (warning, 0ul) << "the huge file was not refused; the screen: " << app.screenshot ("state-load-huge");
        const auto shown = app.capture (warning);
        const auto expected = warningBox ("Error whilst loading", "Couldn't read from the specified file!");
        ASSERT_TRUE (shown.isValid());
        ASSERT_EQ (shown.getBounds(), expected.getBounds());
        EXPECT_LE (differingPixels (shown, expected), 16);
        ASSERT_TRUE (app.keysAt (warning, { "Return" }));
        ASSERT_TRUE (app.closeMainWindow()) << "the app did not end after its window was closed";
    }
}
