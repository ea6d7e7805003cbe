#include "editor/panels/HeaderBar.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include "support/ComponentImage.h"
#include "support/MouseDriver.h"
#include "support/RepaintCounter.h"
#include "support/TextImage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ox::bench;

namespace
{
struct HeaderFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    HeaderBar header { processor };

    void SetUp() override
    {
        header.setSize (1132, 62); // the bench's inner width
        header.setVisible (true);
    }

    void setLevels (float inDb, float outDb)
    {
        processor.inputLevelDb.store (inDb);
        processor.outputLevelDb.store (outDb);
    }

    juce::Component& tabs() { return *header.getChildComponent (0); }

    /** The header's pixels inside a rectangle equal a rendering of only that text there. */
    ::testing::AssertionResult drawsText (const juce::String& text, juce::Rectangle<int> area, const juce::Font& font)
    {
        const auto background = palette().surface;
        const auto actual = testsupport::renderComponent (header, background);

        juce::Image expected (juce::Image::ARGB, header.getWidth(), header.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (expected);
            g.fillAll (background);
            drawLabel (g, text, area, palette().ink, font, juce::Justification::centredRight);
        }

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (actual.getPixelAt (x, y) != expected.getPixelAt (x, y))
                    return ::testing::AssertionFailure() << "\"" << text << "\" not drawn at " << area.toString() << ": first difference at (" << x << ", " << y << ")";

        return ::testing::AssertionSuccess();
    }

    /** Where a read-out's value stands, from its right edge x: the box is as wide as the wider
        of its label and value, plus 2, and sits on the header's bottom edge. */
    static juce::Rectangle<int> valueBox (int right, const juce::String& label, const juce::String& value)
    {
        const auto L = monoFont (8.0f, 0.2f, true);
        const auto V = sansFontStretched (30.0f, 72.0f);
        const auto b = juce::jmax ((int) std::ceil (textWidth (label, L)), (int) std::ceil (textWidth (value, V))) + 2;
        const auto vh = (int) std::ceil (V.getHeight()) + 2;
        return { right - b, 62 - vh, b, vh };
    }
};

const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
} // namespace

TEST_F (HeaderFixture, SwitchAndTabsStandOnTheBottomEdgeAndMoveWithTheSwitchWord)
{
    struct Case
    {
        float bypass;
        juce::Rectangle<int> masterSwitch, tabs;
    };
    // The switch is 107 wide reading ENGAGED and 116 reading BYPASSED; the tabs keep 26 units
    // to its left.
    const Case cases[] = {
        { 0.0f, { 1025, 30, 107, 32 }, { 779, 31, 220, 31 } },
        { 1.0f, { 1016, 30, 116, 32 }, { 770, 31, 220, 31 } },
        { 0.0f, { 1025, 30, 107, 32 }, { 779, 31, 220, 31 } },
    };

    for (const auto& c : cases)
    {
        processor.apvts.getParameter ("bypass")->setValueNotifyingHost (c.bypass);
        EXPECT_EQ (header.getMasterSwitch().getBounds(), c.masterSwitch) << c.bypass;
        EXPECT_EQ (header.getTabs().getBounds(), c.tabs) << c.bypass;
    }
}

TEST_F (HeaderFixture, ReadoutsStartAtMinusOneHundredWithTheMinusSign)
{
    EXPECT_EQ (header.getShownInputDb(), -100.0f);
    EXPECT_EQ (header.getShownOutputDb(), -100.0f);
    EXPECT_EQ (header.getTabs().getSelected(), 0);

    const auto value = minus + "100.0";
    const auto output = valueBox (779 - 26, "OUTPUT", value);
    EXPECT_TRUE (drawsText (value, output, sansFontStretched (30.0f, 72.0f)));

    const auto input = valueBox (output.getX() - 52, "INPUT", value);
    EXPECT_TRUE (drawsText (value, input, sansFontStretched (30.0f, 72.0f)));
    EXPECT_FALSE (drawsText ("-100.0", input, sansFontStretched (30.0f, 72.0f))) << "a hyphen instead of the minus sign";
}

TEST_F (HeaderFixture, LevelsRepaintOnlyWhenTheyMoveToAnotherTenth)
{
    struct Case
    {
        float from, to;
        bool repaints;
        float shownAfter;
    };
    const Case cases[] = {
        { -12.04f, -12.06f, true, -12.06f }, // -120 to -121 tenths
        { -12.01f, -12.04f, false, -12.01f }, // both -120: the header keeps the older value
        { -3.0f, -3.0f, false, -3.0f },
        { -0.04f, 0.04f, false, -0.04f }, // both round to 0 tenths
    };

    for (const auto& c : cases)
    {
        setLevels (c.from, -6.0f);
        header.updateLevels();

        testsupport::RepaintCounter repaints (header);
        setLevels (c.to, -6.0f);
        header.updateLevels();
        EXPECT_EQ (repaints.count() > 0, c.repaints) << c.from << " -> " << c.to;
        EXPECT_EQ (header.getShownInputDb(), c.shownAfter) << c.from << " -> " << c.to;
    }

    // The output alone moving repaints too, and both shown values are taken.
    setLevels (-12.0f, -6.0f);
    header.updateLevels();
    testsupport::RepaintCounter repaints (header);
    setLevels (-12.04f, -6.2f);
    header.updateLevels();
    EXPECT_GT (repaints.count(), 0);
    EXPECT_EQ (header.getShownOutputDb(), -6.2f);
    EXPECT_EQ (header.getShownInputDb(), -12.04f);
}

