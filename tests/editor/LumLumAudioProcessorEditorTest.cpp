#include "editor/LumLumAudioProcessorEditor.h"
#include "editor/EditorScale.h"
#include "editor/style/BenchPalette.h"

#include "support/Environment.h"
#include "support/HostileXml.h"
#include "support/MouseDriver.h"
#include "support/OnScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using ox::bench::View;

const juce::Identifier editorScaleId { "editorScale" };

std::unique_ptr<LumLumAudioProcessorEditor> openEditor (LumLumAudioProcessor& p)
{
    auto* editor = dynamic_cast<LumLumAudioProcessorEditor*> (p.createEditor());
    EXPECT_NE (editor, nullptr);
    return std::unique_ptr<LumLumAudioProcessorEditor> (editor);
}

double displayFit (int designWidth, int designHeight)
{
    std::optional<juce::Rectangle<int>> area;
    if (auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = d->userArea;
    return ox::bench::fitScale (area, designWidth, designHeight);
}

/** A length in pixels to the nearest pixel, a half to the even one (as JUCE's roundToInt). */
int nearestPixel (double length)
{
    return (int) std::nearbyint (length);
}

float benchScale (LumLumAudioProcessorEditor& editor)
{
    return editor.getBench().getTransform().mat00;
}

struct EditorScaleFixture : ::testing::Test
{
    LumLumAudioProcessor processor;
    juce::ValueTree state() { return processor.apvts.state; }
};

TEST_F (EditorScaleFixture, OpensAtTheFitScaleWithoutAStoredScale)
{
    auto editor = openEditor (processor);
    auto& bench = editor->getBench();
    const int W = bench.getPreferredWidth();
    const int H = bench.getPreferredHeight();
    ASSERT_EQ (W, 1180);

    const double s = displayFit (W, H);
    EXPECT_EQ (editor->getWidth(), nearestPixel (W * s));
    EXPECT_EQ (editor->getHeight(), nearestPixel (H * s));

    // The bench keeps its design size in its own coordinates and is drawn through one scale.
    EXPECT_EQ (bench.getBounds(), juce::Rectangle<int> (0, 0, W, H));
    EXPECT_FLOAT_EQ (benchScale (*editor), std::min ((float) editor->getHeight() / H, (float) editor->getWidth() / W));

    // Opening is not a user resize.
    EXPECT_FALSE (state().hasProperty (editorScaleId));
}

TEST_F (EditorScaleFixture, OpensAtTheFittedSizeOnTheTestScreen)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    SKIP_IF_MISSING (display->userArea != juce::Rectangle<int> (0, 0, 1920, 1080), "needs the 1920x1080 screen of ./scripts/test");

    // 0.94 x 1080 / 1155 of the 1180 x 1155 focus design.
    auto editor = openEditor (processor);
    EXPECT_EQ (editor->getWidth(), 1037);
    EXPECT_EQ (editor->getHeight(), 1015);
}

TEST_F (EditorScaleFixture, LimitsRunFromMinimumToDesignSizeAtTheDesignAspect)
{
    auto editor = openEditor (processor);
    auto* c = editor->getConstrainer();
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getMinimumWidth(), nearestPixel (0.55 * 1180));
    EXPECT_EQ (c->getMinimumHeight(), nearestPixel (0.55 * 1155));
    EXPECT_EQ (c->getMaximumWidth(), 1180);
    EXPECT_EQ (c->getMaximumHeight(), 1155);
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1180.0 / 1155.0);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (EditorScaleFixture, UserResizeStoresTheScaleAndTheNextEditorOpensAtIt)
{
    {
        auto editor = openEditor (processor);
        editor->setSize (944, 924); // 80 % of 1180 x 1155
        ASSERT_TRUE (state().hasProperty (editorScaleId));
        EXPECT_NEAR ((double) state()[editorScaleId], 0.8, 1e-6);
        EXPECT_FLOAT_EQ (benchScale (*editor), 0.8f);

        // The smaller of the two ratios is the scale.
        editor->setSize (1000, 693);
        EXPECT_NEAR ((double) state()[editorScaleId], 0.6, 1e-6);
    }

    state().setProperty (editorScaleId, 0.8, nullptr);
    SKIP_IF_MISSING (displayFit (1180, 1155) < 0.8, "the screen is too small to reopen at 0.8");

    auto editor = openEditor (processor);
    EXPECT_EQ (editor->getWidth(), 944);
    EXPECT_EQ (editor->getHeight(), 924);
}

