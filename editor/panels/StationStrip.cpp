/*
 * Keeps the chain order as an array of stations by position, plus each tile's animated x, and
 * draws every tile from these with the bypass rockers laid over the tiles' top right.
 * retargetTiles takes the order from the processor's position values. A drag rewrites the local
 * order as the tile crosses slot centres, and commitOrder writes it back on release; pollOrder
 * leaves the order alone while a press is held, so a poll cannot undo a drag in progress. The
 * timer eases every tile but the pressed one toward its slot. resized must follow any change of
 * order, focus or tile x, because the rockers ride on the tiles.
 */
#include "editor/panels/StationStrip.h"

#include "editor/BenchShared.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "editor/style/StationDescriptors.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    constexpr int gap = 9; // between neighbouring slots
    constexpr int slotTop = 7; // an unfocused tile's top; the focused tile stands at 0
    constexpr int tileHeight = 152;
    constexpr int dragThresholdSquared = 25; // a press becomes a drag 5 units from where it began
    constexpr float glideStep = 0.34f; // share of the remaining distance covered per tick
    constexpr float glideSnap = 0.6f; // closer than this, a tile lands on its slot

    // The parameter id of a station's chain position, built from its spec's prefix.
    juce::String positionId (int station) { return juce::String (stationSpecs[station].idPrefix) + "_pos"; }
} // namespace

StationStrip::StationStrip (LumLumAudioProcessor& p)
    : processor (p)
{
    // Runs before any rocker exists; retargetTiles skips resized until all six are there.
    retargetTiles();

    for (int i = 0; i < numStations; ++i)
    {
        // Rockers are added in station order, so rockers[i] belongs to station i whatever its
        // chain position.
        auto* rocker = rockers.add (new Rocker (processor.apvts, juce::String (stationSpecs[i].idPrefix) + "_bypass", true));
        rocker->setAccent (stationColour (i), i == focus);
        rocker->setTitle (juce::String (stationLabels (i).fullName) + " power");
        addAndMakeVisible (rocker, -1);
    }

    // Seeds shownOn so that the first poll repaints only on a real change.
    readOnStates();

    // The tiles were placed while the strip had no width; they glide into their slots once
    // the bench gives the strip its size.
    startTimerHz (60);
}

StationStrip::~StationStrip()
{
    stopTimer();
}

juce::Rectangle<int> StationStrip::slotBounds (int position, int width)
{
    // The space left after the five gaps is shared out. At width 600, 555 gives base 92 and
    // remainder 3, so slots 0 to 2 are 93 wide and slot 2 starts at 2 * 101 + 2 = 204.
    const int base = (width - 5 * gap) / numStations;
    const int rem = (width - 5 * gap) % numStations;
    const int x = position * (base + gap) + juce::jmin (position, rem);
    return { x, slotTop, position < rem ? base + 1 : base, tileHeight };
}

int StationStrip::positionOf (int station) const noexcept
{
    for (int k = 0; k < numStations; ++k)
        if (order[k] == station)
            return k;

    // A station missing from the order reads as position 0.
    return 0;
}

void StationStrip::setFocus (int station)
{
    if (station == focus)
        return;

    focus = station;
    for (int i = 0; i < rockers.size(); ++i)
        rockers[i]->setAccent (stationColour (i), i == focus);

    startGlide();
    // The focused rocker sits 7 higher, so the rockers are laid out again.
    resized();
    repaint();
}

void StationStrip::retargetTiles()
{
    orderFromPositions (processor, order);

    // Tiles jump straight to their slots here; the timer moves them only when their slot changes
    // later.
    for (int k = 0; k < numStations; ++k)
        tileX[order[k]] = (float) slotBounds (k, getWidth()).getX();

    if (rockers.size() == numStations)
        resized();

    repaint();
}

void StationStrip::pollOrder()
{
    int derived[numStations];
    orderFromPositions (processor, derived);

    // While a tile is held, the local order is the dragged one and is not yet written; adopting
    // the stored order would throw the drag back.
    if (dragStation < 0 && ! std::equal (std::begin (derived), std::end (derived), std::begin (order)))
        retargetTiles();

    // A rocker repaints only itself; the tile's colour band and inks follow here.
    if (readOnStates())
        repaint();
}

bool StationStrip::readOnStates()
{
    bool changed = false;
    for (int i = 0; i < numStations; ++i)
    {
        const bool on = isStationOn (processor, i);
        // Once a change is found only the comparison is skipped; every shownOn entry is still
        // updated.
        changed = changed || on != shownOn[i];
        shownOn[i] = on;
    }
    return changed;
}

