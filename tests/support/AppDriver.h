#pragma once

// Drives the built standalone app as a user would: starts it with a home of its own (on a
// virtual screen of its own when Xvfb is there), finds its window, finds the bench inside it,
// clicks and drags at design-unit positions through xdotool (real X events), captures the
// window, closes it through the window manager protocol and reads back the state it saved.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport
{

inline const juce::String appName ("Lum Lum Vuravazovi");

/** A child process with its own environment additions, killed and reaped if still running. */
class Child
{
public:
    /** Output goes to the given file (stdout and stderr alike), or nowhere. */
    Child (const juce::StringArray& args, const std::map<juce::String, juce::String>& env = {}, const juce::File& output = {})
    {
        juce::StringArray environment;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const juce::String entry (*e);
            if (env.count (entry.upToFirstOccurrenceOf ("=", false, false)) == 0)
                environment.add (entry);
        }
        for (const auto& [key, value] : env)
            environment.add (key + "=" + value);

        std::vector<std::string> argStrings, envStrings;
        for (auto& a : args)
            argStrings.push_back (a.toStdString());
        for (auto& e : environment)
            envStrings.push_back (e.toStdString());
        std::vector<char*> argv, envp;
        for (auto& a : argStrings)
            argv.push_back (a.data());
        for (auto& e : envStrings)
            envp.push_back (e.data());
        argv.push_back (nullptr);
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto out = output == juce::File() ? std::string ("/dev/null") : output.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Child()
    {
        if (running())
        {
            ::kill (pid, SIGKILL);
            waitForExit (10000);
        }
    }

    bool started() const { return pid > 0; }
    bool running() const { return pid > 0 && ! exited; }
    void signal (int sig) const
    {
        if (running())
            ::kill (pid, sig);
    }

    /** True once the child has ended within the time; its status is then in `status`. */
    bool waitForExit (int milliseconds)
    {
        for (int waited = 0; ! exited && pid > 0; waited += 20)
        {
            if (waitpid (pid, &status, WNOHANG) == pid)
                exited = true;
            else if (waited >= milliseconds)
                break;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return exited;
    }

    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

inline juce::File findTool (const char* name)
{
    for (auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", ""))
    {
        juce::File f (juce::File (dir).getChildFile (name));
        if (f.existsAsFile())
            return f;
    }
    return {};
}

struct ToolResult
{
    bool succeeded = false; // ran to its end in time with exit code 0
    juce::String output;
};

inline ToolResult runTool (const juce::StringArray& args, const std::map<juce::String, juce::String>& env, int timeoutMs)
{
    const auto out = juce::File::createTempFile (".out");
    ToolResult result;
    {
        Child child (args, env, out);
        if (child.started() && child.waitForExit (timeoutMs))
            result.succeeded = WIFEXITED (child.status) && WEXITSTATUS (child.status) == 0;
    }
    result.output = out.loadFileAsString();
    out.deleteFile();
    return result;
}

/** A directory of its own for the app's home, removed at the end. Its name carries the test
    process's id: ctest runs the app tests side by side, and two processes that looked for a free
    name at once would otherwise share one, and each remove the other's files at its end. */
struct TemporaryHome
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumlum-home-" + juce::String ((int) ::getpid()), "", false);
    TemporaryHome() { dir.createDirectory(); }
    ~TemporaryHome() { dir.deleteRecursively(); }
};

/** The X window of the app's process once it is visible, or 0.

    xdotool's search gives up at once when a window it is reading goes away under it, as the
    short-lived windows of a starting app do on a busy machine: the search starts again until
    the time is up. */
inline unsigned long waitForWindow (pid_t pid, int timeoutSeconds, const std::map<juce::String, juce::String>& env = {})
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutSeconds * 1000u;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return 0;

        const int secondsLeft = (int) ((deadline - now + 999u) / 1000u);
        const auto found = runTool ({ "timeout", juce::String (secondsLeft), "xdotool", "search", "--sync", "--onlyvisible", "--pid", juce::String (pid), "--name", appName },
                                    env,
                                    (secondsLeft + 5) * 1000)
                               .output;
        const auto window = (unsigned long) found.trim().upToFirstOccurrenceOf ("\n", false, false).getLargeIntValue();
        if (window != 0)
            return window;

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }
}

/** Xlib, loaded at run time as JUCE itself does. */
struct Xlib
{
    void* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    Display* (*openDisplay) (const char*) = library ? (Display * (*) (const char*) ) dlsym (library, "XOpenDisplay") : nullptr;
    Atom (*internAtom) (Display*, const char*, Bool) = library ? (Atom (*) (Display*, const char*, Bool)) dlsym (library, "XInternAtom") : nullptr;
    Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = library ? (Status (*) (Display*, Window, Bool, long, XEvent*)) dlsym (library, "XSendEvent") : nullptr;
    int (*flush) (Display*) = library ? (int (*) (Display*)) dlsym (library, "XFlush") : nullptr;
    int (*closeDisplay) (Display*) = library ? (int (*) (Display*)) dlsym (library, "XCloseDisplay") : nullptr;
    using ErrorHandler = int (*) (Display*, XErrorEvent*);
    ErrorHandler (*setErrorHandler) (ErrorHandler) = library ? (ErrorHandler (*) (ErrorHandler)) dlsym (library, "XSetErrorHandler") : nullptr;

    ~Xlib()
    {
        if (library != nullptr)
            dlclose (library);
    }

    bool usable() const { return openDisplay && internAtom && sendEvent && flush && closeDisplay && setErrorHandler; }
};

/** Closes windows as a window manager's close button does (a WM_DELETE_WINDOW message).

    JUCE takes part in that protocol only when the WM_PROTOCOLS atom already exists as it
    starts. A bare Xvfb has no window manager to create it, and it forgets every atom when
    its last client leaves, so the closer creates both atoms and stays connected from before
    the app starts until it has closed it. */
class WindowCloser
{
public:
    /** On the given display, or on $DISPLAY when empty. */
    explicit WindowCloser (const juce::String& displayName = {})
    {
        if (x.usable() && (display = x.openDisplay (displayName.isEmpty() ? nullptr : displayName.toRawUTF8())) != nullptr)
        {
            // A window that has just gone away must not end the test process (Xlib's default).
            x.setErrorHandler ([] (Display*, XErrorEvent*)
                               { return 0; });
            protocols = x.internAtom (display, "WM_PROTOCOLS", False);
            deleteWindow = x.internAtom (display, "WM_DELETE_WINDOW", False);
        }
    }

    ~WindowCloser()
    {
        if (display != nullptr)
            x.closeDisplay (display);
    }

    bool ready() const { return display != nullptr && protocols != None && deleteWindow != None; }

    bool close (unsigned long window)
    {
        if (! ready())
            return false;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        const bool sent = x.sendEvent (display, window, False, NoEventMask, &event) != 0;
        x.flush (display);
        return sent;
    }

private:
    Xlib x;
    Display* display = nullptr;
    Atom protocols = None, deleteWindow = None;
};

inline juce::File settingsFile (const juce::File& home)
{
    return home.getChildFile (".config").getChildFile (appName + ".settings");
}

inline juce::File appLog (const juce::File& home)
{
    return home.getChildFile ("app.log");
}

/** The app's last lines, to show why it failed. */
inline juce::String tailOf (const juce::File& log)
{
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeRange (0, lines.size() - 30);
    return lines.joinIntoString ("\n");
}

/** Closes the app through its window and expects a clean exit that saved its settings. */
inline void closeAndExpectCleanExit (WindowCloser& closer, Child& app, const juce::File& home, const std::map<juce::String, juce::String>& env = {})
{
    // The app may replace its top-level window while it settles (a new size, a new editor),
    // so the window is looked up again for each request to close.
    bool ended = false;
    for (int attempt = 0; attempt < 4 && ! ended; ++attempt)
    {
        const auto window = waitForWindow (app.pid, 10, env);
        if (window != 0)
            closer.close (window);
        ended = app.waitForExit (window != 0 ? 10000 : 1000);
    }
    if (! ended)
    {
        app.signal (SIGKILL);
        FAIL() << "the app did not end after its window was closed:\n"
               << tailOf (appLog (home));
    }
    ASSERT_TRUE (WIFEXITED (app.status)) << "ended by signal " << WTERMSIG (app.status) << ":\n"
                                         << tailOf (appLog (home));
    EXPECT_EQ (WEXITSTATUS (app.status), 0) << tailOf (appLog (home));

    // Closing the window stores the processor state in the app's own settings file.
    const auto settings = settingsFile (home).loadFileAsString();
    EXPECT_TRUE (settings.contains ("filterState")) << settings;
}

/** The built app, an X display and the window tools are all there. */
inline bool canRunApp()
{
    return juce::File (LUMLUM_STANDALONE_APP).existsAsFile() && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
           && findTool ("xdotool").existsAsFile() && findTool ("timeout").existsAsFile();
}

/** What driving the app needs beyond canRunApp: a virtual screen of its own and a way to
    capture a window. */
inline bool canDriveApp()
{
    return canRunApp() && findTool ("Xvfb").existsAsFile() && findTool ("import").existsAsFile() && findTool ("xprop").existsAsFile();
}

/** Where the bench stands in a capture of the app's window. */
struct BenchPlacement
{
    juce::Point<float> origin; // window pixel of the bench's design point (0, 0)
    float scale = 0.0f; // window pixels per design unit
    float designHeight = 0.0f; // the bench's height in design units, as drawn

    bool found() const { return scale > 0.0f; }

    /** The window pixel of a design point of the bench (the pixel whose area holds it). */
    juce::Point<int> toWindow (juce::Point<float> design) const
    {
        return { (int) std::floor (origin.x + design.x * scale), (int) std::floor (origin.y + design.y * scale) };
    }
};

/** Finds the bench in a capture of the window: the bounding box of its surface colour
    (0xffd5cdba), which fills the bench inside its one-unit outline and nothing outside it.
    designWidth is the bench's width in design units in the view shown. */
inline BenchPlacement locateBench (const juce::Image& capture, int designWidth = 1180)
{
    const juce::Colour surface (0xffd5cdba);
    int left = capture.getWidth(), top = capture.getHeight(), right = -1, bottom = -1;

    const juce::Image::BitmapData data (capture, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < capture.getHeight(); ++y)
        for (int x = 0; x < capture.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            if (std::abs (c.getRed() - surface.getRed()) <= 2 && std::abs (c.getGreen() - surface.getGreen()) <= 2
                && std::abs (c.getBlue() - surface.getBlue()) <= 2)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
        }

    BenchPlacement placement;
    if (right < left + 100)
        return placement;

    // The outermost pixels are the outline's, blended with the surface: the bench starts one
    // pixel before the first pure surface pixel and ends one after the last.
    placement.scale = (float) (right - left + 3) / (float) designWidth;
    placement.origin = { (float) left - 1.0f, (float) top - 1.0f };
    placement.designHeight = (float) (bottom - top + 3) / placement.scale;
    return placement;
}

/** The folder that app tests leave their screenshots in: $LUMLUM_SCREENSHOTS, or
    "screenshots" in the working directory (build/test/tests under ctest). */
inline juce::File screenshotFolder()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("LUMLUM_SCREENSHOTS", {});
    return configured.isNotEmpty() ? juce::File (configured) : juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots");
}