TEST_F (EditorScaleFixture, AResizeThatEndsWhereTheEditorOpenedIsRemembered)
{
    // The user makes the editor smaller and then brings it back to the size it opened at, from
    // fresh settings and from a stored scale: the next editor opens at that size again.
    for (const juce::var stored : { juce::var(), juce::var (0.7) })
    {
        if (stored.isVoid())
            state().removeProperty (editorScaleId, nullptr);
        else
            state().setProperty (editorScaleId, stored, nullptr);

        juce::Rectangle<int> opened;
        {
            auto editor = openEditor (processor);
            opened = editor->getBounds();
            ASSERT_GT (opened.getWidth(), 700);

            // Nothing but a resize by the user stores a scale: the editor laying itself out
            // again at its own size does not.
            editor->resized();
            EXPECT_EQ (state()[editorScaleId], stored) << stored.toString();

            for (const auto size : { juce::Point<int> (700, 685), juce::Point<int> (650, 636), opened.getBottomRight() })
                editor->setSize (size.x, size.y);
            ASSERT_EQ (editor->getBounds(), opened);
        }

        auto next = openEditor (processor);
        EXPECT_EQ (next->getBounds(), opened) << "opened at " << opened.toString() << (stored.isVoid() ? " from fresh settings" : " from a stored 0.7")
                                              << "; the stored scale is " << state()[editorScaleId].toString();
    }
}

TEST_F (EditorScaleFixture, TheEditorsOwnResizesBackToItsSizeStoreNothing)
{
    // A scale stored on a larger screen than this one: the editor opens at the fit. A view
    // switch there and back, the footer's row opened and closed, and the window laying the
    // editor out again at its own size are no resize by the user, and keep the stored scale
    // for the larger screen.
    state().setProperty (editorScaleId, 2.0, nullptr);
    auto editor = openEditor (processor);
    auto& bench = editor->getBench();
    ASSERT_LT (editor->getWidth(), 1180 * 2);

    bench.setView (View::allSix);
    bench.setView (View::focus);
    editor->resized();
    auto& footer = bench.getFooter();
    testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });
    testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });
    ASSERT_FALSE (footer.isAdvancedOpen());
    editor->resized();
    EXPECT_DOUBLE_EQ ((double) state()[editorScaleId], 2.0);

    // A resize by the user away from that size and back still counts as the user's.
    const auto size = editor->getBounds();
    editor->setSize (700, 685);
    editor->setSize (size.getWidth(), size.getHeight());
    editor.reset();
    EXPECT_EQ (openEditor (processor)->getBounds(), size) << "the stored scale is " << state()[editorScaleId].toString();
}

TEST_F (EditorScaleFixture, AUsersSizeOutlivesAnOwnResizeThatTheScreenCaps)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    SKIP_IF_MISSING (display->userArea != juce::Rectangle<int> (0, 0, 1920, 1080), "needs the 1920x1080 screen of ./scripts/test");

    // The user leaves the editor at 80 % of the 1180 x 1155 focus design. The footer's row makes
    // the design 1296 high, which at 80 % would not fit 94 % of the 1080 rows: the editor opens
    // the row at the largest scale that fits, and the window follows it there. Closing the row
    // brings back the user's size, in this editor and the next.
    auto editor = openEditor (processor);
    editor->setSize (944, 924);
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 944, 924));

    auto& footer = editor->getBench().getFooter();
    testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });
    ASSERT_TRUE (footer.isAdvancedOpen());
    ASSERT_LE (editor->getHeight(), 1015); // 0.94 x 1080 and less, not 0.8 x 1296 = 1037
    editor->resized(); // the window laid out again at the editor's own size

    testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });
    ASSERT_FALSE (footer.isAdvancedOpen());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 944, 924)) << "the stored scale is " << state()[editorScaleId].toString();
    editor.reset();
    EXPECT_EQ (openEditor (processor)->getBounds(), juce::Rectangle<int> (0, 0, 944, 924));
}

