// The focus view of the running app, used with a real mouse: a tile clicked, a tile dragged to
// another slot, a station switched on at its rocker and the master switch pressed; then a knob
// clicked, the ALL SIX tab chosen and arrow keys pressed, which must change nothing. What the
// app shows is read from captures of its window; what it stored, from the state it saved on
// closing. The captures are left as screenshots/focus-view.png and
// screenshots/keys-after-a-view-switch.png.
#include "editor/panels/AllSixView.h"
#include "editor/panels/DetailPlate.h"
#include "editor/panels/HeaderBar.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/AppDriver.h"
#include "support/Environment.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::AppDriver;

namespace
{
// Design units of the bench: the strip and the plate stand at x 24, the strip's slots at
// 0, 191, 381, 571, 761 and 951 in it (182, then 181 wide), its top at 525; the plate's at 689.
constexpr float stripX = 24.0f, stripY = 525.0f, plateY = 689.0f;
const float slotX[] = { 0.0f, 191.0f, 381.0f, 571.0f, 761.0f, 951.0f };

/** A point low in the tile at a chain position, clear of its texts and rocker. */
juce::Point<float> tileBody (int position) { return { stripX + slotX[position] + 90.0f, stripY + 145.0f }; }

/** A point in the colour band of an unfocused tile (7 below a raised one's top). */
juce::Point<float> tileBand (int position) { return { stripX + slotX[position] + 90.0f, stripY + 11.0f }; }

/** Whether the window shows the colour at a design point, soon enough. */
::testing::AssertionResult shows (AppDriver& app, juce::Point<float> design, juce::Colour expected, const char* what)
{
    return app.shows (design, expected, what, "focus-view-failure");
}

/** The middle of a knob on the plate of a station, asked of a plate of the same size in this
    process. */
juce::Point<float> plateKnob (int station, const char* id)
{
    LumLumAudioProcessor processor;
    ox::bench::DetailPlate plate (processor);
    plate.setSize (1132, ox::bench::DetailPlate::getPreferredHeight() + 9);
    plate.setStation (station);
    auto& knob = dynamic_cast<ox::bench::KnobCell&> (*plate.findChildWithID (id)).getKnob();
    return plate.getLocalArea (&knob, knob.getLocalBounds()).toFloat().getCentre() + juce::Point<float> (stripX, plateY);
}

/** The middle of the header's tab for a view, on a bench 1180 wide. */
juce::Point<float> viewTab (ox::bench::View view)
{
    LumLumAudioProcessor processor;
    ox::bench::HeaderBar header (processor);
    header.setSize (1132, 62);
    const auto& tabs = header.getTabs();
    return (tabs.cellBounds ((int) view) + tabs.getPosition()).toFloat().getCentre() + juce::Point<float> (24.0f, 22.0f);
}
} // namespace

