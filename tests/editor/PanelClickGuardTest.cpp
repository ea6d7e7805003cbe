// Double-clicks on the bench in a window of the test screen, driven through JUCE's own mouse
// handling: when the first press of a double-click opens or closes a panel, the rest of that
// double-click must reach nothing, neither the panel nor the control it covered or uncovered.
#include "editor/BenchView.h"
#include "editor/LumLumAudioProcessorEditor.h"
#include "editor/controls/Chip.h"
#include "editor/controls/KnobCell.h"

#include "support/Environment.h"
#include "support/OnScreen.h"
#include "support/ScopedHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
using ox::bench::BenchView;
using ox::bench::View;

/** Every parameter's value. */
std::vector<float> parameterValues (const juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** The ids of the parameters that changed since the values were taken. */
juce::String changedSince (const juce::AudioProcessor& processor, const std::vector<float>& before)
{
    juce::StringArray changed;
    const auto& parameters = processor.getParameters();
    for (size_t i = 0; i < before.size(); ++i)
        if (parameters[(int) i]->getValue() != before[i])
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[(int) i]))
                changed.add (withId->paramID);
    return changed.joinIntoString (" ");
}

const View allViews[] = { View::focus, View::allSix, View::emphasis };
const char* const viewNames[] = { "FOCUS", "ALL SIX", "EMPHASIS" }; // by View

struct PanelClicks : ::testing::Test
{
    ox::test::ScopedHome home;
    LumLumAudioProcessor processor;
    BenchView bench { processor };
    std::unique_ptr<testsupport::OnScreen> screen;

    void SetUp() override
    {
        bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
        bench.setVisible (true);
        // The window follows the bench's design size, as the editor does.
        bench.onPreferredSizeChanged = [this]
        {
            bench.setSize (bench.getPreferredWidth(), bench.getPreferredHeight());
            if (screen != nullptr)
                screen->getWindow().setSize (bench.getWidth(), bench.getHeight());
        };
        screen = std::make_unique<testsupport::OnScreen> (bench);
        settleStrip();
    }

    void TearDown() override
    {
        screen.reset();
        bench.onPreferredSizeChanged = nullptr;
    }

    bool shown() const { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty() && screen->shown(); }

    /** A rectangle of a component, given in its own coordinates, as a point of the bench: its centre. */
    juce::Point<float> centreOf (juce::Component& c, juce::Rectangle<int> area) const { return bench.getLocalArea (&c, area).toFloat().getCentre(); }
    juce::Point<float> centreOf (juce::Component& c) const { return centreOf (c, c.getLocalBounds()); }

    void setView (View view)
    {
        bench.setView (view);
        bench.refresh();
        settleStrip();
    }

    /** Lets the strip's tiles glide into their slots, as its timer would: a loaded machine runs
        the timer late, and a tile on its way lies where its slot's neighbour should. */
    void settleStrip()
    {
        for (int tick = 0; tick < 200 && bench.getStrip().isTimerRunning(); ++tick)
            bench.getStrip().timerCallback();
    }

    /** Moves the parameter of the knob at a bench point (with nothing over it) off its default,
        so that a double-click on it, which returns a knob to its default, would show; gives the
        parameter's id, or nothing when no knob lies there. */
    juce::String unsettleKnobAt (juce::Point<float> p)
    {
        for (auto* c = bench.getComponentAt (p); c != nullptr && c != &bench; c = c->getParentComponent())
        {
            if (auto* cell = dynamic_cast<ox::bench::KnobCell*> (c))
            {
                auto* parameter = processor.apvts.getParameter (cell->getComponentID());
                if (parameter == nullptr)
                    return {};
                parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
                return cell->getComponentID();
            }
        }
        return {};
    }

    /** A point inside the bench but outside a panel's rectangle, over a knob of the plate. */
    juce::Point<float> plateKnobOutside (juce::Rectangle<int> panel)
    {
        for (auto* child : bench.getPlate().getChildren())
            if (auto* cell = dynamic_cast<ox::bench::KnobCell*> (child))
                if (const auto p = centreOf (cell->getKnob()); ! panel.toFloat().contains (p))
                    return p;
        return {};
    }

    /** Saves the sound as a user preset under a name, as the dialog would. */
    void saveAs (const juce::String& name)
    {
        juce::String error;
        ASSERT_TRUE (processor.presetManager.saveUserPreset (name, error)) << error;
    }

