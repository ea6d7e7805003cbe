// Starts the built standalone app as a user would, on the test run's X display, and closes
// it through its window. Where a JACK server can run without hardware, audio goes through it.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include "support/AppDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace testsupport;

namespace
{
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
