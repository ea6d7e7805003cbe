// The app's window resized with a real mouse (xdotool) on a 1920 x 1080 screen without a window
// manager, then quit through its close button: the next start opens at exactly the size where
// the resize ended. One start after another, each from the settings the last one saved: the
// corner dragged in, the right border dragged in, and the corner dragged out until the
// screen's bottom edge stops it (from the smaller scale the last start opened at). Sizes are
// read from the window itself (xdotool).
#include "editor/BenchView.h"

#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/ModelBench.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

using testsupport::AppDriver;

TEST (WindowSizeApp, EachStartOpensAtTheSizeWhereTheLastResizeEnded)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    const int focusHeight = testsupport::ModelBench().bench.getPreferredHeight();

    // Each drag starts 7 pixels inside the window's bottom-right corner (3 inside the editor's,
    // on its resizing corner) or on the right border, 2 pixels inside the window's edge, half
    // way down; it moves the pointer by `by` pixels.
    struct Resize
    {
        const char* what;
        bool rightBorder;
        juce::Point<int> by;
    };
    const Resize resizes[] = { { "the corner dragged in", false, { -200, -196 } },
                               { "the right border dragged in", true, { -40, 0 } },
                               { "the corner dragged out past the screen's bottom edge", false, { 400, 400 } } };

    juce::String settings; // none at the first start
    juce::Rectangle<int> left; // where the last start's window was when it quit
    for (size_t start = 0; start <= std::size (resizes); ++start)
    {
        AppDriver app ({}, settings);
        ASSERT_TRUE (app.started());
        ASSERT_NE (app.window(), 0ul) << app.log();
        ASSERT_TRUE (app.locate (1180, focusHeight).found()) << app.log();
        const auto opened = app.settledWindowBounds();
        ASSERT_FALSE (opened.isEmpty());

        if (start > 0)
        {
            const auto change = juce::String (resizes[start - 1].what) + " left the window at " + left.toString() + "; the next start opens at " + opened.toString();
            EXPECT_EQ (opened.getWidth(), left.getWidth()) << change;
            EXPECT_EQ (opened.getHeight(), left.getHeight()) << change;
        }

        if (start < std::size (resizes))
        {
            const auto& resize = resizes[start];
            const auto from = resize.rightBorder ? juce::Point<int> (opened.getWidth() - 2, opened.getHeight() / 2)
                                                 : juce::Point<int> (opened.getWidth() - 7, opened.getHeight() - 7);
            ASSERT_TRUE (app.dragWindowPixels (from, from + resize.by)) << resize.what;
            ASSERT_TRUE (app.locate (1180, focusHeight).found()) << app.log();
            left = app.settledWindowBounds();
            ASSERT_GE (std::abs (left.getWidth() - opened.getWidth()), 20) << resize.what << " did not resize the window: " << opened.toString() << " became " << left.toString();
        }

        app.closeAndExpectCleanExit();
        settings = testsupport::settingsFile (app.homeFolder()).loadFileAsString();
    }
}
