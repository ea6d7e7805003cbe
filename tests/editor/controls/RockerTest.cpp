/*
 * Tests Rocker, a bypass switch bound by ID whose lever glides between its ends on a timer. Rather
 * than waiting on the message loop, the tests advance the glide by calling timerCallback directly
 * and record the lever position after each tick. The lever rests at 1 when on and at 0 when
 * bypassed. Clicks write the bypass as one gesture, a write from elsewhere turns a glide in
 * progress, and colours are sampled from off-screen renders at the lever's and the body's centres.
 */
#include "editor/controls/Rocker.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"

#include <gtest/gtest.h>

using namespace ox::bench;

namespace
{
struct RockerFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    juce::AudioProcessorValueTreeState& apvts = processor.apvts;

    void setBypass (const juce::String& id, bool bypassed) { apvts.getParameter (id)->setValueNotifyingHost (bypassed ? 1.0f : 0.0f); }
    float value (const juce::String& id) { return apvts.getRawParameterValue (id)->load(); }

    // Ticks the glide until it stops; returns the positions it passed through.
    static std::vector<float> glide (Rocker& rocker, int maxTicks = 20)
    {
        std::vector<float> positions;
        // Stops when the timer stops itself or after maxTicks, so a glide that never ends fails
        // the size checks instead of hanging the test.
        for (int i = 0; i < maxTicks && rocker.isTimerRunning(); ++i)
        {
            rocker.timerCallback();
            positions.push_back (rocker.getLeverPosition());
        }
        return positions;
    }
};
} // namespace

TEST_F (RockerFixture, StartsAtRestAtTheEndItShows)
{
    setBypass ("sat_bypass", false);
    setBypass ("clip_bypass", true);
    // With false as its third argument, plain reports on even though clip_bypass is set, unlike
    // bypassed, which is built with true.
    Rocker running (apvts, "sat_bypass", true), bypassed (apvts, "clip_bypass", true), plain (apvts, "clip_bypass", false);

    EXPECT_TRUE (running.isOn());
    EXPECT_EQ (running.getLeverPosition(), 1.0f);
    EXPECT_FALSE (bypassed.isOn());
    EXPECT_EQ (bypassed.getLeverPosition(), 0.0f);
    EXPECT_TRUE (plain.isOn());
    EXPECT_EQ (running.getComponentID(), "sat_bypass");

    // The initial update starts the timer; its first tick finds the lever home and stops.
    EXPECT_TRUE (running.isTimerRunning());
    // The single tick leaves the lever at 1 and stops the timer.
    EXPECT_EQ (glide (running), std::vector<float> { 1.0f });
    EXPECT_FALSE (running.isTimerRunning());
}

