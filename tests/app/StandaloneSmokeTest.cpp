// Starts the built standalone app as a user would, on the test run's X display, and closes
// it through its window. Where a JACK server can run without hardware, audio goes through it.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/JackRig.h"

#include <gtest/gtest.h>

using namespace testsupport;

TEST (StandaloneApp, OpensItsWindowAndClosesCleanly)
{
    SKIP_IF_MISSING (! canRunApp(), "needs the built app, an X display (DISPLAY), libX11 and xdotool");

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
    SKIP_IF_MISSING (! canRunApp(), "needs the built app, an X display (DISPLAY), libX11 and xdotool");
    JackRig jack;
    SKIP_IF_MISSING (! jack.installed(), "needs JACK (Debian's jackd2)");
    ASSERT_TRUE (jack.running()) << jack.failure();

    // The device setup the app would have saved after choosing JACK, with live input allowed.
    TemporaryHome home;
    ASSERT_TRUE (settingsFile (home.dir).getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFile (home.dir).replaceWithText (JackRig::appSettings()));

    auto env = jack.environment();
    env["HOME"] = home.dir.getFullPathName();
    WindowCloser closer;
    ASSERT_TRUE (closer.ready());
    Child app ({ LUMLUM_STANDALONE_APP }, env, appLog (home.dir));
    ASSERT_TRUE (app.started());
    const auto window = waitForWindow (app.pid, 90);
    ASSERT_NE (window, 0ul) << "no visible window named \"" << appName << "\"";

    ASSERT_TRUE (jack.waitForPort (appName + ":out_1", 20000) && jack.waitForPort (appName + ":in_1", 1000)) << "the app did not open its JACK ports";

    // Clicks into the app's input, its output recorded for two seconds.
    ASSERT_TRUE (jack.clickInto (appName + ":in_1"));
    const auto recorded = jack.record ({ appName + ":out_1" }, 2.0);
    ASSERT_EQ (recorded.getNumChannels(), 1) << "no recording of the app's output";
    EXPECT_GT (recorded.getNumSamples(), 48000);
    EXPECT_GT (recorded.getMagnitude (0, 0, recorded.getNumSamples()), 0.05f) << "the app's output stayed silent";

    EXPECT_TRUE (app.running());
    closeAndExpectCleanExit (closer, app, home.dir);
}