/** A virtual 1920 x 1080 screen of its own, so that no other test's windows or pointer moves
    get in the way. */
class VirtualScreen
{
public:
    VirtualScreen()
    {
        // Xvfb picks a free display and writes its number to the given descriptor: stdout,
        // which the child sends to a file.
        server = std::make_unique<Child> (juce::StringArray { "Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp" }, std::map<juce::String, juce::String> {}, numberFile.getFile());
        for (int waited = 0; waited < 15000 && server->running(); waited += 50)
        {
            // Its complaints about displays in use go to the same file; the number has a
            // line of its own.
            juce::StringArray lines;
            lines.addLines (numberFile.getFile().loadFileAsString());
            for (const auto& line : lines)
            {
                if (line.isNotEmpty() && line.containsOnly ("0123456789"))
                {
                    name = ":" + line;
                    return;
                }
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            server->waitForExit (0);
        }
    }

    ~VirtualScreen()
    {
        if (server != nullptr)
        {
            server->signal (SIGTERM);
            server->waitForExit (5000);
        }
    }

    /** ":N", or empty when the server did not start. */
    const juce::String& displayName() const { return name; }

private:
    juce::TemporaryFile numberFile;
    std::unique_ptr<Child> server;
    juce::String name;
};

/** The app started on a screen of its own with a fresh home, and a user's mouse. Positions
    are design units of the bench, mapped through the bench's place in the last capture. */
class AppDriver
{
public:
    /** Extra environment variables for the app, and the text of the settings file it finds
        on its first start (an audio setup, say), if any. */
    explicit AppDriver (const std::map<juce::String, juce::String>& extraEnv = {}, const juce::String& settings = {})
        : closer (screen.displayName())
    {
        if (screen.displayName().isEmpty() || ! closer.ready())
            return;

        if (settings.isNotEmpty())
        {
            settingsFile (home.dir).getParentDirectory().createDirectory();
            settingsFile (home.dir).replaceWithText (settings);
        }

        env = extraEnv;
        env["DISPLAY"] = screen.displayName();
        env["HOME"] = home.dir.getFullPathName();
        // The desktop's trash and data live under that home too, whatever the test's own
        // environment says.
        env["XDG_DATA_HOME"] = home.dir.getChildFile (".local/share").getFullPathName();
        app = std::make_unique<Child> (juce::StringArray { LUMLUM_STANDALONE_APP }, env, appLog (home.dir));
    }