TEST_F (EditorScaleFixture, AResizedEditorReopensAtExactlyThatSize)
{
    // The editor resized by the user, and its state saved and restored as the app does on
    // quitting and starting: the next editor, in the same view, opens at exactly that size.
    // First the sizes at which the app's window (8 pixels wider and 64 higher than the editor)
    // was seen to reopen a pixel smaller each way, then the sizes that a stretch of the bottom
    // border (the width follows the height) and of the right border (the height follows the
    // width) give at the design's aspect, at eleven sizes from the smallest up to the largest
    // that the screen lets the editor open at, in each view and with the footer's
    // advanced row open (a design height of even units).
    struct Layout
    {
        const char* what;
        View view;
        bool advanced;
    };
    const Layout layouts[] = { { "FOCUS", View::focus, false },
                               { "ALL SIX", View::allSix, false },
                               { "EMPHASIS", View::emphasis, false },
                               { "FOCUS with the advanced row", View::focus, true } };
    const juce::Point<int> seenInTheApp[] = { { 837, 819 }, { 874, 855 }, { 966, 946 }, { 836, 818 }, { 1037, 1015 } };

    const auto show = [] (LumLumAudioProcessorEditor& editor, const Layout& layout)
    {
        auto& bench = editor.getBench();
        bench.setView (layout.view);
        if (bench.getFooter().isAdvancedOpen() != layout.advanced)
            testsupport::MouseDriver (bench.getFooter()).click ({ 500.0f, 10.0f });
        return bench.getFooter().isAdvancedOpen() == layout.advanced;
    };

    SKIP_IF_MISSING (displayFit (1180, 1296) < 0.7, "needs a screen on which every view opens at 0.7 or more");

    LumLumAudioProcessor restored;
    int tried = 0;
    juce::StringArray missed;

    for (const auto& layout : layouts)
    {
        auto editor = openEditor (processor);
        ASSERT_TRUE (show (*editor, layout)) << layout.what;
        auto* constrainer = editor->getConstrainer();
        const int W = editor->getBench().getPreferredWidth();
        const int H = editor->getBench().getPreferredHeight();
        const double fit = displayFit (W, H);

        // The sizes, each within the limits, at a scale no larger than the one the screen fits.
        std::vector<juce::Point<int>> sizes;
        if (layout.view == View::focus && ! layout.advanced)
            sizes.assign (std::begin (seenInTheApp), std::end (seenInTheApp));
        const int tallest = std::min (H, (int) (H * fit)), widest = std::min (W, (int) (W * fit));
        for (int step = 0; step <= 10; ++step)
        {
            const int h = constrainer->getMinimumHeight() + step * (tallest - constrainer->getMinimumHeight()) / 10;
            juce::Rectangle<int> bounds (editor->getWidth(), h);
            constrainer->checkBounds (bounds, editor->getBounds(), {}, false, false, true, false);
            sizes.push_back ({ bounds.getWidth(), bounds.getHeight() });
        }
        for (int step = 0; step <= 10; ++step)
        {
            const int w = constrainer->getMinimumWidth() + step * (widest - constrainer->getMinimumWidth()) / 10;
            juce::Rectangle<int> bounds (w, editor->getHeight());
            constrainer->checkBounds (bounds, editor->getBounds(), {}, false, false, false, true);
            sizes.push_back ({ bounds.getWidth(), bounds.getHeight() });
        }

        for (const auto size : sizes)
        {
            if (std::min ((double) size.x / W, (double) size.y / H) > fit)
                continue;

            editor->setSize (size.x, size.y);
            ASSERT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), size);

            juce::MemoryBlock block;
            processor.getStateInformation (block);
            restored.setStateInformation (block.getData(), (int) block.getSize());
            auto next = openEditor (restored);
            ASSERT_TRUE (show (*next, layout)) << layout.what;

            ++tried;
            const juce::Point<int> reopened (next->getWidth(), next->getHeight());
            if (reopened != size)
                missed.add (juce::String (layout.what) + ": " + juce::String (size.x) + "x" + juce::String (size.y) + " reopened at "
                            + juce::String (reopened.x) + "x" + juce::String (reopened.y) + " (stored " + state()[editorScaleId].toString() + ")");
        }
    }

    EXPECT_GE (tried, 80);
    EXPECT_TRUE (missed.isEmpty()) << missed.size() << " of " << tried << " sizes reopened elsewhere:\n"
                                   << missed.joinIntoString ("\n", 0, 12);
}

