/*
 * Checks FooterBar, a bar that is 30 high when closed and 171 high when a press in its top 30
 * units opens the advanced row. Opening also shows eight parameter controls. Each toggle calls
 * onLayoutChanged, which the fixture answers the way a parent would, by resizing the footer to
 * getPreferredHeight. The static layoutFor holds the open geometry. updateReadouts polls the
 * processor's atomics for crest and auto-gain figures, keeps them and repaints only when a tenth
 * of a decibel or the settled flag changes. The static crestText and autoGainText turn those
 * figures into the read-out strings.
 */
#include "editor/panels/FooterBar.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "processor/LumLumAudioProcessor.h"

#include "support/ComponentImage.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

using namespace ox::bench;

namespace
{
constexpr int footerWidth = 1132; // the bench's 1180 less its two 24-unit margins

// minus, dot and arrow are built from UTF-8 bytes so that expected strings hold the same
// characters the footer formats.
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
const juce::String arrow (juce::CharPointer_UTF8 ("\xe2\x86\x92"));
const juce::Colour background { 0xffd0d0d0 };

struct FooterFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    FooterBar footer { processor };
    // Counts onLayoutChanged calls, one per toggle.
    int layoutChanges = 0;

    void SetUp() override
    {
        // Resizing here is what makes getHeight read 171 after opening. Without it the footer
        // would keep its closed size.
        footer.onLayoutChanged = [this]
        {
            ++layoutChanges;
            footer.setSize (footerWidth, footer.getPreferredHeight());
        };
        footer.setSize (footerWidth, footer.getPreferredHeight());
    }

    juce::Component* child (const juce::String& id) { return footer.findChildWithID (id); }

    // The eight controls that the advanced row shows and hides.
    const char* const controlIds[8] = { "in_gain", "push", "out_gain", "global_mix", "delta", "latency_class", "os_factor", "autogain_mode" };

    int visibleControls()
    {
        int n = 0;
        for (auto* id : controlIds)
            n += child (id) != nullptr && child (id)->isVisible() ? 1 : 0;
        return n;
    }

    /** The leftmost column of the closed read-out's box (from x 656, 420 wide) that holds a
        dark (text) pixel, or -1. */
    static int leftmostReadoutInk (const juce::Image& image)
    {
        // Scans column by column, so the first dark pixel found is in the leftmost inked column of
        // rows 9..21.
        for (int x = 656; x < 656 + 420; ++x)
            for (int y = 9; y < 22; ++y)
                if (image.getPixelAt (x, y).getBrightness() < 0.6f)
                    return x;
        return -1;
    }
};
} // namespace

TEST_F (FooterFixture, StartsClosedThirtyHighWithZeroReadouts)
{
    EXPECT_EQ (footer.getPreferredHeight(), 30);
    EXPECT_FALSE (footer.isAdvancedOpen());
    for (auto* id : controlIds)
        ASSERT_NE (child (id), nullptr) << id;
    // All eight controls exist from the start but stay hidden while closed.
    EXPECT_EQ (visibleControls(), 0);

    // Before any poll, every shown figure is zero and the settled flag is set, so no suffix
    // appears.
    EXPECT_EQ (FooterBar::crestText (footer.getShownInputCrestDb(), footer.getShownOutputCrestDb()), "CREST 0.0 " + arrow + " 0.0 dB");
    EXPECT_EQ (FooterBar::autoGainText (footer.getShownAutoGainDb(), footer.getShownSettled()), "AUTO GAIN 0.0 dB");

    const auto& pal = palette();
    const auto image = testsupport::renderComponent (footer, background);
    // Expected colours are composites over the background. The bar is tinted with ruleFaint, and
    // its left edge and bottom row carry rule on top of that tint.
    const auto fill = testsupport::over (background, pal.ruleFaint);
    EXPECT_TRUE (testsupport::pixelIs (image, 600, 3, fill));
    EXPECT_TRUE (testsupport::pixelIs (image, 0, 15, testsupport::over (fill, pal.rule)));
    EXPECT_TRUE (testsupport::pixelIs (image, 600, 29, testsupport::over (fill, pal.rule)));
}