    /** Opens the save dialog through the bar's SAVE and types a name into it. */
    void openSaveDialogWithName (const juce::String& name)
    {
        auto& bar = bench.getPresetBar();
        screen->click (centreOf (bar, bar.zoneBounds (3)));
        ASSERT_TRUE (bench.getSaveDialog().isVisible());
        bench.getSaveDialog().getNameField().setText (name, true);
        // The field reports its change through the message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    void openBrowser()
    {
        auto& bar = bench.getPresetBar();
        screen->click (centreOf (bar, bar.zoneBounds (1)));
        ASSERT_TRUE (bench.getBrowser().isVisible());
    }

    int bandsInUse (int station)
    {
        const char* const prefixes[] = { "fast", "slow", "up", "sat", "lim", "clip" };
        int n = 0;
        for (int band = 0; band < 4; ++band)
            if (processor.apvts.getRawParameterValue (juce::String (prefixes[station]) + "_eq" + juce::String (band) + "_type")->load() > 0.5f)
                ++n;
        return n;
    }

    /** Adds a bell to the focused station's emphasis through its parameters and selects it on
        the display, which opens its band panel. */
    void selectNewBand()
    {
        const char* const prefixes[] = { "fast", "slow", "up", "sat", "lim", "clip" };
        const auto prefix = juce::String (prefixes[bench.getFocusStation()]) + "_eq0";
        processor.apvts.getParameter (prefix + "_f")->setValueNotifyingHost (processor.apvts.getParameter (prefix + "_f")->convertTo0to1 (1000.0f));
        processor.apvts.getParameter (prefix + "_type")->setValueNotifyingHost (processor.apvts.getParameter (prefix + "_type")->convertTo0to1 (1.0f));
        auto& display = bench.getAnalyserWell().getEqDisplay();
        display.refreshBands();
        display.setSelectedBand (0);
        ASSERT_TRUE (bench.getAnalyserWell().getBandPanel().isVisible());
    }
};

} // namespace

TEST_F (PanelClicks, TheRestOfADoubleClickOnTheBrowsersCloseBoxReachesNothingBeneath)
{
    SKIP_IF_MISSING (! shown(), "needs a screen");

    // The close box lies over the emphasis display, where a press adds a band; the second
    // press may also drag, or a third one follow.
    auto& browser = bench.getBrowser();
    const auto closeBox = centreOf (browser, browser.closeBounds());
    ASSERT_TRUE (bench.getAnalyserWell().getEqDisplay().getBounds().contains (bench.getAnalyserWell().getLocalPoint (&bench, closeBox).toInt()));

    struct Case
    {
        const char* gesture;
        int extraPresses; // after the double-click, 120 ms apart
        float dragAfter; // units the second press drags down before its release
    };
    const Case cases[] = { { "double-click", 0, 0.0f }, { "double-click with a drag", 0, 60.0f }, { "triple-click", 1, 0.0f }, { "five clicks", 3, 0.0f } };

    for (const auto& c : cases)
    {
        openBrowser();
        const auto before = parameterValues (processor);

        screen->click (closeBox);
        EXPECT_FALSE (browser.isVisible()) << c.gesture;
        screen->press (closeBox, 70);
        if (c.dragAfter > 0.0f)
        {
            screen->dragTo (closeBox + juce::Point<float> (0.0f, c.dragAfter * 0.5f), 30);
            screen->dragTo (closeBox + juce::Point<float> (0.0f, c.dragAfter), 30);
        }
        screen->release (closeBox + juce::Point<float> (0.0f, c.dragAfter), 50);
        for (int i = 0; i < c.extraPresses; ++i)
        {
            screen->press (closeBox, 70);
            screen->release (closeBox, 50);
        }

        EXPECT_EQ (changedSince (processor, before), "") << c.gesture << ": parameters changed";
        EXPECT_FALSE (browser.isVisible()) << c.gesture;
    }

    // A click of its own at the same place, as JUCE counts it, adds a band as usual.
    const auto bands = bandsInUse (bench.getFocusStation());
    screen->click (closeBox);
    EXPECT_EQ (bandsInUse (bench.getFocusStation()), bands + 1);
}