    bool started() const { return app != nullptr && app->started(); }
    const juce::File& homeFolder() const { return home.dir; }
    juce::String log() const { return tailOf (appLog (home.dir)); }

    /** The app's visible window, looked up afresh (the app may replace it), or 0. */
    unsigned long window (int timeoutSeconds = 90) { return started() ? waitForWindow (app->pid, timeoutSeconds, env) : 0; }

    /** Makes the app read its X events now.

        JUCE reads X events when its connection has new data. Events that Xlib has already
        taken into its own queue during another call (a pointer query, a repaint) wait there
        until more data arrives, so a click with nothing after it may wait for the next
        movement of the mouse. A changed property of the app's window is such data and changes
        nothing else. */
    void wake()
    {
        if (const auto id = window (10))
            runTool ({ "xprop", "-id", juce::String (id), "-f", "_LUMLUM_WAKE", "32c", "-set", "_LUMLUM_WAKE", juce::String (++wakes) }, env, 30000);
    }

    /** Waits as a user would between actions, for repaints and glides to finish. */
    static void pause (int milliseconds) { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }

    /** Waits up to half a minute for a condition on the app's files, waking the app as it
        waits: a click may sit in its X queue until something else arrives. */
    bool waitFor (const std::function<bool()>& condition)
    {
        for (int waited = 0; waited < 30000; waited += 250)
        {
            if (condition())
                return true;
            pause (250);
            wake();
        }
        return condition();
    }

