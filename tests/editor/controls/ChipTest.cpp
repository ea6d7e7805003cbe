/*
 * Tests Chip, a toggle bound by ID to a parameter of the processor's tree. Each test builds chips
 * on a fresh processor and checks the toggle through clicks, parameter writes and rendered pixels.
 * Clicks must flip the value inside one gesture. The fill must follow the parameter value, not the
 * click alone. The preferred width must come from the label, and an unknown ID must leave the chip
 * inert.
 */
#include "editor/controls/Chip.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"

#include <gtest/gtest.h>

using namespace ox::bench;

namespace
{
struct ChipFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    juce::AudioProcessorValueTreeState& apvts = processor.apvts;
};
} // namespace

TEST_F (ChipFixture, ClickFlipsItsParameterAsOneGesture)
{
    // The chip takes the parameter ID as its component ID, and starts off because the parameter's
    // default is 0.
    Chip chip (apvts, "sat_emph_on", "Engage EQ");
    chip.setSize (80, 18);
    EXPECT_EQ (chip.getComponentID(), "sat_emph_on");
    EXPECT_FALSE (chip.isOn());

    testsupport::GestureCounter counter (*apvts.getParameter ("sat_emph_on"));
    testsupport::MouseDriver mouse (chip);
    mouse.down ({ 10, 9 });
    EXPECT_EQ (apvts.getRawParameterValue ("sat_emph_on")->load(), 1.0f);
    EXPECT_TRUE (chip.isOn());
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
    EXPECT_EQ (counter.misnested, 0);

    // A second press flips back to 0 and completes a second begin/end pair.
    mouse.down ({ 10, 9 });
    EXPECT_EQ (apvts.getRawParameterValue ("sat_emph_on")->load(), 0.0f);
    EXPECT_FALSE (chip.isOn());
    EXPECT_EQ (counter.ends, 2);
}

TEST_F (ChipFixture, FillsWithItsAccentOnlyWhileOn)
{
    const auto& pal = palette();
    Chip chip (apvts, "delta", "Delta");
    chip.setSize (60, 18);
    chip.setAccent (pal.ink);

    // Rendering over surface shows an off chip as unfilled at 3,3. At 0,9, on the left edge, the
    // border is rule blended over the backdrop.
    auto image = testsupport::renderComponent (chip, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, 3, 3, pal.surface));
    EXPECT_TRUE (testsupport::pixelIs (image, 0, 9, testsupport::over (pal.surface, pal.rule)));

    // The value is written directly, not by click, to show that the fill follows the parameter.
    apvts.getParameter ("delta")->setValueNotifyingHost (1.0f);
    image = testsupport::renderComponent (chip, pal.surface);
    EXPECT_TRUE (testsupport::pixelIs (image, 3, 3, pal.ink));
    EXPECT_TRUE (testsupport::pixelIs (image, 0, 9, pal.ink));

    // On dark, the off border becomes paper at 35 percent alpha over well.
    chip.setOnDark (true);
    apvts.getParameter ("delta")->setValueNotifyingHost (0.0f);
    image = testsupport::renderComponent (chip, pal.well);
    EXPECT_TRUE (testsupport::pixelIs (image, 3, 3, pal.well));
    EXPECT_TRUE (testsupport::pixelIs (image, 0, 9, testsupport::over (pal.well, pal.paper.withAlpha (0.35f))));
}

TEST_F (ChipFixture, PreferredWidthIsTheLabelPlusSixteen)
{
    // An empty label leaves only the 16-pixel padding.
    Chip empty (apvts, "delta", "");
    EXPECT_EQ (empty.getPreferredWidth(), 16);

    Chip lower (apvts, "delta", "musical"), upper (apvts, "delta", "MUSICAL");
    // Equal widths for the lower-case and upper-case labels show that the text's case does not
    // change the measured width. Greater than 46 means the label itself is wider than 30.
    EXPECT_EQ (lower.getPreferredWidth(), upper.getPreferredWidth());
    EXPECT_GT (upper.getPreferredWidth(), 16 + 30);
}

TEST_F (ChipFixture, UnknownIdStaysOffAndIgnoresClicks)
{
    // With no matching parameter, a press neither turns the chip on nor throws.
    Chip chip (apvts, "sat_nothing_on", "Nothing");
    chip.setSize (60, 18);
    testsupport::MouseDriver (chip).down ({ 10, 9 });
    EXPECT_FALSE (chip.isOn());
}