TEST_F (PanelClicks, AClickElsewhereRightAfterTheDoubleClickIsAClickOfItsOwn)
{
    SKIP_IF_MISSING (! shown(), "needs a screen");

    // The chip stands more than JUCE's few pixels of a double-click away from the close box:
    // a press on it within the double-click time toggles it.
    auto& browser = bench.getBrowser();
    const auto closeBox = centreOf (browser, browser.closeBounds());
    auto& chip = *bench.getAnalyserWell().getEngageChip();
    const auto chipCentre = centreOf (chip);
    ASSERT_GT (closeBox.getDistanceFrom (chipCentre), 20.0f);
    auto& engaged = *processor.apvts.getParameter (chip.getComponentID());
    const auto engagedBefore = engaged.getValue();

    openBrowser();
    screen->doubleClick (closeBox);
    screen->press (chipCentre, 100);
    screen->release (chipCentre, 50);
    EXPECT_NE (engaged.getValue(), engagedBefore);
}

TEST_F (PanelClicks, AChipTakesBothClicksOfADoubleClick)
{
    SKIP_IF_MISSING (! shown(), "needs a screen");

    auto& chip = *bench.getAnalyserWell().getEngageChip();
    auto& engaged = *processor.apvts.getParameter (chip.getComponentID());
    const auto before = engaged.getValue();

    // Opening and closing the browser first leaves nothing behind that would take the chip's
    // clicks once they are clicks of their own.
    openBrowser();
    screen->click (centreOf (bench.getBrowser(), bench.getBrowser().closeBounds()));
    screen->doubleClick (centreOf (chip));
    EXPECT_EQ (engaged.getValue(), before) << "toggled once, not twice";
    screen->click (centreOf (chip));
    EXPECT_NE (engaged.getValue(), before);
}

TEST_F (PanelClicks, TheRestOfADoubleClickThatClosesOrOpensAPresetOverlayReachesNothing)
{
    SKIP_IF_MISSING (! shown(), "needs a screen");

    auto& bar = bench.getPresetBar();
    auto& browser = bench.getBrowser();
    auto& dialog = bench.getSaveDialog();

    // Outside the browser's panel its backdrop closes it; beneath lies a knob of the plate.
    {
        const auto outside = plateKnobOutside (browser.panelBounds());
        const auto id = unsettleKnobAt (outside);
        ASSERT_TRUE (id.isNotEmpty());
        openBrowser();
        const auto before = parameterValues (processor);
        screen->doubleClick (outside);
        EXPECT_FALSE (browser.isVisible());
        EXPECT_EQ (changedSince (processor, before), "") << "outside the browser, over " << id;
    }

    // SAVE AS closes the browser and opens the dialog, whose backdrop lies under the second
    // press; so does the bar's SAVE; the name field opens the browser, whose backdrop lies
    // under it.
    openBrowser();
    screen->doubleClick (centreOf (browser, browser.buttonBounds (0)));
    EXPECT_TRUE (dialog.isVisible()) << "SAVE AS";
    screen->click (centreOf (dialog, dialog.buttonBounds (0)));
    ASSERT_FALSE (dialog.isVisible());

    screen->doubleClick (centreOf (bar, bar.zoneBounds (3)));
    EXPECT_TRUE (dialog.isVisible()) << "the bar's SAVE";
    screen->click (centreOf (dialog, dialog.buttonBounds (0)));
    ASSERT_FALSE (dialog.isVisible());

    screen->doubleClick (centreOf (bar, bar.zoneBounds (1)));
    EXPECT_TRUE (browser.isVisible()) << "the bar's name field";
}