int StationStrip::focusedTileCentreX() const
{
    // Uses the animated x, so the pointer follows the focused tile as it glides.
    return juce::roundToInt (tileX[focus]) + slotBounds (positionOf (focus), getWidth()).getWidth() / 2;
}

void StationStrip::startGlide()
{
    if (! isTimerRunning())
        startTimerHz (60);
}

void StationStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    // Rows 0 to 158 cover a focused tile standing at 0 and an unfocused one standing at 7, both
    // 152 high.
    if (pos.y < 0 || pos.y > 158)
        return;

    for (int i = 0; i < numStations; ++i)
    {
        // Hits go by slot, not by a tile's animated x, so a press mid-glide picks the station that
        // owns that chain position.
        const auto slot = slotBounds (i, getWidth());
        if (pos.x < slot.getX() || pos.x >= slot.getRight())
            continue;

        dragStation = order[i];
        dragMoved = false;
        dragX = slot.getX();
        grabOffset = pos.x - slot.getX();
        // The timer stops only when nothing is pressed, so it keeps running for the whole press.
        startGlide();
        return;
    }
}

void StationStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStation < 0)
        return;

    if (! dragMoved)
    {
        const auto dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
        // At 3 across and 4 down the squared distance is 25, and the press turns into a drag.
        if (dx * dx + dy * dy < dragThresholdSquared)
            return;
        dragMoved = true;
    }

    const auto W = getWidth();
    const auto w0 = slotBounds (0, W).getWidth();
    // The tile is kept on the strip, using the first slot's width, which is the widest.
    dragX = juce::jmax (0, juce::jmin (e.getPosition().x - grabOffset, W - w0));
    tileX[dragStation] = (float) dragX;

    const auto centre = dragX + w0 / 2;
    int g = 0;
    // g becomes the last position whose slot centre the dragged tile's centre has reached, and is
    // never less than 0.
    for (int k = 1; k < numStations; ++k)
    {
        const auto slot = slotBounds (k, W);
        if (centre >= slot.getX() + slot.getWidth() / 2)
            g = k;
    }

    if (g != positionOf (dragStation))
    {
        int others[numStations - 1];
        int n = 0;
        // The dragged station is taken out and put back at g. With order 0 1 2 3 4 5 and station 4
        // dropped at 1, the order becomes 0 4 1 2 3 5, and tiles whose slot changed glide there on
        // the timer.
        for (int k = 0; k < numStations; ++k)
            if (order[k] != dragStation)
                others[n++] = order[k];

        for (int k = 0, j = 0; k < numStations; ++k)
            order[k] = k == g ? dragStation : others[j++];
    }

    resized();
    repaint();
}

void StationStrip::mouseUp (const juce::MouseEvent&)
{
    if (dragStation < 0)
        return;

    const auto s = dragStation;
    // Cleared first, so that commitOrder, setFocus and the layout below no longer treat the tile
    // as held.
    dragStation = -1;

    if (dragMoved)
    {
        commitOrder();
    }
    else
    {
        // A press that never moved 5 units is a click; onFocusStation is called even when the
        // station was already focused.
        setFocus (s);
        if (onFocusStation != nullptr)
            onFocusStation (s);
    }

    // The released tile still stands at its last drag x and glides home.
    startGlide();
    resized();
    repaint();
}

void StationStrip::commitOrder()
{
    // Every position is written, each as a gesture of its own, also when the drop left the
    // order as it was: a host records the whole order at once.
    for (int i = 0; i < numStations; ++i)
    {
        if (auto* parameter = processor.apvts.getParameter (positionId (order[i])))
        {
            parameter->beginChangeGesture();
            // Position i is given as i / 5 in the parameter's own units, then normalised.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) i / 5.0f));
            parameter->endChangeGesture();
        }
    }
}

void StationStrip::timerCallback()
{
    bool moving = false, changed = false;

    for (int k = 0; k < numStations; ++k)
    {
        const auto s = order[k];
        // The held tile follows the mouse, not the glide.
        if (s == dragStation)
            continue;

        const auto target = (float) slotBounds (k, getWidth()).getX();
        const auto d = target - tileX[s];
        if (d == 0.0f)
            continue;

        changed = true;
        if (std::abs (d) < glideSnap)
        {
            tileX[s] = target;
        }
        else
        {
            // Each tick closes 34 % of the gap: 100 units shrink to 66, then about 43.6, and land
            // after 13 ticks, about 0.22 s.
            tileX[s] += glideStep * d;
            moving = true;
        }
    }

    // The landing step is drawn too, so a tile never rests a unit beside its slot.
    if (changed)
    {
        resized();
        repaint();
    }

    // While a press is held the timer keeps going, even when every tile is at rest.
    if (! moving && dragStation < 0)
        stopTimer();
}