TEST_F (HeaderFixture, ALevelThatRoundsToZeroReadsWithoutASign)
{
    setLevels (-0.04f, -12.06f);
    header.updateLevels();

    const auto output = valueBox (779 - 26, "OUTPUT", minus + "12.1");
    EXPECT_TRUE (drawsText (minus + "12.1", output, sansFontStretched (30.0f, 72.0f)));
    const auto input = valueBox (output.getX() - 52, "INPUT", "0.0");
    EXPECT_TRUE (drawsText ("0.0", input, sansFontStretched (30.0f, 72.0f)));
}

TEST_F (HeaderFixture, ATabClickChoosesItsViewOnceAndSetViewCallsNothing)
{
    std::vector<View> chosen;
    header.onViewChosen = [&] (View v)
    { chosen.push_back (v); };

    testsupport::MouseDriver mouse (tabs());
    mouse.click ({ 110.0f, 15.0f }); // the middle of three cells across 220
    ASSERT_EQ (chosen.size(), 1u);
    EXPECT_EQ (chosen[0], View::allSix);
    EXPECT_EQ (header.getTabs().getSelected(), 1);

    header.setView (View::emphasis);
    EXPECT_EQ (header.getTabs().getSelected(), 2);
    EXPECT_EQ (chosen.size(), 1u);

    // Without a listener a click only moves the selection.
    header.onViewChosen = nullptr;
    mouse.click ({ 10.0f, 15.0f });
    EXPECT_EQ (header.getTabs().getSelected(), 0);
}

TEST_F (HeaderFixture, WordmarkSwitchAndRuleColours)
{
    const auto& pal = palette();
    const auto image = testsupport::renderComponent (header, pal.surface);

    // The engaged switch: its plate in ink, its lamp lit.
    EXPECT_TRUE (testsupport::pixelIs (image, 1025 + 3, 30 + 3, pal.ink));
    EXPECT_TRUE (testsupport::pixelIs (image, 1132 - 23 + 5, 30 + 16 - 5 + 5, accentColour));

    // The rule between the read-outs: 1 unit wide, 34 high, ending on the bottom edge.
    const auto output = valueBox (779 - 26, "OUTPUT", minus + "100.0");
    const auto ruleX = output.getX() - 26;
    EXPECT_TRUE (testsupport::pixelIs (image, ruleX, 62 - 20, testsupport::over (pal.surface, pal.rule)));
    EXPECT_TRUE (testsupport::pixelIs (image, ruleX, 62 - 36, pal.surface));

    // The wordmark's dot is the signal red somewhere between the two words.
    bool red = false;
    for (int y = 0; y < 60 && ! red; ++y)
        for (int x = 40; x < 140 && ! red; ++x)
            red = testsupport::pixelIs (image, x, y, signalColour, 8);
    EXPECT_TRUE (red);
}

TEST_F (HeaderFixture, WordmarkSubtitleAndReadoutLabels)
{
    const auto& pal = palette();
    setLevels (-3.0f, -6.0f);
    header.updateLevels();
    const auto image = testsupport::renderComponent (header, pal.surface);
    const auto left = juce::Justification::centredLeft, right = juce::Justification::centredRight;
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));

    // "Lum", the red dot, "Lum" in the serif face, each word starting where the one before
    // ends; nothing else stands left of the read-outs.
    const auto F = serifFont (42.0f);
    const auto w1 = textWidth ("Lum", F), w2 = textWidth (dot, F);
    const auto h = (int) std::ceil (F.getHeight());
    juce::Image wordmark (juce::Image::ARGB, 1132, 62, true, juce::SoftwareImageType());
    {
        juce::Graphics g (wordmark);
        g.fillAll (pal.surface);
        g.setFont (F);
        g.setColour (pal.ink);
        g.drawText ("Lum", 0, 0, 1132, h + 2, left, false);
        g.setColour (signalColour);
        g.drawText (dot, juce::roundToInt (w1), 0, 1132, h + 2, left, false);
        g.setColour (pal.ink);
        g.drawText ("Lum", juce::roundToInt (w1 + w2), 0, 1132, h + 2, left, false);
    }
    for (int y = 0; y < h + 2; ++y)
        for (int x = 0; x < 400; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), wordmark.getPixelAt (x, y)) << "wordmark at (" << x << ", " << y << ")";

    // The subtitle 5 under the wordmark, one middle dot with a blank on each side.
    const auto subtitleFont = monoFont (9.0f, 0.24f, true);
    EXPECT_TRUE (testsupport::textIs (image, "VURAVAZOVI BENCH " + dot + " SIX STATIONS", { 0, h + 5, 400, (int) std::ceil (subtitleFont.getHeight()) + 2 }, pal.inkSoft, subtitleFont, left, pal.surface));

    // Each label stands right-aligned over its value, 5 above it.
    const auto L = monoFont (8.0f, 0.2f, true);
    const auto lh = (int) std::ceil (L.getHeight()) + 2;
    const auto output = valueBox (779 - 26, "OUTPUT", minus + "6.0");
    const auto input = valueBox (output.getX() - 52, "INPUT", minus + "3.0");
    EXPECT_TRUE (testsupport::textIs (image, "OUTPUT", output.withY (output.getY() - lh - 5).withHeight (lh), pal.inkSoft, L, right, pal.surface));
    EXPECT_TRUE (testsupport::textIs (image, "INPUT", input.withY (input.getY() - lh - 5).withHeight (lh), pal.inkSoft, L, right, pal.surface));
    EXPECT_TRUE (testsupport::textIs (image, minus + "3.0", input, pal.ink, sansFontStretched (30.0f, 72.0f), right, pal.surface));
}
