#include "editor/emphasis/EqDisplay.h"

#include "support/EqDisplayRig.h"
#include "support/GestureCounter.h"
#include "support/MouseDriver.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using testsupport::EqDisplayRig;
using testsupport::GestureCounter;
using testsupport::MouseDriver;

namespace
{
/** Gesture counters on the five parameters of one band. */
struct BandGestures
{
    std::vector<std::unique_ptr<GestureCounter>> counters;

    BandGestures (EqDisplayRig& rig, int band)
    {
        for (const char* suffix : { "_type", "_f", "_g", "_q", "_on" })
            counters.push_back (std::make_unique<GestureCounter> (rig.host.parameter ("sat_eq" + juce::String (band) + suffix)));
    }

    /** Each parameter written exactly `writes` times, each write a complete gesture. */
    bool eachWrittenAsCompleteGestures (int writes) const
    {
        for (const auto& c : counters)
            if (c->begins != writes || c->ends != writes || c->changesOutsideGesture != 0 || c->misnested != 0)
                return false;
        return true;
    }
};

/** Records the order in which parameters change. */
struct WriteOrder : juce::AudioProcessorParameter::Listener
{
    std::vector<std::pair<juce::AudioProcessorParameter*, juce::String>> watched;
    std::vector<juce::String> order;

    void watch (juce::RangedAudioParameter& p, const juce::String& name)
    {
        watched.push_back ({ &p, name });
        p.addListener (this);
    }

    ~WriteOrder() override
    {
        for (auto& w : watched)
            w.first->removeListener (this);
    }

    void parameterValueChanged (int index, float) override
    {
        for (auto& w : watched)
            if (w.first->getParameterIndex() == index)
                order.push_back (w.second);
    }

    void parameterGestureChanged (int, bool) override {}
};

juce::Point<float> nodeOf (EqDisplayRig& rig, int band)
{
    const auto id = "sat_eq" + juce::String (band);
    return { (float) rig.display.frequencyToX (rig.host.get (id + "_f")), (float) rig.display.gainToY (rig.host.get (id + "_g")) };
}
} // namespace

TEST (EqDisplayMouse, ClicksOnEmptySpaceAddShelvesAtTheEdgesAndABellBetween)
{
    EqDisplayRig rig;
    rig.allBandsOff();
    MouseDriver mouse (rig.display);
    const float w = 1112.0f;
    const float y = 188.0f * 0.3f; // +12 dB

    struct Case
    {
        float at;
        int type;
        float freq;
    };
    const Case cases[] = { { 0.2f, 2, 79.6f }, { 0.5f, 1, 632.5f }, { 0.8f, 3, 5023.8f } };

    for (int n = 0; n < 3; ++n)
    {
        const auto& c = cases[n];
        BandGestures gestures (rig, n);
        const juce::Point<float> p (c.at * w, y);
        mouse.down (p);
        EXPECT_EQ (rig.display.getSelectedBand(), n);
        EXPECT_EQ (rig.display.getDragBand(), n); // the same press drags the new band
        mouse.up (p);
        EXPECT_EQ (rig.display.getDragBand(), -1);

        const auto id = "sat_eq" + juce::String (n);
        EXPECT_EQ (rig.host.get (id + "_type"), (float) c.type) << n;
        EXPECT_NEAR (rig.host.get (id + "_f"), c.freq, 0.01f) << n;
        EXPECT_NEAR (rig.host.get (id + "_g"), 12.0f, 0.05f) << n;
        EXPECT_NEAR (rig.host.get (id + "_q"), 0.71f, 1e-6f) << n; // 0.707 on the Q's 0.01 grid
        EXPECT_EQ (rig.host.get (id + "_on"), 1.0f) << n;
        EXPECT_TRUE (gestures.eachWrittenAsCompleteGestures (1)) << n;

        // On empty space the next click only clears the selection.
        mouse.click ({ 0.35f * w, 170.0f });
        EXPECT_EQ (rig.display.getSelectedBand(), -1);
    }

    EXPECT_EQ (rig.selections, (std::vector<int> { 0, -1, 1, -1, 2, -1 }));
    EXPECT_EQ (rig.host.get ("sat_eq3_type"), 0.0f);
}

TEST (EqDisplayMouse, AddingABandWritesItsTypeLast)
{
    // A block that starts between the writes must not play a deleted band's old settings under
    // the new type: the band stays Off until everything else is in place.
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.setBand (0, 0, 9000.0f, -20.0f, 8.0f, false);
    WriteOrder writes;
    for (const char* suffix : { "_type", "_f", "_g", "_q", "_on" })
        writes.watch (rig.host.parameter (juce::String ("sat_eq0") + suffix), suffix);

    MouseDriver (rig.display).click ({ 400.0f, 60.0f });
    EXPECT_EQ (writes.order, (std::vector<juce::String> { "_f", "_g", "_q", "_on", "_type" }));
}