TEST_F (PanelClicks, TheRestOfADoubleClickThatClosesTheSaveDialogReachesNothingBeneath)
{
    SKIP_IF_MISSING (! shown(), "needs a screen");

    // In ALL SIX the dialog's SAVE lies over the saturator's HARDNESS.
    setView (View::allSix);
    auto& dialog = bench.getSaveDialog();
    const auto saveButton = centreOf (dialog, dialog.buttonBounds (1));
    auto& hardness = *processor.apvts.getParameter ("sat_hard");
    ASSERT_EQ (unsettleKnobAt (saveButton), "sat_hard");
    hardness.setValueNotifyingHost (hardness.convertTo0to1 (0.65f));

    // SAVE under a new name saves and closes.
    openSaveDialogWithName ("DC Test 2");
    auto before = parameterValues (processor);
    screen->doubleClick (saveButton);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (ox::PresetManager::getUserPresetFile ("DC Test 2").existsAsFile());
    EXPECT_EQ (changedSince (processor, before), "") << "SAVE";
    EXPECT_FLOAT_EQ (hardness.convertFrom0to1 (hardness.getValue()), 0.65f);

    // REPLACE, once it acts, replaces and closes.
    saveAs ("Other");
    saveAs ("Mine");
    openSaveDialogWithName ("Other");
    screen->click (saveButton);
    ASSERT_TRUE (dialog.isAskingToReplace());
    juce::Thread::sleep (ox::bench::SavePresetDialog::replaceDelayMs() + 100); // the question has stood long enough
    dialog.timerCallback();
    ASSERT_TRUE (dialog.canReplace());
    hardness.setValueNotifyingHost (hardness.convertTo0to1 (0.65f));
    before = parameterValues (processor);
    screen->doubleClick (saveButton);
    EXPECT_FALSE (dialog.isVisible()) << "REPLACE";
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Other");
    EXPECT_EQ (changedSince (processor, before), "") << "REPLACE";

    // The backdrop outside the panel closes it; in FOCUS a knob of the plate lies there.
    setView (View::focus);
    const auto outside = plateKnobOutside (dialog.panelBounds());
    const auto id = unsettleKnobAt (outside);
    ASSERT_TRUE (id.isNotEmpty());
    openSaveDialogWithName ("Unused");
    before = parameterValues (processor);
    screen->doubleClick (outside);
    EXPECT_FALSE (dialog.isVisible()) << "outside the panel";
    EXPECT_EQ (changedSince (processor, before), "") << "outside the panel, over " << id;

    // CANCEL closes it; in EMPHASIS with the footer's advanced row open, the saturator's tile
    // lies there, where a press focuses the saturator.
    setView (View::emphasis);
    auto& footer = bench.getFooter();
    screen->click (centreOf (footer).withY ((float) footer.getY() + 15.0f));
    ASSERT_TRUE (footer.isAdvancedOpen());
    settleStrip();
    const auto cancelButton = centreOf (dialog, dialog.buttonBounds (0));
    ASSERT_EQ (bench.getComponentAt (cancelButton), &bench.getStrip());
    bench.setFocusStation (0);
    openSaveDialogWithName ("Unused");
    screen->doubleClick (cancelButton);
    EXPECT_FALSE (dialog.isVisible()) << "CANCEL";
    EXPECT_EQ (bench.getFocusStation(), 0) << "CANCEL";
}

TEST_F (PanelClicks, TheRestOfADoubleClickThatClosesABandPanelAddsNoBand)
{
    SKIP_IF_MISSING (! shown(), "needs a screen");

    auto& well = bench.getAnalyserWell();
    auto& panel = well.getBandPanel();
    auto& display = well.getEqDisplay();
    const int station = bench.getFocusStation();

    // The close button and the bin lie at the well's foot, clear of the display; empty space
    // on the display, with a band selected, only closes the panel.
    struct Case
    {
        const char* name;
        int bandsAdded; // by the first press
    };
    const Case cases[] = { { "the close button", 0 }, { "the bin", -1 }, { "empty space beside the node", 0 } };
    for (const auto& c : cases)
    {
        selectNewBand();
        const auto bands = bandsInUse (station);
        const juce::String name (c.name);
        const auto place = name == "the bin"            ? centreOf (panel.getDeleteButton())
                           : name == "the close button" ? centreOf (panel.getCloseButton())
                                                        : centreOf (display, display.getLocalBounds().withWidth (display.getWidth() / 4));
        screen->doubleClick (place);
        EXPECT_FALSE (panel.isVisible()) << c.name;
        EXPECT_EQ (bandsInUse (station), bands + c.bandsAdded) << c.name;
    }
}

TEST_F (PanelClicks, ADoubleClickOnTheFootersTopRowOpensTheAdvancedRowOnce)
{
    SKIP_IF_MISSING (! shown(), "needs a screen");

    auto& footer = bench.getFooter();
    const auto toggle = centreOf (footer).withY ((float) footer.getY() + 15.0f);
    screen->doubleClick (toggle);
    EXPECT_TRUE (footer.isAdvancedOpen());
    screen->doubleClick (toggle);
    EXPECT_FALSE (footer.isAdvancedOpen());
}

