// Starts the built standalone app as a user would, on the test run's X display, and closes
// it through its window. Where a JACK server can run without hardware, audio goes through it.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <thread>

extern char** environ;

namespace
{
const juce::String appName ("Lum Lum Vuravazovi");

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

juce::File findTool (const char* name)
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

ToolResult runTool (const juce::StringArray& args, const std::map<juce::String, juce::String>& env, int timeoutMs)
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

/** A directory of its own for the app's home, removed at the end. */
struct TemporaryHome
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumlum-home", "", false);
    TemporaryHome() { dir.createDirectory(); }
    ~TemporaryHome() { dir.deleteRecursively(); }
};

/** The X window of the app's process once it is visible, or 0. */
unsigned long waitForWindow (pid_t pid, int timeoutSeconds)
{
    const auto found = runTool ({ "timeout", juce::String (timeoutSeconds), "xdotool", "search", "--sync", "--onlyvisible", "--pid", juce::String (pid), "--name", appName },
                                {},
                                (timeoutSeconds + 5) * 1000)
                           .output;
    return (unsigned long) found.trim().upToFirstOccurrenceOf ("\n", false, false).getLargeIntValue();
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
    WindowCloser()
    {
        if (x.usable() && (display = x.openDisplay (nullptr)) != nullptr)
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

juce::File settingsFile (const juce::File& home)
{
    return home.getChildFile (".config").getChildFile (appName + ".settings");
}

/** Closes the app through its window and expects a clean exit that saved its settings. */
juce::File appLog (const juce::File& home)
{
    return home.getChildFile ("app.log");
}

/** The app's last lines, to show why it failed. */
juce::String tailOf (const juce::File& log)
{
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeRange (0, lines.size() - 30);
    return lines.joinIntoString ("\n");
}

void closeAndExpectCleanExit (WindowCloser& closer, Child& app, const juce::File& home)
{
    // The app may replace its top-level window while it settles (a new size, a new editor),
    // so the window is looked up again for each request to close.
    bool ended = false;
    for (int attempt = 0; attempt < 4 && ! ended; ++attempt)
    {
        const auto window = waitForWindow (app.pid, 10);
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

/** A JACK server of its own on the dummy backend (real-time audio blocks without any hardware).

    JACK keeps a registry of at most eight servers in shared memory. A server that
    ends without unregistering (killed outright, or left behind by a killed test process) keeps
    its entry until a server of the same name starts again, and once eight are left the next
    server fails with "Too many servers already active". So this server is always stopped as
    JACK expects (SIGTERM, then a wait), it goes down with the test process, and entries that
    earlier runs of this test left behind are reclaimed when the registry is full. */
class JackServer
{
public:
    static inline const juce::String namePrefix { "lumlum" };

    explicit JackServer (juce::String serverName) : name (std::move (serverName)) {}
    ~JackServer()
    {
        stop();
        log.deleteFile();
    }

    /** Environment for every JACK client of this server; none may start a server of its own. */
    std::map<juce::String, juce::String> clientEnvironment() const
    {
        return { { "JACK_DEFAULT_SERVER", name }, { "JACK_NO_START_SERVER", "1" } };
    }

    /** Starts the server and waits until a client sees its ports. On failure `failure` holds why,
        in jackd's own words. */
    bool start (int timeoutMs)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (launch (timeoutMs))
                return true;
            if (! failure.contains ("Too many servers"))
                return false;
            reclaimLeftovers (name);
        }
        return false;
    }

    /** Stops the server gracefully, so that it leaves the registry and removes its own files. */
    void stop()
    {
        if (process == nullptr)
            return;
        process->signal (SIGTERM);
        const bool ended = process->waitForExit (15000);
        process.reset(); // kills a server that did not end

        // A killed server leaves its socket and semaphores behind; they carry its name, which no
        // other live server can have.
        std::error_code ignored;
        if (! ended)
            for (const auto& entry : std::filesystem::directory_iterator ("/dev/shm", ignored))
                if (juce::String (entry.path().filename().string()).contains ("_" + name + "_") && ! entry.is_directory (ignored))
                    std::filesystem::remove (entry.path(), ignored);
    }

    const juce::String name;
    juce::String failure;

private:
    bool launch (int timeoutMs)
    {
        stop();
        log.deleteFile();
        // A server that its test process leaves behind would hold its registry entry for good:
        // it gets SIGTERM when the test process ends, however that ends.
        juce::StringArray args;
        if (findTool ("setpriv").existsAsFile())
            args.addArray ({ "setpriv", "--pdeathsig", "TERM" });
        // -r: no real-time scheduling, which needs privileges; -t: a client timeout that a
        // loaded machine does not reach.
        args.addArray ({ "jackd", "-n", name, "-r", "-t", "30000", "-d", "dummy", "-r", "48000", "-p", "512" });
        process = std::make_unique<Child> (args, clientEnvironment(), log);
        if (! process->started())
        {
            failure = "jackd could not be started";
            return false;
        }

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (process->waitForExit (0))
            {
                failure = "jackd ended while starting:\n" + log.loadFileAsString();
                process.reset();
                return false;
            }
            const auto ports = runTool ({ "jack_lsp", "-s", name }, clientEnvironment(), 10000);
            if (ports.succeeded && ports.output.contains ("system:playback_1"))
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        }
        failure = "jackd did not take clients within " + juce::String (timeoutMs / 1000) + " s:\n" + log.loadFileAsString();
        return false;
    }

    /** Starts and stops a server under each name that earlier runs of this test registered:
        a dead one's entry is reclaimed, a live one (another run's) refuses and is left alone. */
    static void reclaimLeftovers (const juce::String& ownName)
    {
        juce::MemoryBlock registry;
        juce::File ("/dev/shm/jack-shm-registry").loadFileAsData (registry);
        const std::string text (static_cast<const char*> (registry.getData()), registry.getSize());
        const std::string key = "jack-" + std::to_string (getuid()) + ":" + namePrefix.toStdString();
        for (auto at = text.find (key); at != std::string::npos; at = text.find (key, at + 1))
        {
            const auto start = at + key.size() - (size_t) namePrefix.length();
            const auto end = text.find (':', start);
            if (end == std::string::npos || end - start > 64)
                continue;
            const juce::String leftover (text.substr (start, end - start));
            if (leftover != ownName && leftover.substring (namePrefix.length()).containsOnly ("0123456789"))
            {
                JackServer reclaim (leftover);
                reclaim.launch (15000);
            }
        }
    }

    juce::File log = juce::File::createTempFile (".jackd.log");
    std::unique_ptr<Child> process;
};

/** The first port whose name starts with the text, once the JACK server of the environment
    lists it (a client opens its ports a moment after it connects), or empty. */
juce::String waitForPort (const std::map<juce::String, juce::String>& jackEnv, const juce::String& start, int timeoutMs = 60000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    do
    {
        for (auto& line : juce::StringArray::fromLines (runTool ({ "jack_lsp" }, jackEnv, 10000).output))
            if (line.startsWith (start))
                return line.trim();
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    } while (juce::Time::getMillisecondCounter() < deadline);
    return {};
}

bool canRunApp()
{
    return juce::File (LUMLUM_STANDALONE_APP).existsAsFile() && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
           && findTool ("xdotool").existsAsFile() && findTool ("timeout").existsAsFile();
}
} // namespace