    /** A capture of the window's contents, or an invalid image. */
    juce::Image capture()
    {
        const auto id = window (10);
        if (id == 0)
            return {};

        juce::TemporaryFile file (".png");
        if (! runTool ({ "import", "-window", juce::String (id), "png:" + file.getFile().getFullPathName() }, env, 30000).succeeded)
            return {};
        return juce::ImageFileFormat::loadFrom (file.getFile());
    }

    /** Captures the window and finds the bench in it, waiting up to a minute for it to be
        drawn at a size that holds for two captures in a row (the window settles its size as
        it opens and after a view change); later actions map through it. With a design height,
        only a bench of that height counts: a window that has not yet followed a view change
        or the footer can hold still for two captures on a loaded machine. */
    BenchPlacement locate (int designWidth = 1180, int designHeight = 0)
    {
        BenchPlacement previous;
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        for (bool first = true; first || juce::Time::getMillisecondCounter() < deadline; first = false)
        {
            if (! first)
            {
                // The action that changes the size may still wait in Xlib's queue (see wake).
                pause (250);
                wake();
            }
            placement = locateBench (capture(), designWidth);
            const bool heightFits = designHeight <= 0 || std::abs (placement.designHeight - (float) designHeight) <= 3.0f;
            if (! heightFits)
                placement = {};
            if (placement.found() && placement.scale == previous.scale && placement.origin == previous.origin)
                break;
            previous = placement;
        }
        return placement;
    }

    const BenchPlacement& bench() const { return placement; }

