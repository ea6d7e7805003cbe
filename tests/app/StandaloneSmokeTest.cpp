// Starts the built standalone app as a user would, on the test run's X display, and closes
// it through its window. Where a JACK server can run without hardware, audio goes through it.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include "support/AppDriver.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;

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
    for (const char* tool : { "jackd", "jack_wait", "jack_lsp", "jack_connect", "jack_metro", "jack_rec" })
        if (! findTool (tool).existsAsFile())
            GTEST_SKIP() << "JACK is not installed here (no " << tool << "; Debian's jackd2 has it)";

    const juce::String server = "lumlum" + juce::String (getpid());
    const std::map<juce::String, juce::String> jackEnv { { "JACK_DEFAULT_SERVER", server } };

    // A server with the dummy backend: real-time audio blocks without any hardware.
    Child jackd ({ "jackd", "-n", server, "-r", "-t", "5000", "-d", "dummy", "-r", "48000", "-p", "512" }, jackEnv);
    if (! runTool ({ "jack_wait", "-s", server, "-w", "-t", "15" }, jackEnv, 20000).succeeded || ! jackd.running())
        GTEST_SKIP() << "jackd -d dummy does not run here";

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

    juce::String ports;
    for (int attempt = 0; attempt < 100 && ! ports.contains (appName + ":out_1"); ++attempt)
    {
        ports = runTool ({ "jack_lsp", "-s", server }, jackEnv, 10000).output;
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }
    ASSERT_TRUE (ports.contains (appName + ":in_1")) << "the app did not open its JACK ports:\n"
                                                     << ports;

    // Clicks into the app's input, its output recorded for two seconds.
    const juce::String metro = "lumlummetro" + juce::String (getpid());
    Child clicks ({ "jack_metro", "-n", metro, "-b", "300", "-D", "50", "-A", "0.5" }, jackEnv);
    juce::String metroPort;
    for (int attempt = 0; attempt < 50 && metroPort.isEmpty(); ++attempt)
    {
        for (auto& line : juce::StringArray::fromLines (runTool ({ "jack_lsp", "-s", server }, jackEnv, 10000).output))
            if (line.startsWith (metro + ":"))
                metroPort = line.trim();
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    ASSERT_TRUE (metroPort.isNotEmpty());
    ASSERT_TRUE (runTool ({ "jack_connect", "-s", server, metroPort, appName + ":in_1" }, jackEnv, 10000).succeeded);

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
    jackd.signal (SIGTERM);
    clicks.waitForExit (5000);
    jackd.waitForExit (10000);

    // jackd leaves its clients' shared-memory segments behind; enough of them and the next
    // run finds "too many servers". Remove this run's own, and only those.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator ("/dev/shm", ignored))
        if (juce::String (entry.path().filename().string()).contains (server) && ! entry.is_directory (ignored))
            std::filesystem::remove (entry.path(), ignored);
}
