// The window's own buttons in the running app, driven with a real mouse and keys (xdotool):
// once the title bar's "Options" has been used, the keys are the bench's, not the button's.
// What the app did is read from its window and from the state it saved as it closed.
#include "processor/LumLumAudioProcessor.h"
#include "support/ModelBench.h"

// After the bench's headers: Xlib's macros (KeyPress among them) would clash with their names.
#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

using testsupport::AppDriver;
using testsupport::differences;

namespace
{
// Station 01's colour, in which its rocker's brackets show while it holds the keys.
const juce::Colour station01 (0xffb02a28);

/** The design point of the middle of a window pixel, through the bench's place in the window. */
juce::Point<float> designOf (const testsupport::BenchPlacement& bench, juce::Point<int> pixel)
{
    return (pixel.toFloat() + juce::Point<float> (0.5f, 0.5f) - bench.origin) / bench.scale;
}

/** Whether some pixel of a design area of the capture is the colour, or as near it as a pixel
    mostly covered by it is: the brackets are two units thick, under two pixels at the window's
    scale, so one pixel row of each lies at least nine tenths on them. `before` is the same area
    without them. */
bool areaShows (const juce::Image& capture, const juce::Image& before, const testsupport::BenchPlacement& bench, juce::Rectangle<float> design, juce::Colour colour)
{
    const auto from = bench.toWindow (design.getTopLeft());
    const auto to = bench.toWindow (design.getBottomRight());
    for (int y = from.y; y <= to.y; ++y)
        for (int x = from.x; x <= to.x; ++x)
        {
            const auto now = capture.getPixelAt (x, y);
            const auto was = before.getPixelAt (x, y);
            const auto near = [] (juce::uint8 actual, juce::uint8 target, juce::uint8 without)
            { return std::abs ((int) actual - (int) target) <= 4 + std::abs ((int) without - (int) target) / 5; };
            if (near (now.getRed(), colour.getRed(), was.getRed()) && near (now.getGreen(), colour.getGreen(), was.getGreen())
                && near (now.getBlue(), colour.getBlue(), was.getBlue()))
                return true;
        }
    return false;
}

/** Rocker 01 as the app draws it, and whether its brackets show. */
struct Rocker01
{
    testsupport::ModelBench model;
    // The upper left bracket of the rocker's mark, a leg of 8 by 2 units along its top.
    juce::Rectangle<float> bracket;

    Rocker01()
    {
        auto& strip = model.bench.getStrip();
        const auto mark = model.bench.getLocalArea (&strip, strip.getRocker (0).getKeysMarkBounds()).toFloat();
        bracket = { mark.getX(), mark.getY(), 8.0f, 2.0f };
    }

    /** Waits up to a minute for the brackets to show; `before` is the window without them. On
        failure the window as it was is left in the screenshot folder. */
    bool showsBrackets (AppDriver& app, const juce::Image& before) const
    {
        juce::Image capture;
        for (const auto deadline = juce::Time::getMillisecondCounter() + 60000;;)
        {
            capture = app.capture();
            if (capture.isValid() && areaShows (capture, before, app.bench(), bracket, station01))
                return true;
            if (juce::Time::getMillisecondCounter() > deadline)
                break;
            AppDriver::pause (250);
            app.wake();
        }
        const auto file = testsupport::screenshotFolder().getNonexistentChildFile ("window-buttons-failure", ".png");
        file.getParentDirectory().createDirectory();
        if (capture.isValid())
            if (auto out = file.createOutputStream())
                juce::PNGImageFormat().writeImageToStream (capture, *out);
        return false;
    }
};

/** What a fresh start's sound becomes when station 01 is switched. */
::testing::AssertionResult onlyStation01Switched (AppDriver& app)
{
    LumLumAudioProcessor expected;
    auto* fast = expected.apvts.getParameter ("fast_bypass");
    fast->setValueNotifyingHost (1.0f - fast->getValue());
    const testsupport::ReloadedState reloaded (app.savedState());
    if (! reloaded.saved)
        return ::testing::AssertionFailure() << "no state saved";
    const auto changed = differences (expected, reloaded.processor);
    if (changed.isNotEmpty())
        return ::testing::AssertionFailure() << "the saved sound is not a fresh start's with station 01 switched: " << changed;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (WindowButtonsApp, AfterOptionsTheKeysAreTheBenchsAndReturnOpensNothing)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    const Rocker01 rocker;
    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();
    const auto before = app.capture();

    // "Options" stands at the left end of JUCE's title bar (26 pixels high), above the muted
    // input's bar, and opens its menu on the press; Escape closes the menu. The app takes its
    // X events in turn, so the menu is open by the time the Escape comes.
    const auto options = designOf (app.bench(), { 38, 15 });
    ASSERT_LT (options.y, 0.0f) << "the title bar stands above the bench";
    ASSERT_TRUE (app.click (options));
    ASSERT_TRUE (app.key ("Escape"));

    // Return opens nothing; Tab goes to the bench's first control, rocker 01, which shows its
    // brackets; Return there switches station 01. "Options" kept the keys before: Return
    // opened its menu again (the Tab and Return then went to the menu), and a Tab straight
    // after the Escape went to the muted input's "Settings...", where Return opened the
    // "Audio/MIDI Settings" dialog.
    ASSERT_TRUE (app.keys ({ "Return", "Tab" }));
    EXPECT_TRUE (rocker.showsBrackets (app, before)) << "rocker 01 shows no brackets after Options, Escape, Return, Tab";
    ASSERT_TRUE (app.key ("Return"));
    app.closeAndExpectCleanExit();
    EXPECT_TRUE (onlyStation01Switched (app));
}

TEST (WindowButtonsApp, OnAFreshStartTabGoesToTheFirstControl)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    const Rocker01 rocker;
    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();
    const auto before = app.capture();

    // Nothing clicked yet: the window held the keys itself, and Tab went nowhere.
    ASSERT_TRUE (app.move ({ 600.0f, 20.0f }));
    ASSERT_TRUE (app.key ("Tab"));
    EXPECT_TRUE (rocker.showsBrackets (app, before)) << "rocker 01 shows no brackets after a Tab on a fresh start";
    ASSERT_TRUE (app.key ("Return"));
    app.closeAndExpectCleanExit();
    EXPECT_TRUE (onlyStation01Switched (app));
}

TEST (WindowButtonsApp, QuittingWhileTheAudioSettingsAreOpenEndsCleanly)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();

    // The muted input's bar stands under the 26-pixel title bar, inside the window's border,
    // with "Settings..." in its right 70 pixels but 5, 20 pixels high.
    const auto width = app.capture().getWidth();
    ASSERT_GT (width, 200);
    ASSERT_TRUE (app.click (designOf (app.bench(), { width - 42, 43 })));
    ASSERT_NE (app.windowNamed ("Audio/MIDI Settings", 120), 0ul) << "the settings dialog did not open\n"
                                                                  << app.log();

    // The window's close button with the dialog still open: the dialog worked on the window's
    // device manager after the window had gone, and the app ended on a use after free.
    app.closeAndExpectCleanExit();
}
