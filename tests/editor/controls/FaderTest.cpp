/*
 * Drives a Fader bound to the processor's sat_mix parameter with the support mouse driver, key
 * presses and off-screen rendering, then checks the raw parameter, the read-out text and sampled
 * pixels. Each test owns one processor, so every fader built in a test shares that processor's
 * parameter state. setMix writes a plain percent through setValueNotifyingHost, so bound controls
 * see it as they would any other write, and mix reads the plain percent back. A GestureCounter
 * attached to the parameter before an interaction counts begins, ends, changes, changes outside a
 * gesture and misnested calls.
 */
#include "editor/controls/Fader.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/Environment.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"
#include "support/OnScreen.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ox::bench;

namespace
{
// A fresh processor per test means parameters start at their defaults; sat_mix starts at 100, as
// the double-click test shows.
struct FaderFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    juce::AudioProcessorValueTreeState& apvts = processor.apvts;

    // Converts the plain percent to the 0..1 value first, so 60 becomes 0.6 on sat_mix's 0..100
    // range.
    void setMix (float percent)
    {
        auto* p = apvts.getParameter ("sat_mix");
        p->setValueNotifyingHost (p->convertTo0to1 (percent));
    }

    // The raw value holds the plain percent, not the normalised one, so it compares directly with
    // the expected numbers.
    float mix() { return apvts.getRawParameterValue ("sat_mix")->load(); }
};
} // namespace

TEST_F (FaderFixture, AClickSetsTheShareOfTheBarAsDrawnInOneGesture)
{
    Fader fader (apvts, "sat_mix", "Mix");
    fader.setBounds (0, 0, 200, Fader::preferredHeight());
    EXPECT_EQ (fader.getComponentID(), "sat_mix");

    // Each pair is a click x on the 200-wide fader and the percent it must set, x / 200 * 100: 150
    // gives 75 and 10 gives 5, while -20, left of the fader, clamps to 0.
    const std::pair<float, float> clicks[] = { { 50.0f, 25.0f }, { 0.0f, 0.0f }, { 150.0f, 75.0f }, { 200.0f, 100.0f }, { 10.0f, 5.0f }, { -20.0f, 0.0f } };
    for (const auto& [x, percent] : clicks)
    {
        // Starting every click from 60 makes each expected value a real change, so the write
        // cannot be skipped as a no-op, and no click's result carries into the next.
        setMix (60.0f);
        // A fresh counter per click, so each begins and ends count this click alone.
        testsupport::GestureCounter counter (*apvts.getParameter ("sat_mix"));
        testsupport::MouseDriver mouse (fader);
        mouse.down ({ x, 20 });
        mouse.up ({ x, 20 });
        EXPECT_NEAR (mix(), percent, 1e-4f) << "click at x " << x;
        EXPECT_EQ (counter.begins, 1) << x;
        EXPECT_EQ (counter.ends, 1) << x;
        EXPECT_EQ (counter.changesOutsideGesture, 0) << x;
        EXPECT_EQ (counter.misnested, 0) << x;
    }
}

TEST_F (FaderFixture, ADragFollowsThePointerInOneGesture)
{
    Fader fader (apvts, "sat_mix", "Mix");
    fader.setBounds (0, 0, 200, Fader::preferredHeight());
    testsupport::GestureCounter counter (*apvts.getParameter ("sat_mix"));

    testsupport::MouseDriver mouse (fader);
    // From the default of 100, the press at 40 sets 20 %, and the drags set 45 % and 60 %. The
    // release at the last drag point adds nothing, so the single gesture holds three changes.
    mouse.down ({ 40, 20 });
    mouse.drag ({ 90, 20 });
    mouse.drag ({ 120, 22 });
    mouse.up ({ 120, 22 }, true);

    // 120 of 200 is 60 %; the drift from y 20 to 22 has no effect on the value.
    EXPECT_NEAR (mix(), 60.0f, 1e-4f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changes, 3);
}