TEST (EqDisplayMouse, ANewBandTakesTheLowestFreeNumber)
{
    EqDisplayRig rig; // band 0 holds the default bell
    MouseDriver mouse (rig.display);
    const juce::Point<float> empty (900.0f, 30.0f);

    mouse.click (empty);
    EXPECT_EQ (rig.host.get ("sat_eq1_type"), 3.0f);
    mouse.click ({ 300.0f, 170.0f }); // deselect
    mouse.click ({ 100.0f, 170.0f });
    EXPECT_EQ (rig.host.get ("sat_eq2_type"), 2.0f);

    rig.band (1, "_type", 0.0f); // band 1 freed after band 2 was added
    mouse.click ({ 600.0f, 150.0f }); // deselect
    mouse.click ({ 600.0f, 150.0f });
    EXPECT_EQ (rig.host.get ("sat_eq1_type"), 1.0f);
    EXPECT_EQ (rig.display.getSelectedBand(), 1);

    // With all four in use a click on empty space adds nothing.
    rig.band (3, "_type", 1.0f);
    mouse.click ({ 600.0f, 20.0f });
    mouse.click ({ 600.0f, 20.0f });
    EXPECT_EQ (rig.display.getSelectedBand(), -1);
    EXPECT_EQ (rig.host.get ("sat_eq3_f"), 8000.0f); // band 3's own default, untouched
}

TEST (EqDisplayMouse, AClickOnEmptySpaceAddsTheFourthBandWhenOnlyItIsFree)
{
    EqDisplayRig rig;
    rig.setBand (0, 1, 100.0f, 0.0f);
    rig.setBand (1, 1, 1000.0f, 0.0f);
    rig.setBand (2, 1, 10000.0f, 0.0f);
    rig.band (3, "_type", 0.0f);

    // At 60 % of the width and 0.3 of the height: a bell at 20 x 1000^0.6 = 1262 Hz, +12 dB.
    MouseDriver mouse (rig.display);
    mouse.down ({ 0.6f * 1112.0f, 0.3f * 188.0f });
    EXPECT_EQ (rig.host.get ("sat_eq3_type"), 1.0f);
    EXPECT_NEAR (rig.host.get ("sat_eq3_f"), 1262.0f, 2.0f);
    EXPECT_NEAR (rig.host.get ("sat_eq3_g"), 12.0f, 0.05f);
    EXPECT_EQ (rig.display.getSelectedBand(), 3);
    EXPECT_EQ (rig.display.getDragBand(), 3);
    mouse.up ({ 0.6f * 1112.0f, 0.3f * 188.0f });
}

TEST (EqDisplayMouse, ReleasingADragRedrawsTheDisplayWithoutItsHighlight)
{
    // While dragged a node is drawn larger with a halo, its own curve and its value label, all
    // of which go with the release: the whole display is drawn again.
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.setBand (0, 1, 1000.0f, 0.0f);
    rig.display.setVisible (true);
    MouseDriver mouse (rig.display);

    mouse.down (nodeOf (rig, 0));
    mouse.drag ({ 700.0f, 60.0f });
    ASSERT_EQ (rig.display.getDragBand(), 0);

    testsupport::RepaintCounter repaints (rig.display);
    mouse.up ({ 700.0f, 60.0f }, true);
    EXPECT_EQ (rig.display.getDragBand(), -1);
    EXPECT_GE (repaints.count(), 1);
    EXPECT_TRUE (repaints.area().contains (rig.display.getLocalBounds())) << repaints.area().toString();
}

TEST (EqDisplayMouse, ANodeIsHitWithinFifteenUnitsAndTheLowerBandWins)
{
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.setBand (0, 1, 1000.0f, 0.0f);
    MouseDriver mouse (rig.display);
    const auto node = nodeOf (rig, 0);

    mouse.move (node + juce::Point<float> (0.0f, 14.99f));
    EXPECT_EQ (rig.display.getHoverBand(), 0);
    mouse.move (node + juce::Point<float> (0.0f, 15.0f));
    EXPECT_EQ (rig.display.getHoverBand(), -1);

    // A press exactly 15 units away misses the node and adds a band instead.
    mouse.click (node + juce::Point<float> (0.0f, 15.0f));
    EXPECT_EQ (rig.display.getSelectedBand(), 1);
    mouse.click ({ 50.0f, 10.0f }); // deselect

    // Band 1 moved onto band 0: a press on both picks band 0.
    rig.band (1, "_g", rig.host.get ("sat_eq0_g"));
    rig.band (1, "_f", 1000.0f);
    mouse.click (node + juce::Point<float> (3.0f, 2.0f));
    EXPECT_EQ (rig.display.getSelectedBand(), 0);
}