TEST_F (PanelClicks, ASecondClickPastALongPressCountsByTheDoubleClickTime)
{
    SKIP_IF_MISSING (! shown(), "needs a screen");

    // JUCE tells only whether a press came within a long press (300 ms) of the last one; past
    // that, a second click within the double-click time (400 ms) still belongs to the first,
    // and one after it is a click of its own. The clocks of events and of the guard run
    // together here, as they do for a user's clicks.
    auto& browser = bench.getBrowser();
    const auto closeBox = centreOf (browser, browser.closeBounds());
    const auto now = []
    { return juce::Time::getMillisecondCounterHiRes(); };

    struct Case
    {
        int gapMs; // from the first press to the second, by both clocks
        int bandsAdded; // by the second press
    };
    for (const auto c : { Case { 350, 0 }, Case { 460, 1 } })
    {
        // A loaded machine may stretch the wait past the double-click time; such a try tells
        // nothing about a second click within it and is made again.
        bool timed = false;
        for (int attempt = 0; attempt < 5 && ! timed; ++attempt)
        {
            openBrowser();
            const auto bands = bandsInUse (bench.getFocusStation());
            const auto firstStarted = now();
            screen->press (closeBox, 2000);
            const auto firstHandled = now();
            screen->release (closeBox, 50);
            ASSERT_FALSE (browser.isVisible());

            juce::Thread::sleep (c.gapMs - 10);
            const auto secondStarted = now();
            screen->press (closeBox, c.gapMs - 50);
            const auto secondHandled = now();
            screen->release (closeBox, 50);

            timed = secondStarted - firstHandled >= c.gapMs - 20 && (c.gapMs > 400 || secondHandled - firstStarted < 400.0);
            if (timed)
                EXPECT_EQ (bandsInUse (bench.getFocusStation()), bands + c.bandsAdded) << c.gapMs << " ms";
        }
        EXPECT_TRUE (timed) << "no try kept to " << c.gapMs << " ms";
    }
}

TEST_F (PanelClicks, APressWithAnotherButtonRightAfterThePanelClosedIsAClickOfItsOwn)
{
    SKIP_IF_MISSING (! shown(), "needs a screen");

    // The design-peak read-out lies under the save dialog's backdrop, where a left press
    // closes the dialog. A right press there right after is a click of its own, as JUCE counts
    // it (another button), and steps the design peak down.
    auto& bar = bench.getPresetBar();
    auto& dialog = bench.getSaveDialog();
    auto& manager = processor.presetManager;
    const auto designPeak = centreOf (bar, bar.zoneBounds (4));
    ASSERT_FALSE (bench.getLocalArea (&dialog, dialog.panelBounds()).toFloat().contains (designPeak));

    const float steps[] = { -3.0f, -6.0f, -7.0f, -8.0f, -10.0f, -12.0f, -14.0f, -18.0f };
    const float before = manager.getDesignPeak();
    const auto at = std::find (std::begin (steps), std::end (steps), before);
    ASSERT_NE (at, std::end (steps)) << before;
    const float stepDown = steps[(std::distance (std::begin (steps), at) + 7) % 8];

    screen->click (centreOf (bar, bar.zoneBounds (3)));
    ASSERT_TRUE (dialog.isVisible());
    screen->click (designPeak);
    ASSERT_FALSE (dialog.isVisible());
    ASSERT_EQ (manager.getDesignPeak(), before) << "the backdrop took the left press";

    screen->press (designPeak, 120, juce::ModifierKeys::rightButtonModifier);
    screen->release (designPeak, 50);
    EXPECT_EQ (manager.getDesignPeak(), stepDown);
}

namespace
{
/** The editor in a window of the test screen that follows its size, as the app's window does:
    a view switch resizes and rescales the bench, and the editor moves a window that would
    then run past the screen's edge back onto it. The window's events are placed relative to
    the window, as the X server places those already on their way when the window moves. */
struct EditorClicks : ::testing::Test, juce::ComponentListener
{
    ox::test::ScopedHome home;
    LumLumAudioProcessor processor;
    std::unique_ptr<LumLumAudioProcessorEditor> editor { dynamic_cast<LumLumAudioProcessorEditor*> (processor.createEditor()) };
    std::unique_ptr<testsupport::OnScreen> screen;

