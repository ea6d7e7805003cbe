/*
 * Tests MasterSwitch, which is bound to the "bypass" parameter. A press toggles bypass as one
 * gesture, and isEngaged is true while bypass is 0 and follows writes from elsewhere. The
 * preferred width depends on the word shown, and the plate and lamp colours are sampled from an
 * off-screen render. Without a bypass parameter, presses change nothing and the switch stays
 * engaged.
 */
#include "editor/controls/MasterSwitch.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

using namespace ox::bench;

TEST (MasterSwitch, EachClickFlipsBypassAsOneGestureOnceReportedBack)
{
    LumLumAudioProcessor processor;
    MasterSwitch master (processor.apvts);
    master.setSize (120, 30);
    EXPECT_EQ (master.getComponentID(), "bypass");
    EXPECT_TRUE (master.isEngaged());

    testsupport::GestureCounter counter (*processor.apvts.getParameter ("bypass"));
    testsupport::MouseDriver mouse (master);

    // A press alone, with no release, flips bypass from 0 to 1 inside one complete gesture, and
    // the switch then reads as not engaged.
    mouse.down ({ 50, 15 });
    EXPECT_EQ (processor.apvts.getRawParameterValue ("bypass")->load(), 1.0f);
    EXPECT_FALSE (master.isEngaged());
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
    EXPECT_EQ (counter.misnested, 0);

    // A second press flips bypass back to 0 in a second gesture.
    mouse.down ({ 50, 15 });
    EXPECT_EQ (processor.apvts.getRawParameterValue ("bypass")->load(), 0.0f);
    EXPECT_TRUE (master.isEngaged());
    EXPECT_EQ (counter.begins, 2);

    // Host automation shows without a click.
    processor.apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (master.isEngaged());
}

TEST (MasterSwitch, PreferredWidthFollowsTheWordShown)
{
    LumLumAudioProcessor processor;
    MasterSwitch master (processor.apvts);
    const auto engagedWidth = master.getPreferredWidth();
    processor.apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    const auto bypassedWidth = master.getPreferredWidth();

    // The words differ by one letter of a monospaced face.
    const auto letter = textWidth ("E", monoFont (10.0f, 0.18f, true));
    EXPECT_GT (engagedWidth, 47);
    EXPECT_NEAR (bypassedWidth - engagedWidth, letter, 1.5f);
}

TEST (MasterSwitch, PlateAndLampColours)
{
    const auto& pal = palette();
    const auto background = pal.surface;
    LumLumAudioProcessor processor;
    MasterSwitch master (processor.apvts);
    master.setSize (120, 30); // lamp at (97, 10), 11 x 11

    auto image = testsupport::renderComponent (master, background);
    // (102, 15) is the lamp's centre, in the accent colour while engaged; (5, 4) lies on the
    // plate, in ink.
    EXPECT_TRUE (testsupport::pixelIs (image, 102, 15, accentColour)) << "lit lamp";
    EXPECT_TRUE (testsupport::pixelIs (image, 5, 4, pal.ink)) << "plate";

    processor.apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    image = testsupport::renderComponent (master, background);
    // Bypassed, the plate is ink at half alpha over the background, and the lamp is a fixed colour
    // at 22 % over that plate.
    const auto plate = testsupport::over (background, pal.ink.withAlpha (0.5f));
    EXPECT_TRUE (testsupport::pixelIs (image, 102, 15, testsupport::over (plate, juce::Colour (0xffefe9d8).withAlpha (0.22f)))) << "dark lamp";
    EXPECT_TRUE (testsupport::pixelIs (image, 5, 4, plate)) << "dimmed plate";
}

TEST (MasterSwitch, WithoutABypassParameterItStaysEngaged)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "other", 1 }, "Other", false));
    testsupport::ParameterHost host (std::move (layout));

    MasterSwitch master (host.apvts);
    master.setSize (120, 30);
    // The press finds no bypass parameter to write, so isEngaged stays true.
    testsupport::MouseDriver (master).down ({ 50, 15 });
    EXPECT_TRUE (master.isEngaged());
}