TEST (EqDisplayMouse, MusicalNodeIsHitWithinTwelveUnitsAndWinsOverBands)
{
    // Both nodes at (0, 94): the musical stage on note 12 (16.4 Hz, held at the left edge) and
    // a band at 20 Hz, both at 0 dB, so that the distances below are exact.
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.host.set ("sat_mus_on", 1.0f);
    rig.host.set ("sat_mus_note", 12.0f);
    rig.host.set ("sat_mus_g", 0.0f);
    rig.setBand (0, 1, 20.0f, 0.0f);
    MouseDriver mouse (rig.display);
    ASSERT_EQ (rig.display.musicalNodePosition(), juce::Point<double> (0.0, 94.0));

    mouse.move ({ 0.0f, 106.0f });
    EXPECT_TRUE (rig.display.isMusicalNodeHovered());
    EXPECT_EQ (rig.display.getHoverBand(), -1); // the band node under it gives way
    mouse.move ({ 0.0f, 106.01f });
    EXPECT_FALSE (rig.display.isMusicalNodeHovered());
    EXPECT_EQ (rig.display.getHoverBand(), 0);

    mouse.down ({ 0.0f, 106.0f });
    EXPECT_TRUE (rig.display.isMusicalNodeDragged());
    EXPECT_EQ (rig.display.getDragBand(), -1);
    EXPECT_EQ (rig.display.getSelectedBand(), -1);
    mouse.up ({ 0.0f, 106.0f });
    EXPECT_FALSE (rig.display.isMusicalNodeDragged());

    mouse.move ({ 0.0f, 100.0f });
    mouse.exit ({ -5.0f, -5.0f });
    EXPECT_FALSE (rig.display.isMusicalNodeHovered());
    EXPECT_EQ (rig.display.getHoverBand(), -1);

    // Switched off, the node is not hit: the band beneath is.
    rig.host.set ("sat_mus_on", 0.0f);
    mouse.move ({ 0.0f, 100.0f });
    EXPECT_FALSE (rig.display.isMusicalNodeHovered());
    EXPECT_EQ (rig.display.getHoverBand(), 0);
}