TEST_F (EditorScaleFixture, ViewSwitchResizesAtTheStoredScaleAndStoresNothing)
{
    state().setProperty (editorScaleId, 0.6, nullptr);
    auto editor = openEditor (processor);
    auto& bench = editor->getBench();
    ASSERT_EQ (editor->getWidth(), 708);

    bench.setView (View::allSix);
    const int W = bench.getPreferredWidth();
    const int H = bench.getPreferredHeight();
    EXPECT_EQ (W, 2147);
    EXPECT_EQ (editor->getWidth(), nearestPixel (W * 0.6));
    EXPECT_EQ (editor->getHeight(), nearestPixel (H * 0.6));
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), W);
    EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), (double) W / H);
    EXPECT_EQ (bench.getBounds(), juce::Rectangle<int> (0, 0, W, H));
    EXPECT_DOUBLE_EQ ((double) state()[editorScaleId], 0.6);

    bench.setView (View::emphasis);
    EXPECT_EQ (editor->getWidth(), 708);
    EXPECT_EQ (editor->getHeight(), nearestPixel (bench.getPreferredHeight() * 0.6));
    EXPECT_DOUBLE_EQ ((double) state()[editorScaleId], 0.6);
}

TEST_F (EditorScaleFixture, OpeningTheFooterGrowsTheWindowAtTheStoredScaleAndStoresNothing)
{
    state().setProperty (editorScaleId, 0.6, nullptr);
    auto editor = openEditor (processor);
    auto& bench = editor->getBench();
    ASSERT_EQ (bench.getPreferredHeight(), 1155);
    ASSERT_EQ (editor->getHeight(), 693);

    // A press on the footer's top row, in the bench's own units.
    auto& footer = bench.getFooter();
    testsupport::MouseDriver (footer).click ({ 500.0f, 10.0f });

    EXPECT_EQ (bench.getPreferredHeight(), 1296);
    EXPECT_EQ (editor->getWidth(), 708);
    EXPECT_EQ (editor->getHeight(), 778); // 777.6 pixels
    EXPECT_EQ (bench.getBounds(), juce::Rectangle<int> (0, 0, 1180, 1296));
    EXPECT_EQ (footer.getBounds(), juce::Rectangle<int> (24, 1101, 1132, 171));
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 1296);
    EXPECT_DOUBLE_EQ ((double) state()[editorScaleId], 0.6);
}

TEST_F (EditorScaleFixture, ScaleSurvivesTheProcessorStateBlock)
{
    state().setProperty (editorScaleId, 0.7, nullptr);
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    LumLumAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    SKIP_IF_MISSING (displayFit (1180, 1155) < 0.7, "the screen is too small to open at 0.7");

    auto editor = openEditor (restored);
    EXPECT_EQ (editor->getWidth(), nearestPixel (1180 * 0.7));
    EXPECT_EQ (editor->getHeight(), nearestPixel (1155 * 0.7));
}

TEST_F (EditorScaleFixture, DamagedStoredScaleOpensAtTheFit)
{
    const juce::var damaged[] = { std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -1.0,
                                  0.0,
                                  "wide",
                                  ox::test::longExponent };
    const double fit = ox::bench::chooseEditorScale ({}, displayFit (1180, 1155));

    for (const auto& value : damaged)
    {
        // Through the state block, as a host would hand it back.
        state().setProperty (editorScaleId, value, nullptr);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        LumLumAudioProcessor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());

        auto editor = openEditor (restored);
        EXPECT_EQ (editor->getWidth(), nearestPixel (1180 * fit)) << value.toString();
        EXPECT_GT (benchScale (*editor), 0.0f) << value.toString();
        EXPECT_TRUE (std::isfinite (benchScale (*editor))) << value.toString();
    }
}

