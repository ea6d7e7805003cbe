#pragma once

// Drives the built standalone app as a user would: starts it with a home of its own (on a
// virtual screen of its own when Xvfb is there), finds its window, finds the bench inside it,
// clicks and drags at design-unit positions through xdotool (real X events), captures the
// window, closes it through the window manager protocol and reads back the state it saved.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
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

/** The X window of the app's process once it is visible, or 0: its main window, or the one
    whose title matches `name`.

    xdotool's search gives up at once when a window it is reading goes away under it, as the
    short-lived windows of a starting app do on a busy machine: the search starts again until
    the time is up. */
inline unsigned long waitForWindow (pid_t pid, int timeoutSeconds, const std::map<juce::String, juce::String>& env = {}, const juce::String& name = appName)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutSeconds * 1000u;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return 0;

        const int secondsLeft = (int) ((deadline - now + 999u) / 1000u);
        const auto found = runTool ({ "timeout", juce::String (secondsLeft), "xdotool", "search", "--sync", "--onlyvisible", "--pid", juce::String (pid), "--name", name },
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
    Window (*defaultRootWindow) (Display*) = library ? (Window (*) (Display*)) dlsym (library, "XDefaultRootWindow") : nullptr;
    Window (*createSimpleWindow) (Display*, Window, int, int, unsigned int, unsigned int, unsigned int, unsigned long, unsigned long) =
        library ? (Window (*) (Display*, Window, int, int, unsigned int, unsigned int, unsigned int, unsigned long, unsigned long)) dlsym (library, "XCreateSimpleWindow") : nullptr;
    int (*destroyWindow) (Display*, Window) = library ? (int (*) (Display*, Window)) dlsym (library, "XDestroyWindow") : nullptr;
    int (*pending) (Display*) = library ? (int (*) (Display*)) dlsym (library, "XPending") : nullptr;
    int (*nextEvent) (Display*, XEvent*) = library ? (int (*) (Display*, XEvent*)) dlsym (library, "XNextEvent") : nullptr;
    int (*connectionNumber) (Display*) = library ? (int (*) (Display*)) dlsym (library, "XConnectionNumber") : nullptr;

    ~Xlib()
    {
        if (library != nullptr)
            dlclose (library);
    }

    bool usable() const
    {
        return openDisplay && internAtom && sendEvent && flush && closeDisplay && setErrorHandler && defaultRootWindow && createSimpleWindow && destroyWindow
               && pending && nextEvent && connectionNumber;
    }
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

/** Tells when the app has taken every X event that reached it before a given moment: every
    click, key and pointer move sent before then has run through its handlers.

    The marker is the first message of a drag from another program (XdndEnter), which JUCE
    answers at once with a status message (XdndStatus) to the window named as the drag's
    source. JUCE takes the events of its X connection in the order they came, each to its end
    on the message thread, so the answer leaves only after everything that came before the
    marker. The drag offers a data type that JUCE does not take, so nothing in the app sees a
    drag: no component is asked, no data is requested, and the next marker starts afresh.
    Each wait names a source window of its own, so that an answer that comes too late for its
    own wait is never taken for a later one's. */
class EventBarrier
{
public:
    /** On the given display, or on $DISPLAY when empty. */
    explicit EventBarrier (const juce::String& displayName = {})
    {
        if (x.usable() && (display = x.openDisplay (displayName.isEmpty() ? nullptr : displayName.toRawUTF8())) != nullptr)
        {
            // A marker sent to a window that has just gone away must not end the test process.
            x.setErrorHandler ([] (Display*, XErrorEvent*)
                               { return 0; });
            enter = x.internAtom (display, "XdndEnter", False);
            status = x.internAtom (display, "XdndStatus", False);
            offered = x.internAtom (display, "_LUMLUM_NO_DATA", False);
        }
    }

    ~EventBarrier()
    {
        if (display != nullptr)
            x.closeDisplay (display);
    }

    bool ready() const { return display != nullptr && enter != None && status != None && offered != None; }

    /** Sends the marker to the app's window and waits for its answer; false when none came in
        time (the window went away, or the app is stuck). */
    bool pass (unsigned long window, int timeoutMs)
    {
        if (! ready() || window == 0)
            return false;

        const auto source = x.createSimpleWindow (display, x.defaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = enter;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) source;
        event.xclient.data.l[1] = 3L << 24; // the protocol's version 3, the types in the message
        event.xclient.data.l[2] = (long) offered;

        // The marker is sent again every quarter of a second until an answer comes: a marker
        // that Xlib took into the app's queue during another call waits there until more data
        // arrives (see AppDriver::sync), and the next one is that data. The app answers its
        // markers in turn, so any answer means that the first has been taken.
        bool answered = false;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        auto nextSend = juce::Time::getMillisecondCounter();
        for (;;)
        {
            if (juce::Time::getMillisecondCounter() >= nextSend)
            {
                // Without an event mask, the message goes to the program that made the window.
                x.sendEvent (display, window, False, NoEventMask, &event);
                x.flush (display);
                nextSend = juce::Time::getMillisecondCounter() + 250;
            }
            while (! answered && x.pending (display) > 0)
            {
                XEvent received {};
                x.nextEvent (display, &received);
                answered = received.type == ClientMessage && received.xclient.window == source && received.xclient.message_type == status;
            }
            if (answered || juce::Time::getMillisecondCounter() >= deadline)
                break;
            pollfd connection { x.connectionNumber (display), POLLIN, 0 };
            ::poll (&connection, 1, 20);
        }

        x.destroyWindow (display, source);
        x.flush (display);
        return answered;
    }

private:
    Xlib x;
    Display* display = nullptr;
    Atom enter = None, status = None, offered = None;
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
        if (screen.displayName().isEmpty() || ! closer.ready() || ! barrier.ready())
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

    /** A visible window of the app whose title matches `name` (a dialog, say), or 0. */
    unsigned long windowNamed (const juce::String& name, int timeoutSeconds = 90) { return started() ? waitForWindow (app->pid, timeoutSeconds, env, name) : 0; }

    /** How long a wait for the app may last before it counts as a fault: two minutes, which
        a sanitized build on a loaded two-core machine meets with room to spare. Every wait
        for what an action shows (a view, a colour, a size, a file) ends as soon as it is
        there, so only a fault waits that long. */
    static constexpr int patienceMs = 120000;

    /** Waits until the app has taken every event sent to it so far (see EventBarrier): the
        clicks, keys and moves have run through its handlers, and what those do at once (a
        parameter set, a view switched, a window resized) is done. What follows later, the
        next poll's or glide's drawing, is for waitUntil. False when the app did not answer
        in time.

        This also makes the app read its X events at once: JUCE reads them when its
        connection has new data, and events that Xlib has already taken into its own queue
        during another call (a pointer query, a repaint) would otherwise wait there until the
        next movement of the mouse. */
    bool sync (int timeoutMs = patienceMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        // The app may replace its window as it settles: a marker sent to one that went away is
        // never answered, and the window is looked up again.
        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (now >= deadline)
                return false;
            const auto id = window (10);
            if (id != 0 && barrier.pass (id, (int) std::min<juce::uint32> (deadline - now, 10000u)))
                return true;
        }
    }

    /** Makes the app read its X events now, and waits until it has taken them (sync). */
    void wake() { sync(); }

    /** Waits for a time, as a user would between two actions: for the test's own pacing only
        (a gesture's rhythm), never for the app to catch up; that is waitUntil's. */
    static void pause (int milliseconds) { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }

    /** Tries a condition until it holds, for at most the patience: between tries the app takes
        its events (sync), and a quarter of a second goes by for its polls and glides to draw. */
    bool waitUntil (const std::function<bool()>& condition, int timeoutMs = patienceMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (;;)
        {
            if (condition())
                return true;
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;
            pause (250);
            sync ((int) std::max<juce::int64> (1000, (juce::int64) deadline - (juce::int64) juce::Time::getMillisecondCounter()));
        }
    }

    /** Waits for a condition on the app's files (waitUntil). */
    bool waitFor (const std::function<bool()>& condition) { return waitUntil (condition); }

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

    /** Captures the window and finds the bench in it, waiting (waitUntil) for it to be drawn
        at a size that holds for two captures in a row with the app's events taken between
        them (the window settles its size as it opens and after a view change); later actions
        map through it. With a design height, only a bench of that height counts: a window
        that has not yet followed a view change or the footer can hold still for two captures
        on a loaded machine. Not found when no bench held still in time. */
    BenchPlacement locate (int designWidth = 1180, int designHeight = 0)
    {
        BenchPlacement previous;
        const bool settled = waitUntil ([&]
                                        {
                                            auto found = locateBench (capture(), designWidth);
                                            if (designHeight > 0 && std::abs (found.designHeight - (float) designHeight) > 3.0f)
                                                found = {};
                                            const bool same = found.found() && found.scale == previous.scale && found.origin == previous.origin;
                                            previous = found;
                                            return same; });
        placement = settled ? previous : BenchPlacement {};
        return placement;
    }

    const BenchPlacement& bench() const { return placement; }

    /** A left click at a design point. False when the pointer could not be put on the
        app's window there, or the app did not take the click in time. */
    bool click (juce::Point<float> design)
    {
        const auto id = pointAt (design);
        return id.isNotEmpty() && press ({ "click", "1" });
    }

    /** Two left clicks at a design point, as quick as a user's double-click (80 ms apart). */
    bool doubleClick (juce::Point<float> design)
    {
        const auto id = pointAt (design);
        return id.isNotEmpty() && press ({ "click", "--repeat", "2", "--delay", "80", "1" });
    }

    /** Left clicks at a design point, that many, the given time apart: a user clicking on
        steadily. */
    bool clicks (juce::Point<float> design, int count, int delayMs)
    {
        const auto id = pointAt (design);
        return id.isNotEmpty() && press ({ "click", "--repeat", juce::String (count), "--delay", juce::String (delayMs), "1" });
    }

    /** Holds a key down, or lets it go, named as xdotool names it. */
    bool keyDown (const juce::String& name) { return xdotool ({ "keydown", name }); }
    bool keyUp (const juce::String& name) { return xdotool ({ "keyup", name }); }

    /** Moves the pointer to a design point without pressing, and waits until the app has
        taken the move. */
    bool move (juce::Point<float> design) { return pointAt (design).isNotEmpty() && sync(); }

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

    /** Whether the window shows the colour at a design point in time (waitUntil): an action
        takes effect once the app's message thread has taken the events and the next poll or
        glide has drawn it. Right after opening, the app may still be busy with its audio
        devices while its window already shows the bench, and a loaded machine delays
        everything. On failure the window as it was is left in the screenshot folder, named
        after failureName. */
    ::testing::AssertionResult shows (juce::Point<float> design, juce::Colour expected, const char* what, const juce::String& failureName)
    {
        const auto p = placement.toWindow (design);
        const auto near = [] (int a, int b)
        { return std::abs (a - b) <= 4; };

        juce::Image image;
        juce::Colour actual;
        if (waitUntil ([&]
                       {
                           image = capture();
                           actual = image.getPixelAt (p.x, p.y);
                           return near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
                                  && near (actual.getBlue(), expected.getBlue()); }))
            return ::testing::AssertionSuccess();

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

    /** windowBounds once the app has taken every event sent to it (a drag's last move among
        them) and the window holds that size and place across one more round of its events:
        the app resizes its window as it takes a move, and may move it back onto the screen
        right after. Empty when the window did not settle in time. */
    juce::Rectangle<int> settledWindowBounds()
    {
        juce::Rectangle<int> last;
        const bool settled = waitUntil ([&]
                                        {
                                            const auto now = windowBounds();
                                            const bool same = ! now.isEmpty() && now == last;
                                            last = now;
                                            return same; });
        return settled ? last : juce::Rectangle<int>();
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

    /** The same for a pixel of the window. xdotool ends once the X server has moved the
        pointer, so the window under it is known at once. */
    juce::String pointAtPixel (juce::Point<int> p)
    {
        const auto id = window (10);
        if (id == 0)
            return {};

        runTool ({ "xdotool", "mousemove", "--window", juce::String (id), juce::String (p.x), juce::String (p.y) }, env, 30000);
        const auto where = runTool ({ "xdotool", "getmouselocation", "--shell" }, env, 30000).output;
        return where.contains ("WINDOW=" + juce::String (id)) ? juce::String (id) : juce::String();
    }

    /** Holds the left button down while the pointer moves in steps, then lets it go; moveTo
        gives xdotool's mousemove arguments for a fraction of the way (0 to 1]. Each move goes
        out once the app has taken the one before, as a user's hand follows what the app
        shows: however slowly the app goes, it takes every move, the last one before the
        release among them. */
    bool pressMoveRelease (int steps, const std::function<juce::StringArray (float)>& moveTo)
    {
        bool ok = press ({ "mousedown", "1" });
        for (int i = 1; i <= steps && ok; ++i)
        {
            juce::StringArray args { "mousemove" };
            args.addArray (moveTo ((float) i / (float) steps));
            ok = xdotool (args);
        }
        // The button is let go whatever happened, so that no later action drags.
        return xdotool ({ "mouseup", "1" }) && ok;
    }

    /** xdotool actions that press the button. Two clicks of a user's at one place are further
        apart than a double-click unless meant as one: the press waits until that time has gone
        by since the app took the last press (JUCE counts the clicks of a multi-click by the
        times that it takes them, and so does the bench's guard over its panels). */
    bool press (const juce::StringArray& args)
    {
        const auto gapMs = (double) juce::MouseEvent::getDoubleClickTimeout() + 100.0;
        const auto sinceLast = juce::Time::getMillisecondCounterHiRes() - lastPressTakenMs;
        if (sinceLast < gapMs)
            pause ((int) std::ceil (gapMs - sinceLast));
        const bool ok = xdotool (args);
        lastPressTakenMs = juce::Time::getMillisecondCounterHiRes();
        return ok;
    }

    /** Runs xdotool (which ends once the X server has taken its input), then waits until the
        app has taken the events (sync). */
    bool xdotool (juce::StringArray args)
    {
        args.insert (0, "xdotool");
        const bool ok = runTool (args, env, 30000).succeeded;
        return sync() && ok;
    }

    VirtualScreen screen;
    WindowCloser closer;
    EventBarrier barrier { screen.displayName() };
    TemporaryHome home;
    std::map<juce::String, juce::String> env;
    std::unique_ptr<Child> app;
    BenchPlacement placement;
    double lastPressTakenMs = 0.0;
};

} // namespace testsupport