TEST_F (FooterFixture, APressInTheTopThirtyUnitsOpensAndClosesTheAdvancedRow)
{
    struct Step
    {
        float y;
        bool open;
        int layoutChanges;
    };
    // y 30 toggles and y 31 does not, so the hit zone is y 0..30 inclusive. Once open, presses at
    // 31 and 120 leave it open. Each toggle adds exactly one layout change.
    const Step steps[] = {
        { 31.0f, false, 0 },
        { 30.0f, true, 1 },
        { 31.0f, true, 1 },
        { 120.0f, true, 1 },
        { 0.0f, false, 2 },
        { 15.0f, true, 3 },
        { 30.0f, false, 4 },
    };

    for (const auto& s : steps)
    {
        testsupport::MouseDriver (footer).click ({ 500.0f, s.y });
        EXPECT_EQ (footer.isAdvancedOpen(), s.open) << s.y;
        EXPECT_EQ (layoutChanges, s.layoutChanges) << s.y;
        EXPECT_EQ (footer.getPreferredHeight(), s.open ? 171 : 30) << s.y;
        EXPECT_EQ (visibleControls(), s.open ? 8 : 0) << s.y;
    }

    // Without a listener the footer still toggles.
    footer.onLayoutChanged = nullptr;
    testsupport::MouseDriver (footer).click ({ 500.0f, 5.0f });
    EXPECT_TRUE (footer.isAdvancedOpen());
}