TEST_F (RockerFixture, ClickWritesTheBypassAsOneGestureAndTheLeverGlidesThenStops)
{
    setBypass ("sat_bypass", false);
    Rocker rocker (apvts, "sat_bypass", true);
    rocker.setBounds (0, 0, 34, 18);
    rocker.setVisible (true);
    // Runs the start-up tick so the timer is idle before the click.
    glide (rocker);

    testsupport::GestureCounter counter (*apvts.getParameter ("sat_bypass"));
    testsupport::MouseDriver mouse (rocker);
    mouse.click ({ 17, 9 });

    EXPECT_EQ (value ("sat_bypass"), 1.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
    EXPECT_EQ (counter.misnested, 0);
    EXPECT_FALSE (rocker.isOn());
    // isOn changes at once, but the lever only moves on ticks.
    EXPECT_EQ (rocker.getLeverPosition(), 1.0f) << "the lever has not moved before the first tick";

    const auto positions = glide (rocker);
    EXPECT_FALSE (rocker.isTimerRunning());
    // The glide from 1 to 0 takes 7 or 8 ticks, each strictly lower than the last, and ends
    // exactly at 0.
    EXPECT_GE (positions.size(), 7u);
    EXPECT_LE (positions.size(), 8u);
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_LT (positions[i], positions[i - 1]);
    EXPECT_EQ (positions.back(), 0.0f);

    mouse.click ({ 17, 9 });
    EXPECT_EQ (value ("sat_bypass"), 0.0f);
    EXPECT_EQ (counter.begins, 2);
    EXPECT_EQ (counter.ends, 2);
    EXPECT_TRUE (rocker.isOn());
    EXPECT_EQ (glide (rocker).back(), 1.0f);
}

TEST_F (RockerFixture, HostChangeMidGlideTurnsTheLeverBack)
{
    setBypass ("lim_bypass", false);
    Rocker rocker (apvts, "lim_bypass", true);
    glide (rocker);

    // With bypass set, three ticks carry the lever from 1 to somewhere between 0.5 and 0.6.
    setBypass ("lim_bypass", true);
    for (int i = 0; i < 3; ++i)
        rocker.timerCallback();
    const auto turnedAt = rocker.getLeverPosition();
    EXPECT_GT (turnedAt, 0.5f);
    EXPECT_LT (turnedAt, 0.6f);

    // Cleared mid-glide, the lever turns back up: every later position is above the turning point,
    // and it reaches 1 within 4 ticks.
    setBypass ("lim_bypass", false);
    const auto positions = glide (rocker);
    EXPECT_LE (positions.size(), 4u);
    for (auto p : positions)
        EXPECT_GT (p, turnedAt);
    EXPECT_EQ (positions.back(), 1.0f);
    EXPECT_FALSE (rocker.isTimerRunning());
}

TEST_F (RockerFixture, UnknownIdStaysOffAndIgnoresClicks)
{
    // No parameter has this ID, so the rocker stays off with its lever at 0 and no timer, and a
    // click changes nothing.
    Rocker rocker (apvts, "nowhere_bypass", true);
    rocker.setBounds (0, 0, 34, 18);
    rocker.setVisible (true);
    EXPECT_FALSE (rocker.isOn());
    EXPECT_EQ (rocker.getLeverPosition(), 0.0f);
    EXPECT_FALSE (rocker.isTimerRunning());

    testsupport::MouseDriver (rocker).click ({ 17, 9 });
    EXPECT_FALSE (rocker.isOn());
    EXPECT_FALSE (rocker.isTimerRunning());
}

TEST_F (RockerFixture, LeverAndBodyColours)
{
    const auto& pal = palette();
    const auto background = pal.surfaceHigh;
    const auto paper = juce::Colour (0xffefe9d8);
    const auto faint = testsupport::over (background, pal.ruleFaint);

    struct Case
    {
        const char* name;
        int station;
        bool lit, bypassed;
        juce::Colour lever, body; // at the lever's centre and at the body's left when on / right when off
    };
    const auto sat = stationColour (3), slow = stationColour (1);
    // On and unlit, the lever is the paper colour or plain ink depending on the station, and the
    // body is the station colour. On and lit, the lever takes the accent and the body its contrast
    // ink. Off, lit or not, the lever is ink at 40 % over the faint rule and the body faint.
    const Case cases[] = {
        { "on, unlit, light ink", 3, false, false, paper, sat },
        { "on, unlit, dark ink", 1, false, false, pal.ink, slow },
        { "on, lit", 3, true, false, sat, inkFor (sat).ink },
        { "off", 3, false, true, testsupport::over (faint, pal.ink.withAlpha (0.4f)), faint },
        { "off, lit", 1, true, true, testsupport::over (faint, pal.ink.withAlpha (0.4f)), faint },
    };

    for (const auto& c : cases)
    {
        // The bypass ID is the station's ID prefix plus "_bypass".
        const juce::String id = juce::String (ox::stationSpecs[c.station].idPrefix) + "_bypass";
        setBypass (id, c.bypassed);
        Rocker rocker (apvts, id, true);
        rocker.setAccent (stationColour (c.station), c.lit);
        // 34 x 18: the inner slot is (2, 2, 30, 14), the lever 14 wide with 16 of travel.
        rocker.setBounds (0, 0, 34, 18);

        const auto image = testsupport::renderComponent (rocker, background);
        // With the slot starting at x 2 and 16 of travel, the lever spans x 2 to 16 when off and
        // 18 to 32 when on, centred at 9 and 25; the body is sampled on the other side.
        const auto leverX = c.bypassed ? 9 : 25;
        const auto bodyX = c.bypassed ? 25 : 9;
        EXPECT_TRUE (testsupport::pixelIs (image, leverX, 9, c.lever)) << c.name << ": lever";
        EXPECT_TRUE (testsupport::pixelIs (image, bodyX, 9, c.body)) << c.name << ": body";
    }
}

TEST_F (RockerFixture, ASlotNarrowerThanItsLeverKeepsTheLeverAtTheLeftEdge)
{
    setBypass ("sat_bypass", false);
    Rocker rocker (apvts, "sat_bypass", true);
    rocker.setBounds (0, 0, 16, 18); // inner width 12 < lever width 14: no travel

    const auto image = testsupport::renderComponent (rocker, palette().surface);
    // An inner width of 12 leaves no travel, so even with sat_bypass clear and the rocker on, the
    // lever sits at the left, over x 6, in the unlit paper colour.
    EXPECT_TRUE (testsupport::pixelIs (image, 6, 9, juce::Colour (0xffefe9d8)));
}
