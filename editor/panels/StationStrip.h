#pragma once

#include "editor/controls/Rocker.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ox::bench
{

/** The row of six station tiles in chain order, each with its number, name, tagline and
    bypass rocker. A click on a tile focuses its station; a drag re-orders the chain and the
    drop writes the new order into the six "<st>_pos" parameters. The order shown is always
    the one the "_pos" values give (sorted as the engine sorts them), so a drop, a preset,
    automation or a loaded state shows at once, with or without audio running. Tiles glide to
    their slots on a 60 Hz timer that runs only while something moves or a press is held. */
class StationStrip : public juce::Component, public juce::Timer
{
public:
    /** Called with the station of a clicked tile; the bench view focuses it everywhere. */
    std::function<void (int)> onFocusStation;

    explicit StationStrip (LumLumAudioProcessor& processor);
    ~StationStrip() override;

    /** Slot of a chain position (0..5) on a strip of the given width: six slots in five 9-unit
        gaps, the first (width - 45) mod 6 one unit wider, 7 below the top and 152 high. */
    static juce::Rectangle<int> slotBounds (int position, int width);

    /** Focuses a station: lights its rocker, raises its tile. Nothing when already focused. */
    void setFocus (int station);

    /** Takes the order that the "_pos" values give and puts every tile on its slot at once. */
    void retargetTiles();

    /** The 20 Hz poll: shows an order changed elsewhere (unless a tile is pressed) and repaints
        when a station was switched on or off. */
    void pollOrder();

    /** The x of the focused tile's centre, where the detail plate's pointer points. */
    int focusedTileCentreX() const;

    int getFocus() const noexcept { return focus; }
    int positionOf (int station) const noexcept;
    int stationAt (int position) const noexcept { return order[juce::jlimit (0, numStations - 1, position)]; }
    float getTileX (int station) const noexcept { return tileX[juce::jlimit (0, numStations - 1, station)]; }
    Rocker& getRocker (int station) { return *rockers[station]; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** One step of the glide; the 60 Hz timer calls it. */
    void timerCallback() override;

private:
    void commitOrder();
    void paintTile (juce::Graphics& g, int station);
    void startGlide();
    bool readOnStates();

    LumLumAudioProcessor& processor;
    int order[numStations] { 0, 1, 2, 3, 4, 5 }; // station at each chain position
    juce::OwnedArray<Rocker> rockers; // by station
    int focus = 3;
    int dragStation = -1; // station of the pressed tile, -1 while nothing is pressed
    int grabOffset = 0; // mouse x at the press minus the pressed slot's x
    int dragX = 0; // left x of the dragged tile
    bool dragMoved = false; // the press has passed the 5-unit threshold
    float tileX[numStations] {}; // current left x of each station's tile (animated)
    bool shownOn[numStations] {}; // the on states as of the last poll, to repaint on a change

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StationStrip)
};

} // namespace ox::bench