    /** A left click at a design point. False when the pointer could not be put on the
        app's window there. */
    bool click (juce::Point<float> design)
    {
        const auto id = pointAt (design);
        return id.isNotEmpty() && xdotool ({ "click", "1" });
    }

    /** Two left clicks at a design point, as quick as a user's double-click (80 ms apart). */
    bool doubleClick (juce::Point<float> design)
    {
        const auto id = pointAt (design);
        return id.isNotEmpty() && xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" });
    }

    /** Left clicks at a design point, that many, the given time apart: a user clicking on
        steadily. */
    bool clicks (juce::Point<float> design, int count, int delayMs)
    {
        const auto id = pointAt (design);
        return id.isNotEmpty() && xdotool ({ "click", "--repeat", juce::String (count), "--delay", juce::String (delayMs), "1" });
    }

    /** Holds a key down, or lets it go, named as xdotool names it. */
    bool keyDown (const juce::String& name) { return xdotool ({ "keydown", name }); }
    bool keyUp (const juce::String& name) { return xdotool ({ "keyup", name }); }

    /** Moves the pointer to a design point without pressing. */
    bool move (juce::Point<float> design)
    {
        if (pointAt (design).isEmpty())
            return false;
        wake();
        pause (300);
        return true;
    }

    /** Press at one design point, move to the other in steps, release. */
    bool drag (juce::Point<float> from, juce::Point<float> to, int steps = 16)
    {
        const auto id = pointAt (from);
        const auto moveTo = [&] (float along)
        {
            const auto p = placement.toWindow (from + (to - from) * along);
            return juce::StringArray { "--window", id, juce::String (p.x), juce::String (p.y) };
        };
        return id.isNotEmpty() && pressMoveRelease (steps, moveTo);
    }

    /** Press at a pixel of the window, move in steps to a point given in pixels from the
        window's top left as it stood at the press, and release. The pointer moves on the
        screen, so that it may go past the window's own edges and stays on its way while the
        window moves or grows under it: a drag of the window's border. False when the pointer
        could not be put on the app's window at the start. */
    bool dragWindowPixels (juce::Point<int> from, juce::Point<int> to, int steps = 16)
    {
        const auto start = windowBounds().getPosition() + from;
        const auto moveTo = [&] (float along)
        {
            const auto p = start + ((to - from).toFloat() * along).roundToInt();
            return juce::StringArray { juce::String (p.x), juce::String (p.y) };
        };
        return pointAtPixel (from).isNotEmpty() && pressMoveRelease (steps, moveTo);
    }

    /** Whether the window shows the colour at a design point within a minute: an action takes
        effect once the app's message thread has taken the events and the next poll or glide has
        drawn it. Right after opening, the app may still be busy with its audio devices while its
        window already shows the bench, and a loaded machine delays everything. On failure the
        window as it was is left in the screenshot folder, named after failureName. */
    ::testing::AssertionResult shows (juce::Point<float> design, juce::Colour expected, const char* what, const juce::String& failureName)
    {
        const auto p = placement.toWindow (design);
        const auto near = [] (int a, int b)
        { return std::abs (a - b) <= 4; };

        juce::Image image;
        juce::Colour actual;
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        for (bool first = true; first || juce::Time::getMillisecondCounter() < deadline; first = false)
        {
            if (! first)
            {
                pause (250);
                wake();
            }
            image = capture();
            actual = image.getPixelAt (p.x, p.y);
            if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
                return ::testing::AssertionSuccess();
        }

        const auto file = screenshotFolder().getNonexistentChildFile (failureName, ".png");
        file.getParentDirectory().createDirectory();
        if (image.isValid())
            if (auto out = file.createOutputStream())
                juce::PNGImageFormat().writeImageToStream (image, *out);

        return ::testing::AssertionFailure() << what << ": window pixel " << p.toString() << " (design " << design.toString() << ") is "
                                             << actual.toDisplayString (false) << ", expected " << expected.toDisplayString (false)
                                             << "; the window as it was: " << file.getFullPathName();
    }

    /** Presses and releases keys at the app, named as xdotool names them ("Escape", "Down",
        "Return", "shift+Tab"). They go to the window under the pointer. */
    bool key (const juce::String& keys) { return xdotool ({ "key", "--delay", "80", keys }); }