TEST_F (FaderFixture, DoubleClickReturnsTheDefault)
{
    Fader fader (apvts, "sat_mix", "Mix");
    fader.setBounds (0, 0, 200, Fader::preferredHeight());
    // Moving off the default first makes the return to 100 a visible change.
    setMix (30.0f);
    testsupport::GestureCounter counter (*apvts.getParameter ("sat_mix"));
    testsupport::MouseDriver (fader).doubleClick ({ 60, 20 });
    EXPECT_FLOAT_EQ (mix(), 100.0f);
    // Only the balance of begins and ends is checked, not how many gestures a double click opens.
    EXPECT_EQ (counter.begins, counter.ends);
    EXPECT_EQ (counter.misnested, 0);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
}

TEST_F (FaderFixture, ShowsAWholePercentRoundingTiesToEven)
{
    Fader fader (apvts, "sat_mix", "Mix");
    // The read-out rounds to a whole percent with ties to even: 62.5 goes down to 62 and 63.5 up
    // to 64, while 62.6 is no tie and goes to 63.
    const std::pair<float, const char*> cases[] = { { 62.5f, "62 %" }, { 63.5f, "64 %" }, { 62.6f, "63 %" }, { 0.0f, "0 %" }, { 100.0f, "100 %" } };
    for (const auto& [value, text] : cases)
    {
        setMix (value);
        EXPECT_EQ (fader.getValueText(), text) << value;
    }
}

TEST_F (FaderFixture, BarFillsFromTheLeftInTheAccentOrSoftInk)
{
    const auto& pal = palette();
    const auto background = pal.surfaceHigh;
    // The unfilled track is the faint rule colour laid over the background, so its expected pixel
    // is composited the same way.
    const auto track = testsupport::over (background, pal.ruleFaint);
    const auto accent = stationColour (3);

    Fader fader (apvts, "sat_mix", "Mix");
    fader.setBounds (0, 0, 200, Fader::preferredHeight());
    fader.setAccent (accent, true);
    const auto bar = fader.barBounds();
    // At preferred height the bar is the bottom 7 rows across the full width; every sample below
    // is taken on its centre row.
    ASSERT_EQ (bar, juce::Rectangle<int> (0, Fader::preferredHeight() - 7, 200, 7));
    const auto y = bar.getCentreY();

    setMix (50.0f);
    auto image = testsupport::renderComponent (fader, background);
    // At 50 % the fill covers x 0 to 99. x 98 is still fill and x 101 is already track, which
    // leaves a pixel of margin on either side of the edge at 100.
    EXPECT_TRUE (testsupport::pixelIs (image, 50, y, accent)) << "fill";
    EXPECT_TRUE (testsupport::pixelIs (image, 98, y, accent)) << "fill end";
    EXPECT_TRUE (testsupport::pixelIs (image, 101, y, track)) << "track just past the fill";
    EXPECT_TRUE (testsupport::pixelIs (image, 150, y, track)) << "track";

    // Unlit, the fill takes the soft ink instead of the accent; the fader stays unlit for the rest
    // of the test.
    fader.setAccent (accent, false);
    image = testsupport::renderComponent (fader, background);
    EXPECT_TRUE (testsupport::pixelIs (image, 50, y, pal.inkSoft)) << "unlit fill";

    setMix (0.0f);
    image = testsupport::renderComponent (fader, background);
    // At 0 % nothing is filled, even at the far left.
    EXPECT_TRUE (testsupport::pixelIs (image, 5, y, track)) << "empty bar";

    setMix (100.0f);
    image = testsupport::renderComponent (fader, background);
    // At 100 % the unlit fill reaches x 197, next to the right end.
    EXPECT_TRUE (testsupport::pixelIs (image, 197, y, pal.inkSoft)) << "full bar";
}

TEST_F (FaderFixture, NoBarWithoutRoomForIt)
{
    Fader fader (apvts, "sat_mix", "Mix");
    // At preferred height the bar begins 4 rows below this label line and is 7 rows high. The
    // bar's height is therefore the fader's height less the line less 4: with 4 extra rows it is
    // empty, with 6 it is 2 rows high.
    const auto labelLine = Fader::preferredHeight() - 11;
    fader.setBounds (0, 0, 200, labelLine + 4);
    EXPECT_TRUE (fader.barBounds().isEmpty());

    fader.setBounds (0, 0, 200, labelLine + 6);
    EXPECT_EQ (fader.barBounds().getHeight(), 2);
}