TEST_F (EditorScaleFixture, SqueezedToNothingKeepsTheLastScaleAndStoresNothing)
{
    auto editor = openEditor (processor);
    const float before = benchScale (*editor);

    editor->setSize (0, 0);
    EXPECT_FLOAT_EQ (benchScale (*editor), before);
    EXPECT_FALSE (editor->getBench().getTransform().isSingularity());
    EXPECT_FALSE (state().hasProperty (editorScaleId));

    editor->setSize (300, 0);
    EXPECT_FLOAT_EQ (benchScale (*editor), before);
    EXPECT_FALSE (state().hasProperty (editorScaleId));
}

TEST_F (EditorScaleFixture, BackdropShowsBesideABenchOfAnotherAspect)
{
    auto editor = openEditor (processor);
    editor->setSize (1000, 600); // bench scale 600 / 1155: 613 wide, backdrop to its right
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    EXPECT_EQ (image.getPixelAt (800, 300), ox::bench::palette().backdrop);
    EXPECT_EQ (image.getPixelAt (300, 300), ox::bench::palette().surface);
}

/** The editor in a window of its own on the test screen, which follows the editor's size
    with a frame of 8 pixels beside it and 30 below, as the app's window follows it. */
struct EditorWindow : juce::ComponentListener
{
    testsupport::OnScreen screen;

    explicit EditorWindow (LumLumAudioProcessorEditor& e) : screen (e), editor (e)
    {
        editor.addComponentListener (this);
        follow();
    }

    ~EditorWindow() override { editor.removeComponentListener (this); }

    void componentMovedOrResized (juce::Component&, bool, bool) override { follow(); }
    void follow() { screen.getWindow().setSize (editor.getWidth() + 8, editor.getHeight() + 30); }

    juce::Rectangle<int> bounds() const { return screen.getWindow().getScreenBounds(); }

    /** Drags the editor's resizing corner by a distance in pixels, in steps. */
    void dragCorner (juce::Point<float> by)
    {
        const juce::Point<float> start ((float) editor.getWidth() - 4.0f, (float) editor.getHeight() - 4.0f);
        screen.press (start, 2000);
        for (int step = 1; step <= 8; ++step)
            screen.dragTo (start + by * ((float) step / 8.0f), 30);
        screen.release (start + by, 50);
    }

    /** A stretch of the window's own border by a number of pixels, made as a window makes it:
        the window asks the editor's constrainer for the editor's new bounds on the screen, with
        the edges it stretches, takes them, and then hands the editor the room it now has, as
        JUCE's standalone window does. */
    void stretchBorder (bool top, bool left, juce::Point<int> by, juce::Rectangle<int> workArea)
    {
        const auto before = editor.getScreenBounds();
        auto bounds = before.withLeft (before.getX() + (left ? by.x : 0)).withTop (before.getY() + (top ? by.y : 0));
        editor.getConstrainer()->checkBounds (bounds, before, workArea, top, left, false, false);
        screen.getWindow().setBounds (bounds.getX(), bounds.getY(), bounds.getWidth() + 8, bounds.getHeight() + 30);
        editor.setBoundsConstrained (bounds.withPosition (0, 0));
    }

private:
    LumLumAudioProcessorEditor& editor;
};