    void SetUp() override
    {
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        screen = std::make_unique<testsupport::OnScreen> (*editor);
        editor->addComponentListener (this);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeComponentListener (this);
        screen.reset();
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override { screen->getWindow().setSize (editor->getWidth(), editor->getHeight()); }

    bool shown() const { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty() && screen->shown(); }

    /** The middle of a view's tab, in the editor's pixels, as the bench stands now. */
    juce::Point<float> tabCentre (View view)
    {
        auto& tabs = editor->getBench().getHeader().getTabs();
        return editor->getLocalArea (&tabs, tabs.cellBounds ((int) view).toFloat()).getCentre();
    }
};
} // namespace

TEST_F (EditorClicks, ADoubleClickOnAViewTabEndsInThatTabsView)
{
    SKIP_IF_MISSING (! shown(), "needs a screen");
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto work = display->userArea;

    // The first click switches the view, and the window takes the new view's size and scale:
    // the second lands where another tab may now stand. Against the screen's right edge, a
    // window that grows also moves left, under the second click.
    auto& bench = editor->getBench();
    auto& window = screen->getWindow();
    for (const bool againstTheRightEdge : { false, true })
    {
        for (const auto from : allViews)
        {
            for (const auto to : allViews)
            {
                if (to == from)
                    continue;

                bench.setView (from);
                ASSERT_EQ (bench.getView(), from);
                window.setTopLeftPosition (againstTheRightEdge ? work.getRight() - window.getWidth() : work.getX(), work.getY());
                screen->doubleClick (tabCentre (to));
                EXPECT_EQ (bench.getView(), to) << "a double-click on " << viewNames[(int) to] << " in " << viewNames[(int) from] << " ends in "
                                                << viewNames[(int) bench.getView()] << (againstTheRightEdge ? ", the window against the right edge" : "");
            }
        }
    }
}

TEST_F (EditorClicks, ATripleClickOnAViewTabEndsInThatTabsViewAndDoesNothingElse)
{
    SKIP_IF_MISSING (! shown(), "needs a screen");
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto work = display->userArea;

    // The first click switches the view and the window takes the new view's size. Against the
    // screen's right edge a window that grows wider also moves left, and against the bottom
    // edge one that grows taller moves up: the tab the pointer was on moves away under it. The
    // clicks after the first come at their old place in the window while they are on their
    // way as it moves (JUCE counts the second as a click of its own elsewhere, and the third
    // as the second there), and at the pointer's place on the screen once it has moved.
    struct Timing
    {
        const char* what;
        bool thirdAtTheScreenPlace;
    };
    const Timing timings[] = { { "the second and third clicks on their way", false }, { "the second click on its way, the third after the move", true } };
    enum class Place
    {
        rightEdge,
        bottomEdge
    };
    const char* const placeNames[] = { "against the right edge", "against the bottom edge" };

    auto& bench = editor->getBench();
    auto& window = screen->getWindow();
    const auto& manager = processor.presetManager;

    // At the scale that fits the screen, and at a scale the user chose.
    for (const double scale : { 0.0, 0.6 })
    {
        if (scale > 0.0)
            processor.apvts.state.setProperty ("editorScale", scale, nullptr);
        editor->applySavedScale();

        for (const auto& timing : timings)
        {
            for (const auto place : { Place::rightEdge, Place::bottomEdge })
            {
                for (const auto from : allViews)
                {
                    for (const auto to : allViews)
                    {
                        if (to == from)
                            continue;

                        bench.setView (from);
                        ASSERT_EQ (bench.getView(), from);
                        window.setTopLeftPosition (place == Place::rightEdge ? work.getRight() - window.getWidth() : work.getX(),
                                                   place == Place::bottomEdge ? work.getBottom() - window.getHeight() : work.getY());
                        const auto inWindow = tabCentre (to);
                        const auto onScreen = inWindow + window.getScreenPosition().toFloat();
                        const auto at = [&] (bool atTheScreenPlace)
                        { return atTheScreenPlace ? onScreen - window.getScreenPosition().toFloat() : inWindow; };
                        const auto parameters = parameterValues (processor);
                        const auto designPeak = manager.getDesignPeak();

                        screen->click (inWindow);
                        screen->press (inWindow, 120);
                        screen->release (inWindow, 50);
                        screen->press (at (timing.thirdAtTheScreenPlace), 120);
                        screen->release (at (timing.thirdAtTheScreenPlace), 50);

                        const auto gesture = juce::String ("a triple-click on ") + viewNames[(int) to] + " in " + viewNames[(int) from] + " at the scale "
                                             + (scale > 0.0 ? juce::String (scale) : juce::String ("that fits")) + ", the window " + placeNames[(int) place]
                                             + ", " + timing.what;
                        EXPECT_EQ (bench.getView(), to) << gesture << ": ends in " << viewNames[(int) bench.getView()];
                        EXPECT_EQ (changedSince (processor, parameters), "") << gesture << ": parameters changed";
                        EXPECT_EQ (manager.getDesignPeak(), designPeak) << gesture << ": the design peak changed";
                        EXPECT_FALSE (bench.getBrowser().isVisible()) << gesture << ": the browser opened";
                        EXPECT_FALSE (bench.getSaveDialog().isVisible()) << gesture << ": the save dialog opened";
                        bench.getBrowser().setVisible (false);
                        bench.getSaveDialog().setVisible (false);
                    }
                }
            }
        }
    }
}