TEST (StandaloneApp, OpensItsWindowAndClosesCleanly)
{
    if (! canRunApp())
        GTEST_SKIP() << "needs the built app, an X display (DISPLAY), libX11 and xdotool";

    WindowCloser closer;
    ASSERT_TRUE (closer.ready());
    TemporaryHome home;
    Child app ({ LUMLUM_STANDALONE_APP }, { { "HOME", home.dir.getFullPathName() } }, appLog (home.dir));
    ASSERT_TRUE (app.started());

    const auto window = waitForWindow (app.pid, 90);
    ASSERT_NE (window, 0ul) << "no visible window named \"" << appName << "\"";
    EXPECT_TRUE (app.running());

    closeAndExpectCleanExit (closer, app, home.dir);

    // Input and output may feed back: the live input starts muted until the user allows it.
    EXPECT_TRUE (settingsFile (home.dir).loadFileAsString().contains ("<VALUE name=\"shouldMuteInput\" val=\"1\"/>"));
}

TEST (StandaloneApp, ProcessesAudioOnAJackServer)
{
    if (! canRunApp())
        GTEST_SKIP() << "needs the built app, an X display (DISPLAY), libX11 and xdotool";
    for (const char* tool : { "jackd", "jack_lsp", "jack_connect", "jack_metro", "jack_rec" })
        if (! findTool (tool).existsAsFile())
            GTEST_SKIP() << "JACK is not installed here (no " << tool << "; Debian's jackd2 has it)";

    JackServer jack (JackServer::namePrefix + juce::String (getpid()));
    ASSERT_TRUE (jack.start (60000)) << jack.failure;
    const auto jackEnv = jack.clientEnvironment();

    TemporaryHome home;
    ASSERT_TRUE (settingsFile (home.dir).getParentDirectory().createDirectory());
    // The device setup the app would have saved after choosing JACK, with live input allowed.
    ASSERT_TRUE (settingsFile (home.dir)
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                       "  <VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                       "audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/></VALUE>\n"
                                       "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n</PROPERTIES>\n"));

    auto env = jackEnv;
    env["HOME"] = home.dir.getFullPathName();
    WindowCloser closer;
    ASSERT_TRUE (closer.ready());
    Child app ({ LUMLUM_STANDALONE_APP }, env, appLog (home.dir));
    ASSERT_TRUE (app.started());
    const auto window = waitForWindow (app.pid, 90);
    ASSERT_NE (window, 0ul) << "no visible window named \"" << appName << "\"";

    ASSERT_EQ (waitForPort (jackEnv, appName + ":in_1"), appName + ":in_1") << "the app did not open its JACK ports:\n"
                                                                            << runTool ({ "jack_lsp" }, jackEnv, 10000).output;

    // Clicks into the app's input, its output recorded for two seconds.
    const juce::String metro = "lumlummetro" + juce::String (getpid());
    Child clicks ({ "jack_metro", "-n", metro, "-b", "300", "-D", "50", "-A", "0.5" }, jackEnv);
    const auto metroPort = waitForPort (jackEnv, metro + ":");
    ASSERT_TRUE (metroPort.isNotEmpty()) << runTool ({ "jack_lsp" }, jackEnv, 10000).output;
    ASSERT_TRUE (runTool ({ "jack_connect", metroPort, appName + ":in_1" }, jackEnv, 10000).succeeded);

    const auto recording = juce::File::createTempFile (".wav");
    Child recorder ({ "jack_rec", "-f", recording.getFullPathName(), "-d", "2", appName + ":out_1" }, jackEnv);
    ASSERT_TRUE (recorder.waitForExit (30000)) << "jack_rec did not finish";

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (recording.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << "no recording of the app's output";
    EXPECT_GT (reader->lengthInSamples, 48000);
    juce::AudioBuffer<float> recorded (1, (int) reader->lengthInSamples);
    reader->read (&recorded, 0, (int) reader->lengthInSamples, 0, true, false);
    EXPECT_GT (recorded.getMagnitude (0, 0, recorded.getNumSamples()), 0.05f) << "the app's output stayed silent";
    reader.reset();
    recording.deleteFile();

    EXPECT_TRUE (app.running());
    closeAndExpectCleanExit (closer, app, home.dir);
    clicks.signal (SIGTERM);
    clicks.waitForExit (5000);
    jack.stop();
}