TEST (FocusViewApp, TilesRockersAndTheMasterSwitchAnswerARealMouse)
{
    SKIP_IF_MISSING (! testsupport::canDriveApp(), "needs the built app, X tools (Xvfb, xdotool, xprop) and ImageMagick's import");

    using ox::bench::stationColour;
    const auto& pal = ox::bench::palette();

    AppDriver app;
    ASSERT_TRUE (app.started());
    ASSERT_NE (app.window(), 0ul) << "no visible window named \"" << testsupport::appName << "\"\n"
                                  << app.log();
    ASSERT_TRUE (app.locate().found()) << app.log();
    EXPECT_GT (app.bench().scale, 0.5f);
    EXPECT_LE (app.bench().scale, 1.01f);

    EXPECT_TRUE (shows (app, tileBody (3), stationColour (3), "the saturation tile, focused at start"));
    EXPECT_TRUE (shows (app, tileBody (0), pal.surfaceLow, "the fast tile"));

    // A click on the first tile focuses the fast compressor: its tile fills with its colour
    // and the plate's pointer moves under it (91 into the strip).
    ASSERT_TRUE (app.click (tileBody (0)));
    EXPECT_TRUE (shows (app, tileBody (0), stationColour (0), "the clicked tile"));
    EXPECT_TRUE (shows (app, tileBody (3), pal.surfaceLow, "the saturation tile, no longer focused"));
    EXPECT_TRUE (shows (app, { stripX + 91.0f, plateY + 6.0f }, stationColour (0), "the plate's pointer"));

    // Dragged 580 units right, its centre passes the fourth slot's (661): position 3.
    ASSERT_TRUE (app.drag (tileBody (0), tileBody (0) + juce::Point<float> (580.0f, 0.0f)));
    EXPECT_TRUE (shows (app, tileBody (3), stationColour (0), "the dropped tile in its new slot"));
    EXPECT_TRUE (shows (app, tileBody (0), pal.surfaceLow, "the slow tile, moved up to the first slot"));
    EXPECT_TRUE (shows (app, tileBand (0), pal.surfaceLow.overlaidWith (stationColour (1).withAlpha (0.2f)), "the slow tile's band (off)"));

    // The clipper (off at start, last in the chain) switched on at its rocker: its band takes
    // its full colour.
    EXPECT_TRUE (shows (app, tileBand (5), pal.surfaceLow.overlaidWith (stationColour (5).withAlpha (0.2f)), "the clipper's band, off"));
    ASSERT_TRUE (app.click ({ stripX + slotX[5] + 181.0f - 52.0f + 20.0f, stripY + 27.0f + 10.0f }));
    EXPECT_TRUE (shows (app, tileBand (5), stationColour (5), "the clipper's band, on"));

    // The master switch: its plate dims to half its ink when bypassed.
    const juce::Point<float> switchPlate { 24.0f + 1132.0f - 100.0f, 22.0f + 30.0f + 3.0f };
    EXPECT_TRUE (shows (app, switchPlate, pal.ink, "the engaged switch"));
    ASSERT_TRUE (app.click (switchPlate + juce::Point<float> (0.0f, 12.0f)));
    EXPECT_TRUE (shows (app, switchPlate, pal.surface.overlaidWith (pal.ink.withAlpha (0.5f)), "the bypassed switch"));

    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("focus-view.png")));

    // A knob of the focused station (fast) clicked without a drag takes the keys; the ALL SIX
    // tab hides it. No other knob may take them over: five Up and five Right presses then
    // change no parameter at all (checked on the saved state below).
    ASSERT_TRUE (app.click (plateKnob (0, "fast_release")));
    ASSERT_TRUE (app.click (viewTab (ox::bench::View::allSix)));
    ASSERT_TRUE (app.locate (ox::bench::AllSixView::getPreferredWidth()).found()) << "the bench did not widen to the ALL SIX view";
    juce::StringArray arrows;
    for (int i = 0; i < 5; ++i)
        arrows.addArray ({ "Up", "Right" });
    ASSERT_TRUE (app.keys (arrows));
    EXPECT_TRUE (app.saveScreenshot (testsupport::screenshotFolder().getChildFile ("keys-after-a-view-switch.png")));

    app.closeAndExpectCleanExit();

    // What the app stored: the dropped order in the "_pos" values, the clipper on, the whole
    // effect bypassed.
    const testsupport::ReloadedState value (app.savedState());
    ASSERT_TRUE (value.saved);

    const std::pair<const char*, float> expected[] = {
        { "slow_pos", 0.0f },
        { "up_pos", 0.2f },
        { "sat_pos", 0.4f },
        { "fast_pos", 0.6f },
        { "lim_pos", 0.8f },
        { "clip_pos", 1.0f },
        { "clip_bypass", 0.0f },
        { "bypass", 1.0f },
    };
    for (const auto& [id, v] : expected)
        EXPECT_NEAR (value (id), v, 1.0e-6f) << id;

    // Every other parameter as a new processor has it: the keys after the view switch reached
    // no control.
    LumLumAudioProcessor defaults;
    for (auto* parameter : defaults.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
        if (std::none_of (std::begin (expected), std::end (expected), [&] (const auto& e)
                          { return id == e.first; }))
            EXPECT_EQ (value.processor.apvts.getParameter (id)->getValue(), parameter->getValue()) << id << " changed";
    }
}