TEST_F (FooterFixture, OpenRowPlacesItsControlsAndReadouts)
{
    testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });
    ASSERT_EQ (footer.getHeight(), 171);

    const auto dw = child ("delta")->getWidth();
    // Three strips share what is left after the delta chip, a 36-unit margin, the 418 taken by
    // knobs and fader, and two 12-unit gaps. Each strip's width is clamped to 120..250.
    const int sw = juce::jlimit (120, 250, (1132 - dw - 36 - 418 - 24) / 3);

    struct Case
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    // Knobs sit on a 74-unit pitch, 64 wide. The fader starts 20 after the third knob, at 164 + 64
    // + 20 = 248. It ends at 398, and 398 + 20 gives the 418 used for the strips. The delta chip
    // is right-aligned 16 in from the edge.
    const Case cases[] = {
        { "in_gain", { 16, 42, 64, 86 } },
        { "push", { 90, 42, 64, 86 } },
        { "out_gain", { 164, 42, 64, 86 } },
        { "global_mix", { 248, 73, 150, 24 } },
        { "delta", { 1132 - 16 - dw, 71, dw, 28 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (child (c.id)->getBounds(), c.bounds) << c.id;

    const auto latency = child ("latency_class")->getBounds();
    const auto oversampling = child ("os_factor")->getBounds();
    const auto autoGain = child ("autogain_mode")->getBounds();
    EXPECT_EQ (latency.getWidth(), sw);
    EXPECT_EQ (latency.getY(), 71);
    EXPECT_EQ (latency.getHeight(), 28);
    EXPECT_EQ (oversampling.getX(), latency.getRight() + 12);
    EXPECT_EQ (autoGain.getX(), oversampling.getRight() + 12);
    // Centred between the fader's right edge + 20 (418) and 36 short of the chip.
    EXPECT_EQ (latency.getX() - 418, (1132 - dw - 36) - autoGain.getRight());

    const auto l = FooterBar::layoutFor (footerWidth, dw);
    // The rule is inset 16 on each side: 1132 − 32 = 1100.
    EXPECT_EQ (l.rule, juce::Rectangle<int> (16, 136, 1100, 1));
    EXPECT_EQ (l.crestReadout.getY(), 145);
    EXPECT_EQ (l.autoGainReadout.getY(), 145);

    const auto& pal = palette();
    const auto image = testsupport::renderComponent (footer, background);
    const auto fill = testsupport::over (background, pal.ruleFaint);
    EXPECT_TRUE (testsupport::pixelIs (image, 300, 136, testsupport::over (fill, pal.rule)));
    // The row just above the rule shows only the tint, so the rule is one unit thick.
    EXPECT_TRUE (testsupport::pixelIs (image, 300, 135, fill));
}

TEST_F (FooterFixture, NarrowFooterStartsTheStripsRightOfTheFader)
{
    // 600 wide: (600 - 40 - 36 - 418 - 24) / 3 = 27, raised to 120; the strips start at 418.
    const auto l = FooterBar::layoutFor (600, 40);
    EXPECT_EQ (l.strips[0], juce::Rectangle<int> (418, 71, 120, 28));
    EXPECT_EQ (l.strips[2].getX(), 418 + 2 * 132);
    // The delta chip sits at 600 − 16 − 40 = 544.
    EXPECT_EQ (l.delta, juce::Rectangle<int> (544, 71, 40, 28));

    // Wide: strips at most 250 wide, centred.
    const auto wide = FooterBar::layoutFor (2000, 40);
    EXPECT_EQ (wide.strips[0].getWidth(), 250);
    EXPECT_EQ (wide.strips[0].getX() - 418, (2000 - 40 - 36) - wide.strips[2].getRight());
}

TEST_F (FooterFixture, ReadoutsChangeOnATenthOfADecibelOrTheSettledFlag)
{
    struct Step
    {
        float input, output, gain;
        bool settled;
        float shownInput; // what the footer holds after the poll
        bool shownSettled;
        bool repaints;
    };
    // Figures compare by their rounded tenths, so 10.01 and 10.04 are both 100 while 10.06 is 101.
    // When any figure or the flag differs, all four values are taken, as the third row shows.
    // Otherwise the old values stay and nothing repaints.
    const Step steps[] = {
        { 10.01f, 7.0f, -1.0f, true, 10.01f, true, true }, // every figure new
        { 10.04f, 7.0f, -1.0f, true, 10.01f, true, false }, // 100 tenths either way: kept
        { 10.04f, 7.0f, -1.0f, false, 10.04f, false, true }, // only the flag: all four taken
        { 10.06f, 7.0f, -1.0f, false, 10.06f, false, true }, // 101 tenths
        { 10.06f, 7.04f, -1.0f, false, 10.06f, false, false }, // output 70 tenths still
        { 10.06f, 7.06f, -1.0f, false, 10.06f, false, true }, // output 71
        { 10.06f, 7.06f, -1.04f, false, 10.06f, false, false }, // gain -10 tenths still
        { 10.14f, 7.06f, -1.06f, true, 10.14f, true, true },
    };

    // Made visible so that the footer's repaint requests register with the counter.
    footer.setVisible (true);
    testsupport::RepaintCounter repaints (footer);
    for (const auto& s : steps)
    {
        repaints.reset();
        processor.inputCrestDb.store (s.input);
        processor.outputCrestDb.store (s.output);
        processor.autoGainDb.store (s.gain);
        processor.autoGainSettled.store (s.settled);
        footer.updateReadouts();
        EXPECT_EQ (footer.getShownInputCrestDb(), s.shownInput) << s.input;
        EXPECT_EQ (footer.getShownSettled(), s.shownSettled) << s.input;
        EXPECT_EQ (repaints.count() > 0, s.repaints) << s.input;
        // (700, 15) lies inside the closed read-out's box, so each repaint must cover the text
        // that changed.
        EXPECT_EQ (repaints.area().contains (juce::Point<int> (700, 15)), s.repaints) << s.input;
    }
    EXPECT_EQ (footer.getShownOutputCrestDb(), 7.06f);
}

TEST_F (FooterFixture, ReadoutTexts)
{
    struct Case
    {
        float input, output, gain;
        bool settled;
        juce::String crest, autoGain;
    };
    // Rounding to one decimal gives these texts: 10.04 shows 10.0, 7.46 shows 7.5, and −2.45 shows
    // minus 2.5. −0.04 shows as plain 0.0, with no minus sign. An unsettled gain adds the
    // dot-separated SETTLING suffix.
    const Case cases[] = {
        { 10.04f, 7.46f, -2.45f, true, "CREST 10.0 " + arrow + " 7.5 dB", "AUTO GAIN " + minus + "2.5 dB" },
        { 6.0f, 9.26f, 3.0f, false, "CREST 6.0 " + arrow + " 9.3 dB", "AUTO GAIN 3.0 dB " + dot + " SETTLING" },
        { 0.0f, 0.0f, -0.04f, true, "CREST 0.0 " + arrow + " 0.0 dB", "AUTO GAIN 0.0 dB" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (FooterBar::crestText (c.input, c.output), c.crest);
        EXPECT_EQ (FooterBar::autoGainText (c.gain, c.settled), c.autoGain);
    }
}

TEST_F (FooterFixture, TheSettlingSuffixShowsWhileTheGainMoves)
{
    // The closed read-out is right-aligned: the suffix pushes its start to the left.
    processor.autoGainDb.store (-2.45f);
    footer.updateReadouts();
    const int settledStart = leftmostReadoutInk (testsupport::renderComponent (footer, background));

    processor.autoGainSettled.store (false);
    footer.updateReadouts();
    const int settlingStart = leftmostReadoutInk (testsupport::renderComponent (footer, background));

    ASSERT_GT (settledStart, 0);
    ASSERT_GT (settlingStart, 0);
    const auto suffixWidth = textWidth (" " + dot + " SETTLING", monoFont (8.0f, 0.13f, true));
    // The ink start moves left by about the suffix's width, measured in the closed line's font.
    EXPECT_NEAR (settledStart - settlingStart, suffixWidth, 3.0f);
}

TEST_F (FooterFixture, StripsFollowAndSetTheirChoices)
{
    testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });
    auto* strip = dynamic_cast<CellStrip*> (child ("os_factor"));
    ASSERT_NE (strip, nullptr);
    // The strip starts on index 2.
    EXPECT_EQ (strip->getSelected(), 2); // 4x by default

    auto* parameter = processor.apvts.getParameter ("os_factor");
    parameter->setValueNotifyingHost (1.0f); // the host picks the last choice
    // A normalised 1.0 selects index 4, the last of the choices.
    EXPECT_EQ (strip->getSelected(), 4);

    testsupport::GestureCounter counter (*parameter);
    testsupport::MouseDriver (*strip).click (strip->cellBounds (3).getCentre().toFloat());
    // The raw parameter value equals the clicked cell's index.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("os_factor")->load(), 3.0f); // 8x
    EXPECT_EQ (strip->getSelected(), 3);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changesOutsideGesture, 0);
    // One begin/end pair, properly nested, with no change sent outside it.
    EXPECT_EQ (counter.misnested, 0);

    // The other two strips each offer three choices.
    for (const auto& [id, count] : { std::pair<const char*, int> { "latency_class", 3 }, { "autogain_mode", 3 } })
        EXPECT_EQ (dynamic_cast<CellStrip*> (child (id))->getNumItems(), count) << id;
}