    /** Several key presses in turn, in one go. */
    bool keys (const juce::StringArray& names)
    {
        juce::StringArray args { "key", "--delay", "80" };
        args.addArray (names);
        return xdotool (args);
    }

    /** Types text at the app as a user would, one key after another. */
    bool type (const juce::String& text) { return xdotool ({ "type", "--delay", "60", text }); }

    /** Where the window stands on the screen and its size, in pixels; empty when it cannot be
        found. */
    juce::Rectangle<int> windowBounds()
    {
        const auto id = window (10);
        if (id == 0)
            return {};

        juce::StringArray lines;
        lines.addLines (runTool ({ "xdotool", "getwindowgeometry", "--shell", juce::String (id) }, env, 30000).output);
        std::map<juce::String, int> values;
        for (const auto& line : lines)
            values[line.upToFirstOccurrenceOf ("=", false, false)] = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        return { values["X"], values["Y"], values["WIDTH"], values["HEIGHT"] };
    }

    /** windowBounds once it has stopped changing (the same twice, 250 ms apart, for at most
        five seconds): an app under load may still be working through a drag's last moves. */
    juce::Rectangle<int> settledWindowBounds()
    {
        auto last = windowBounds();
        for (int tries = 0; tries < 20; ++tries)
        {
            pause (250);
            const auto now = windowBounds();
            if (now == last)
                break;
            last = now;
        }
        return last;
    }

    /** Writes the window's contents as a PNG. */
    bool saveScreenshot (const juce::File& file)
    {
        const auto id = window (10);
        file.getParentDirectory().createDirectory();
        return id != 0 && runTool ({ "import", "-window", juce::String (id), "png:" + file.getFullPathName() }, env, 30000).succeeded;
    }

    /** Closes the window as a user would and expects a clean exit that saved the state. */
    void closeAndExpectCleanExit()
    {
        ASSERT_TRUE (started());
        testsupport::closeAndExpectCleanExit (closer, *app, home.dir, env);
    }

    /** The processor state that the app saved as it closed, or an empty block. */
    juce::MemoryBlock savedState() const
    {
        juce::MemoryBlock block;
        if (auto xml = juce::XmlDocument::parse (settingsFile (home.dir)))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "filterState")
                    block.fromBase64Encoding (value->getStringAttribute ("val"));
        return block;
    }

private:
    /** Moves the pointer onto a design point and checks that it is over the app's window
        there; returns the window's id, or empty. */
    juce::String pointAt (juce::Point<float> design) { return pointAtPixel (placement.toWindow (design)); }

    /** The same for a pixel of the window. */
    juce::String pointAtPixel (juce::Point<int> p)
    {
        const auto id = window (10);
        if (id == 0)
            return {};

        runTool ({ "xdotool", "mousemove", "--window", juce::String (id), juce::String (p.x), juce::String (p.y) }, env, 30000);
        pause (100);
        const auto where = runTool ({ "xdotool", "getmouselocation", "--shell" }, env, 30000).output;
        return where.contains ("WINDOW=" + juce::String (id)) ? juce::String (id) : juce::String();
    }

    /** Holds the left button down while the pointer moves in steps, then lets it go; moveTo
        gives xdotool's mousemove arguments for a fraction of the way (0 to 1]. */
    bool pressMoveRelease (int steps, const std::function<juce::StringArray (float)>& moveTo)
    {
        juce::StringArray args { "mousedown", "1" };
        for (int i = 1; i <= steps; ++i)
        {
            args.addArray ({ "sleep", "0.03", "mousemove" });
            args.addArray (moveTo ((float) i / (float) steps));
        }
        args.addArray ({ "sleep", "0.1", "mouseup", "1" });
        return xdotool (args);
    }

    bool xdotool (juce::StringArray args)
    {
        args.insert (0, "xdotool");
        const bool ok = runTool (args, env, 30000).succeeded;
        wake();
        pause (300); // the message thread takes the events, the 20 Hz poll draws what follows
        return ok;
    }

    VirtualScreen screen;
    WindowCloser closer;
    TemporaryHome home;
    std::map<juce::String, juce::String> env;
    std::unique_ptr<Child> app;
    BenchPlacement placement;
    int wakes = 0;
};

} // namespace testsupport