TEST_F (EditorScaleFixture, TheResizingCornerStopsWhereTheWindowWouldLeaveTheScreen)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    SKIP_IF_MISSING (display == nullptr || juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty(), "needs a screen");
    const auto work = display->userArea;
    SKIP_IF_MISSING (work.getHeight() < 1000, "needs a screen of at least 1000 pixels' height");

    // At 0.6 the window stands 60 pixels from the right edge and 40 from the bottom; a drag of
    // 400 pixels outwards would take the editor to its full size, far past both.
    state().setProperty (editorScaleId, 0.6, nullptr);
    auto editor = openEditor (processor);
    EditorWindow window (*editor);
    ASSERT_TRUE (window.screen.shown());
    const auto opened = window.bounds();
    window.screen.getWindow().setTopLeftPosition (work.getRight() - opened.getWidth() - 60, work.getBottom() - opened.getHeight() - 40);

    window.dragCorner ({ 400.0f, 400.0f });
    auto grown = window.bounds();
    EXPECT_LE (grown.getRight(), work.getRight()) << grown.toString();
    EXPECT_LE (grown.getBottom(), work.getBottom()) << grown.toString();
    EXPECT_GE (grown.getBottom(), work.getBottom() - 2) << "it grows as far as the bottom edge: " << grown.toString();
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1180.0 / 1155.0, 0.002) << "at the design's aspect";

    // It still shrinks; a window moved past the bottom edge shrinks too but grows no further.
    window.dragCorner ({ -30.0f, -30.0f });
    EXPECT_LT (window.bounds().getHeight(), grown.getHeight());
    window.screen.getWindow().setTopLeftPosition (window.bounds().getX(), work.getBottom() - window.bounds().getHeight() + 20);
    const auto past = window.bounds();
    window.dragCorner ({ 100.0f, 100.0f });
    EXPECT_EQ (window.bounds().getHeight(), past.getHeight()) << window.bounds().toString();
    window.dragCorner ({ -30.0f, -30.0f });
    EXPECT_LT (window.bounds().getHeight(), past.getHeight());
}

TEST_F (EditorScaleFixture, AStretchOfTheLeftOrTopBorderThatAScreenEdgeStopsKeepsTheOppositeEdges)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    SKIP_IF_MISSING (display == nullptr || juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty(), "needs a screen");
    const auto work = display->userArea;
    SKIP_IF_MISSING (work.getHeight() < 1000, "needs a screen of at least 1000 pixels' height");

    // At 0.6 the window is 716 x 723 with its frame. Each border is pulled 200 pixels out (50
    // at an edge), with the window standing where an edge of the screen stops it sooner: it
    // grows as far as that edge. The edges opposite those pulled stay where they were, and so
    // does the side from which the design's aspect grows the other pair (the top for the left
    // border, the left for the top border).
    struct Case
    {
        const char* what;
        bool top, left;
        juce::Point<int> by;
        juce::Point<int> place; // the window's top left, from the work area's
        bool grows;
    };
    const Case cases[] = {
        { "the top border, 20 pixels from the right edge", true, false, { 0, -200 }, { work.getWidth() - 716 - 20, 300 }, true },
        { "the left border, 20 pixels above the bottom edge", false, true, { -200, 0 }, { 600, work.getHeight() - 723 - 20 }, true },
        { "the top-left corner, 20 pixels right of the left edge", true, true, { -200, -200 }, { 20, 300 }, true },
        { "the left border at the left edge", false, true, { -50, 0 }, { 0, 100 }, false },
        { "the top border at the top edge", true, false, { 0, -50 }, { 600, 0 }, false },
    };

    for (const auto& c : cases)
    {
        state().setProperty (editorScaleId, 0.6, nullptr);
        auto editor = openEditor (processor);
        EditorWindow window (*editor);
        ASSERT_TRUE (window.screen.shown());
        window.screen.getWindow().setTopLeftPosition (work.getPosition() + c.place);
        const auto before = window.bounds();
        ASSERT_EQ (before.getWidth(), 716) << c.what;
        ASSERT_TRUE (work.contains (before)) << c.what << ": " << before.toString();

        window.stretchBorder (c.top, c.left, c.by, work);
        const auto after = window.bounds();
        const auto change = c.what + juce::String (": ") + before.toString() + " became " + after.toString();
        if (c.left)
            EXPECT_EQ (after.getRight(), before.getRight()) << change;
        else
            EXPECT_EQ (after.getX(), before.getX()) << change;
        if (c.top)
            EXPECT_EQ (after.getBottom(), before.getBottom()) << change;
        else
            EXPECT_EQ (after.getY(), before.getY()) << change;
        EXPECT_TRUE (work.contains (after)) << change;
        if (c.grows)
            EXPECT_GT (after.getWidth(), before.getWidth() + 10) << change;
        else
            EXPECT_EQ (after, before) << change;

        // The editor takes the whole window, at the design's aspect.
        EXPECT_EQ (editor->getWidth(), after.getWidth() - 8) << change;
        EXPECT_EQ (editor->getHeight(), after.getHeight() - 30) << change;
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1180.0 / 1155.0, 0.003) << change;
    }
}

} // namespace