TEST_F (FaderFixture, UnknownIdLeavesAnUnboundFader)
{
    // No parameter is named sat_nothing, so the fader keeps the slider's own range and writes
    // nothing anywhere.
    Fader fader (apvts, "sat_nothing", "Mix");
    fader.setBounds (0, 0, 200, Fader::preferredHeight());
    testsupport::MouseDriver mouse (fader);
    mouse.down ({ 100, 20 });
    mouse.up ({ 100, 20 });
    EXPECT_NEAR (fader.getValue(), 5.0, 1e-9); // half of the slider's own 0..10
    // Even unbound, the read-out is the slider's value with a percent sign.
    EXPECT_EQ (fader.getValueText(), "5 %");
}

TEST_F (FaderFixture, AParameterThatIsNoNumberShowsAnEmptyBar)
{
    // A host may write NaN into a parameter, and a damaged state block restores one as NaN.
    const auto& pal = palette();
    Fader fader (apvts, "sat_mix", "Mix");
    fader.setBounds (0, 0, 200, Fader::preferredHeight());
    fader.setAccent (stationColour (3), true);
    // The NaN goes straight in as the normalised value, bypassing convertTo0to1.
    apvts.getParameter ("sat_mix")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    // NaN reads as 0 %, and the bar draws empty: track colour at x 5.
    EXPECT_EQ (fader.getValueText(), "0 %");
    const auto image = testsupport::renderComponent (fader, pal.surfaceHigh);
    EXPECT_TRUE (testsupport::pixelIs (image, 5, fader.barBounds().getCentreY(), testsupport::over (pal.surfaceHigh, pal.ruleFaint)));
}