TEST_F (FooterFixture, BothStatesLeadTheCrestArrowToTheOutputCrest)
{
    // Input 5.0, output 12.0: the arrow leads to "12.0", one figure wider than the input crest
    // that a read-out built from the input alone would repeat. Every read-out is right-aligned,
    // so its text's width shows where its ink starts.
    processor.inputCrestDb.store (5.0f);
    processor.outputCrestDb.store (12.0f);
    footer.updateReadouts();
    const auto crest = "CREST 5.0 " + arrow + " 12.0 dB";
    const auto gain = juce::String ("AUTO GAIN 0.0 dB");

    // The same column-first scan as leftmostReadoutInk, over any box.
    const auto leftmostInk = [] (const juce::Image& image, int x0, int x1, int y0, int y1)
    {
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                if (image.getPixelAt (x, y).getBrightness() < 0.6f)
                    return x;
        return -1;
    };

    // Closed: one line ending 56 units inside the right edge (box from 656, 420 wide).
    auto image = testsupport::renderComponent (footer, background);
    // Closed, the crest and gain texts share one line, joined by three spaces, the dot and three
    // spaces. That line ends at 1076, which is 1132 − 56.
    const auto closedLine = crest + "   " + dot + "   " + gain;
    EXPECT_NEAR (leftmostInk (image, 656, 1076, 9, 22), 1076.0f - textWidth (closedLine, monoFont (8.0f, 0.13f, true)), 2.5f);

    // Open: the crest alone, ending 16 units inside (box from 716, 400 wide, at y 145).
    testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });
    ASSERT_TRUE (footer.isAdvancedOpen());
    image = testsupport::renderComponent (footer, background);
    // Open, the crest is drawn alone in a 9-unit font. Its box ends at 1116, which is 1132 − 16,
    // at the y 145 that layoutFor gives crestReadout.
    EXPECT_NEAR (leftmostInk (image, 716, 1116, 145, 160), 1116.0f - textWidth (crest, monoFont (9.0f, 0.13f, true)), 2.5f);
}
