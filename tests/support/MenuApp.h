// The standalone app driven through the windows it opens rather than through the bench: the
// title bar's Options menu, the state file choosers, dialogs and warnings.
#pragma once

#include "support/AppDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace testsupport
{

/** The app on a screen of its own, with a home of its own that the test lays out before the
    start, and the Options menu's state items within reach. */
class MenuApp
{
public:
    /** Makes the home with `prepare`, then starts the app in it. */
    explicit MenuApp (const std::function<void (const juce::File& home)>& prepare)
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

    /** Runs xdotool, then makes the app read the X events that Xlib may hold in its queue. */
    bool xdotool (juce::StringArray args)
    {
        args.insert (0, "xdotool");
        const bool ok = runTool (args, env, 30000).succeeded;
        wake();
        return ok;
    }

    /** A changed property of the app's main window is new data on its connection (see
        AppDriver::wake). */
    void wake()
    {
        if (const auto main = window (appName, 10))
            runTool ({ "xprop", "-id", juce::String (main), "-f", "_LUMLUM_WAKE", "32c", "-set", "_LUMLUM_WAKE", juce::String (++wakes) }, env, 30000);
    }

    /** Opens the title bar's Options menu and clicks "Save current state..." or "Load a saved
        state...", until the file chooser of that title ("Save current state", "Load a saved
        state") shows; its window, or 0. The Options button sits at the title bar's left end
        and opens on the press; the menu is a window of its own, laid out by JUCE's default
        look, with "Save current state..." after the first item and a separator, and "Load a
        saved state..." below it. A loaded machine may take a while to open the menu, or to
        follow the pointer onto the item before the click. */
    unsigned long openStateChooser (const juce::String& title)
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
            if (menu != 0)
                xdotool ({ "mousemove", "--window", juce::String (menu), "40", juce::String (centre), "sleep", "0.5", "click", "1" });
            if (const auto chooser = window (title, 30))
                return chooser;
        }
        return 0;
    }

    /** The whole screen as it is, left in the screenshot folder for a failure's message. */
    juce::String screenshot (const juce::String& name)
    {
        const auto file = screenshotFolder().getNonexistentChildFile (name, ".png");
        file.getParentDirectory().createDirectory();
        runTool ({ "import", "-window", "root", "png:" + file.getFullPathName() }, env, 30000);
        return file.getFullPathName();
    }

    VirtualScreen screen;
    WindowCloser closer { screen.displayName() };
    TemporaryHome home;
    std::map<juce::String, juce::String> env;
    std::unique_ptr<Child> app;
    int wakes = 0;
};

} // namespace testsupport