void StationStrip::resized()
{
    if (rockers.size() != numStations)
        return;

    for (int i = 0; i < numStations; ++i)
    {
        const auto s = order[i];
        const auto w = slotBounds (i, getWidth()).getWidth();
        // Each rocker is 40 wide and sits 12 in from its tile's right edge; the 7 between 20 and
        // 27 is the slotTop step.
        rockers[s]->setBounds (juce::roundToInt (tileX[s]) + w - 52, s == focus ? 20 : 27, 40, 21);
        // The focused tile's rocker stands higher than the others: by position alone the keys
        // would reach it first, wherever its tile sits in the chain.
        rockers[s]->setExplicitFocusOrder (i + 1);
    }
}

void StationStrip::paint (juce::Graphics& g)
{
    g.setColour (palette().rule);
    // A 3-unit rule runs across the whole strip behind the tiles.
    g.fillRect (0, 81, getWidth(), 3);

    // The focused tile and then the dragged one lie on top.
    for (int k = 0; k < numStations; ++k)
        if (order[k] != focus && order[k] != dragStation)
            paintTile (g, order[k]);

    if (focus != dragStation)
        paintTile (g, focus);

    if (dragStation >= 0)
        paintTile (g, dragStation);

    // Each rocker's keys mark is drawn after every tile, so no tile covers it.
    for (auto* rocker : rockers)
        rocker->paintKeysMark (g);
}

void StationStrip::paintTile (juce::Graphics& g, int station)
{
    const auto& pal = palette();
    const auto p = positionOf (station);
    const auto w = slotBounds (p, getWidth()).getWidth();
    // The held tile is drawn at the integer drag x; the others round their animated x.
    const auto x = station == dragStation ? dragX : juce::roundToInt (tileX[station]);
    const bool focused = station == focus;
    const auto y = focused ? 0 : slotTop;
    const auto C = stationColour (station);
    const auto ic = inkFor (C);
    const bool on = isStationOn (processor, station); // as it is now, whatever made the strip repaint

    if (focused)
        fillAndFrame (g, { x, y, w, tileHeight }, C, C);
    else
        fillAndFrame (g, { x, y, w, tileHeight }, pal.surfaceLow, pal.rule);

    // The 7-unit band at the tile's top uses the focused tile's ink, dimmed when off; on other
    // tiles it uses the station colour, faded to 20 % when off.
    g.setColour (focused ? (on ? ic.ink : ic.inkDim) : C.withAlpha (on ? 1.0f : 0.2f));
    g.fillRect (x + 1, y + 1, juce::jmax (w - 2, 0), 7);

    const auto main = focused ? ic.ink : (on ? pal.ink : pal.inkSoft);
    const auto secondary = focused ? ic.inkDim : pal.inkSoft;
    const auto& labels = stationLabels (station);
    const auto left = juce::Justification::centredLeft;

    const auto numberFont = sansFontStretched (44.0f, 66.0f);
    const auto hN = (int) std::ceil (numberFont.getHeight());
    drawLabel (g, stationNumberText (station), { x + 12, y + 18, juce::jmax (w - 72, 0), hN }, main, numberFont, left);

    const auto nameFont = sansFont (14.0f, true);
    const auto hL = (int) std::ceil (nameFont.getHeight() * 1.06f);
    // Name lines start 6 below the number and are 1.06 font heights apart.
    auto lineY = y + 18 + hN + 6;
    drawLabel (g, labels.line1, { x + 12, lineY, w - 24, hL }, main, nameFont, left);
    lineY += hL;

    // line2 is drawn only when it is not empty; otherwise the tagline moves up a line.
    if (juce::String (labels.line2).isNotEmpty())
    {
        drawLabel (g, labels.line2, { x + 12, lineY, w - 24, hL }, main, nameFont, left);
        lineY += hL;
    }

    const auto taglineFont = monoFont (8.0f, 0.12f, false);
    drawLabel (g, labels.tagline, textRowBounds (x + 12, lineY + 6, w - 24, taglineFont), secondary, taglineFont, left);
}

} // namespace ox::bench