TEST_F (FaderFixture, EachArrowKeyMovesTheShownPercentByOne)
{
    // The parameter steps in tenths, the read-out shows whole percent: each press must show.
    struct Case
    {
        const char* id;
        float start;
        int key;
        int presses;
        const char* shown;
    };
    // From 62.5, shown as 62, one press up shows 63, and from 49.7, shown as 50, one down shows
    // 49. 99.6 pressed up three times stops at 100, and 0.4 pressed down twice stops at 0.
    // global_mix checks the same stepping on a second parameter over twenty presses.
    const Case cases[] = {
        { "sat_mix", 50.0f, juce::KeyPress::downKey, 3, "47 %" },
        { "sat_mix", 50.0f, juce::KeyPress::leftKey, 1, "49 %" },
        { "sat_mix", 62.5f, juce::KeyPress::upKey, 1, "63 %" }, // shown as 62 %
        { "sat_mix", 63.5f, juce::KeyPress::rightKey, 1, "65 %" }, // shown as 64 %
        { "sat_mix", 49.7f, juce::KeyPress::downKey, 1, "49 %" }, // shown as 50 %
        { "sat_mix", 99.6f, juce::KeyPress::upKey, 3, "100 %" },
        { "sat_mix", 0.4f, juce::KeyPress::downKey, 2, "0 %" },
        { "global_mix", 100.0f, juce::KeyPress::downKey, 20, "80 %" },
    };
    for (const auto& c : cases)
    {
        Fader fader (apvts, c.id, "Mix");
        auto* p = apvts.getParameter (c.id);
        p->setValueNotifyingHost (p->convertTo0to1 (c.start));
        for (int i = 0; i < c.presses; ++i)
            EXPECT_TRUE (fader.keyPressed (juce::KeyPress (c.key))) << c.id << " " << c.start;
        EXPECT_EQ (fader.getValueText(), c.shown) << c.id << " from " << c.start;
        // The stored value must equal the whole percent shown, so 62.5 plus one press is stored as
        // 63, not 63.5.
        EXPECT_FLOAT_EQ (apvts.getRawParameterValue (c.id)->load(), (float) fader.getValueText().getIntValue()) << c.id << ": the parameter stands on the whole percent shown";
    }

    // Keys with a modifier and other keys are left to others, as JUCE's slider leaves them.
    Fader fader (apvts, "sat_mix", "Mix");
    setMix (50.0f);
    EXPECT_FALSE (fader.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (fader.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // Read back after both refused keys, this shows neither one wrote the value.
    EXPECT_FLOAT_EQ (mix(), 50.0f);
}

TEST_F (FaderFixture, HoldingTheKeysItShowsItsReadOutInvertedOnTheAccent)
{
    const auto& pal = palette();
    const auto background = pal.surfaceHigh;

    // The plate's fader, and the footer's, whose accent is the ink: full bars, as at the
    // defaults, where a mark on the bar would vanish into the fill.
    for (const auto accent : { stationColour (1), pal.ink })
    {
        Fader fader (apvts, "sat_mix", "Mix");
        fader.setBounds (0, 0, 200, Fader::preferredHeight());
        fader.setAccent (accent, true);
        testsupport::OnScreen screen (fader);
        // Taking keyboard focus needs a real window; without a display the case is skipped.
        SKIP_IF_MISSING (! screen.shown(), "needs a screen");
        setMix (100.0f);

        const auto bar = fader.barBounds();
        const auto line = bar.getY() - 4; // the label line's height
        const auto without = testsupport::renderComponent (fader, background);
        fader.grabKeyboardFocus();
        ASSERT_TRUE (fader.hasKeyboardFocus (false));
        const auto with = testsupport::renderComponent (fader, background);

        // The box runs from the right edge over the whole line, wider than "100 %" needs.
        int left = 200;
        // Walks left along the top row from the right edge while pixels match the accent, so left
        // ends at the box's left edge. The box must be 30 to 60 units wide.
        while (left > 0 && testsupport::pixelIs (with, left - 1, 0, accent))
            --left;
        ASSERT_GE (200 - left, 30) << accent.toDisplayString (false) << ": the box's width";
        EXPECT_LE (200 - left, 60) << accent.toDisplayString (false) << ": the box's width";
        // The box's left and right columns, at the top and bottom rows of the label line, must
        // show background before focus and accent with it.
        for (const int x : { left, 199 })
        {
            for (const int y : { 0, line - 1 })
            {
                EXPECT_TRUE (testsupport::pixelIs (without, x, y, background)) << x << ", " << y << ": no mark without the keys";
                EXPECT_TRUE (testsupport::pixelIs (with, x, y, accent)) << x << ", " << y << ": the mark";
            }
        }

        // The figure is still written, in the ink that reads on the accent.
        const auto distance = [] (juce::Colour a, juce::Colour b)
        { return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()); };
        // Counts pixels in the box that are closer to the contrast ink than to the accent, by
        // summed channel distance. More than 20 such pixels shows the figure is drawn.
        const auto ink = inkFor (accent).ink;
        int inked = 0;
        for (int x = left; x < 200; ++x)
            for (int y = 0; y < line; ++y)
                inked += distance (with.getPixelAt (x, y), ink) < distance (with.getPixelAt (x, y), accent) ? 1 : 0;
        EXPECT_GT (inked, 20) << accent.toDisplayString (false) << ": the read-out";

        // The label and the bar are drawn as without the keys.
        for (const auto& p : { juce::Point<int> (5, line / 2), juce::Point<int> (100, bar.getCentreY()), juce::Point<int> (199, bar.getCentreY()) })
            EXPECT_EQ (with.getPixelAt (p.x, p.y), without.getPixelAt (p.x, p.y)) << p.toString();

        // Giving focus to the test window takes it from the fader, so the top-right corner must go
        // back to the background.
        screen.getWindow().grabKeyboardFocus();
        ASSERT_FALSE (fader.hasKeyboardFocus (false));
        const auto after = testsupport::renderComponent (fader, background);
        EXPECT_TRUE (testsupport::pixelIs (after, 199, 0, background)) << "the mark goes with the keys";
    }
}