TEST (EqDisplayMouse, RightClickOrAltClickBypassesABandWithoutSelectingIt)
{
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.setBand (0, 1, 1000.0f, 6.0f);
    MouseDriver mouse (rig.display);
    GestureCounter onGestures (rig.host.parameter ("sat_eq0_on"));

    mouse.down (nodeOf (rig, 0), juce::ModifierKeys::rightButtonModifier);
    mouse.up (nodeOf (rig, 0));
    EXPECT_EQ (rig.host.get ("sat_eq0_on"), 0.0f);
    EXPECT_NEAR (rig.curveDbAt (1000.0), 0.0, 1e-6); // bypassed: out of the curve at once

    mouse.down (nodeOf (rig, 0), juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier));
    mouse.up (nodeOf (rig, 0));
    EXPECT_EQ (rig.host.get ("sat_eq0_on"), 1.0f);
    EXPECT_EQ (onGestures.begins, 2);
    EXPECT_EQ (onGestures.ends, 2);
    EXPECT_EQ (onGestures.changesOutsideGesture, 0);
    EXPECT_EQ (rig.display.getSelectedBand(), -1);
    EXPECT_TRUE (rig.selections.empty());

    // Away from every node a right click does nothing: no band is added.
    mouse.down ({ 100.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (rig.host.get ("sat_eq1_type"), 0.0f);
    EXPECT_EQ (rig.display.getDragBand(), -1);
}

TEST (EqDisplayMouse, DraggingANodeWritesFrequencyAndGainAsAGestureEach)
{
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.setBand (0, 1, 1000.0f, 0.0f);
    MouseDriver mouse (rig.display);
    GestureCounter f (rig.host.parameter ("sat_eq0_f")), g (rig.host.parameter ("sat_eq0_g"));

    mouse.down (nodeOf (rig, 0) + juce::Point<float> (4.0f, 0.0f));
    EXPECT_EQ (rig.display.getSelectedBand(), 0);
    mouse.drag ({ 0.5f * 1112.0f, 188.0f * 0.25f }); // 632 Hz, +15 dB: the node jumps to the pointer
    mouse.drag ({ 0.5f * 1112.0f, 188.0f * 0.25f }); // unchanged, written again
    mouse.drag ({ 5000.0f, -40.0f }); // far outside: held to 20 kHz and +30 dB
    mouse.up ({ 5000.0f, -40.0f }, true);

    EXPECT_EQ (rig.host.get ("sat_eq0_f"), 20000.0f);
    EXPECT_EQ (rig.host.get ("sat_eq0_g"), 30.0f);
    EXPECT_EQ (f.begins, 3);
    EXPECT_EQ (f.ends, 3);
    EXPECT_EQ (g.begins, 3);
    EXPECT_EQ (f.changesOutsideGesture + g.changesOutsideGesture, 0);
    EXPECT_EQ (rig.display.getDragBand(), -1);
    EXPECT_EQ (rig.display.getSelectedBand(), 0); // the selection stays
}

TEST (EqDisplayMouse, MusicalNodeMovesInSemitonesBetweenTheDisplaysLimits)
{
    EqDisplayRig rig;
    rig.host.set ("sat_mus_on", 1.0f);
    rig.host.set ("sat_mus_note", 45.0f);
    MouseDriver mouse (rig.display);

    mouse.down (rig.display.musicalNodePosition().toFloat());
    ASSERT_TRUE (rig.display.isMusicalNodeDragged());

    const float x440 = (float) rig.display.frequencyToX (440.0 * std::pow (2.0, 0.4 / 12.0)); // 40 cents above A4
    mouse.drag ({ x440, 188.0f * 0.4f });
    EXPECT_EQ (rig.host.get ("sat_mus_note"), 69.0f);
    EXPECT_NEAR (rig.host.get ("sat_mus_g"), 6.0f, 0.05f);

    // Far right stops at C8 (note 108); far left at the display's 20 Hz, which is note 15
    // (D#0, 19.4 Hz): notes 12 to 14 are set elsewhere, never by dragging.
    mouse.drag ({ 3000.0f, 94.0f });
    EXPECT_EQ (rig.host.get ("sat_mus_note"), 108.0f);
    mouse.drag ({ -3000.0f, 94.0f });
    EXPECT_EQ (rig.host.get ("sat_mus_note"), 15.0f);
    mouse.up ({ -3000.0f, 94.0f }, true);

    // A note the drag cannot reach still sits at the left edge, where it can be grabbed.
    rig.host.set ("sat_mus_note", 12.0f);
    mouse.down ({ 3.0f, 94.0f });
    EXPECT_TRUE (rig.display.isMusicalNodeDragged());
}

TEST (EqDisplayMouse, WheelScalesQByARatioThatTurnsBack)
{
    EqDisplayRig rig;
    rig.allBandsOff();
    rig.setBand (0, 1, 1000.0f, 0.0f, 2.0f);
    MouseDriver mouse (rig.display);
    const auto node = nodeOf (rig, 0);
    const float notch = 50.0f / 256.0f; // one wheel notch as JUCE reports it on Linux

    // One notch up and one down returns to where it started (within the Q's 0.01 grid).
    mouse.wheel (node, notch);
    EXPECT_NEAR (rig.host.get ("sat_eq0_q"), 2.0f * std::exp (2.0f * notch), 0.006f);
    mouse.wheel (node, -notch);
    EXPECT_NEAR (rig.host.get ("sat_eq0_q"), 2.0f, 0.011f);

    // Three notches down at once: e^(-2 x 0.586) = 0.31 of the Q, not the end stop.
    mouse.wheel (node, -3.0f * notch);
    EXPECT_NEAR (rig.host.get ("sat_eq0_q"), 2.0f * std::exp (-6.0f * notch), 0.011f);

    // The ends hold.
    mouse.wheel (node, 10.0f);
    EXPECT_NEAR (rig.host.get ("sat_eq0_q"), 20.0f, 1e-4f);
    mouse.wheel (node, -10.0f);
    EXPECT_NEAR (rig.host.get ("sat_eq0_q"), 0.1f, 1e-6f);

    // Away from every node the wheel changes nothing.
    GestureCounter q (rig.host.parameter ("sat_eq0_q"));
    mouse.wheel ({ 50.0f, 10.0f }, notch);
    EXPECT_EQ (q.begins, 0);

    // The musical node's Q stops at 0.5.
    rig.host.set ("sat_mus_on", 1.0f);
    mouse.wheel (rig.display.musicalNodePosition().toFloat(), -10.0f);
    EXPECT_NEAR (rig.host.get ("sat_mus_q"), 0.5f, 1e-4f);
    mouse.wheel (rig.display.musicalNodePosition().toFloat(), 10.0f);
    EXPECT_NEAR (rig.host.get ("sat_mus_q"), 20.0f, 1e-4f);
}
