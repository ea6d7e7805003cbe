#pragma once

#include "editor/BenchLayout.h"
#include "editor/PanelClickGuard.h"
#include "editor/View.h"
#include "editor/panels/AllSixView.h"
#include "editor/panels/AnalyserWell.h"
#include "editor/panels/DetailPlate.h"
#include "editor/panels/EmphasisRow.h"
#include "editor/panels/FooterBar.h"
#include "editor/panels/HeaderBar.h"
#include "editor/panels/StationStrip.h"
#include "editor/presets/PresetBar.h"
#include "editor/presets/PresetBrowser.h"
#include "editor/presets/SavePresetDialog.h"
#include "processor/LumLumAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ox::bench
{

/** The root of the bench: the editor's single child, laid out in design units on a canvas
    1180 units wide (wider in the all-six view) whose height follows the view. It owns the
    panels, switches views, moves the focus from station to station and runs the 20 Hz poll. */
class BenchView : public juce::Component
{
public:
    /** Called after a view change or a change of the footer's height, when set; the editor
        re-applies its scale there. */
    std::function<void()> onPreferredSizeChanged;

    explicit BenchView (LumLumAudioProcessor& processor);
    ~BenchView() override;

    /** The design size of the current view, in design units. */
    int getPreferredWidth() const;
    int getPreferredHeight() const;

    /** The panels' places in the current view on a bench of the current size. */
    BenchLayout currentLayout() const;

    /** The 20 Hz poll of the processor's read-outs; only the editor's timer calls it. Each
        panel repaints itself, and only when something it draws has changed. */
    void refresh();

    /** Switches the view (the header's tabs call this); choosing the current view does nothing. */
    void setView (View newView);
    View getView() const noexcept { return view; }

    /** Focuses a station (0..5) on every panel; always runs in full and repaints the bench. */
    void setFocusStation (int station);
    int getFocusStation() const noexcept { return focusStation; }

    HeaderBar& getHeader() noexcept { return header; }
    PresetBar& getPresetBar() noexcept { return presetBar; }
    AnalyserWell& getAnalyserWell() noexcept { return analyserWell; }
    StationStrip& getStrip() noexcept { return strip; }
    DetailPlate& getPlate() noexcept { return plate; }
    AllSixView& getAllSix() noexcept { return allSix; }
    EmphasisRow& getEmphasisRow() noexcept { return emphasisRow; }
    FooterBar& getFooter() noexcept { return footer; }
    PresetBrowser& getBrowser() noexcept { return browser; }
    SavePresetDialog& getSaveDialog() noexcept { return saveDialog; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Told of every press on the bench and its panels (the bench listens to them all): a
        press on anything that takes no keys itself leaves no control holding them. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Gives the keys to the bench itself, as a press beside its controls does: for a press on
        the window around the bench (its buttons, its title bar). An open browser or save dialog
        keeps them. */
    void takeKeysBack();

    /** Tab and shift-Tab walk the bench's controls as JUCE does, and wrap within the bench,
        but no control is a default that JUCE hands the focus to by itself (see the
        constructor). */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    /** With no control holding the keys, Tab goes to the bench's first control and Shift-Tab
        to its last; the bench ignores every other key. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    PanelExtents panelExtents() const;

    LumLumAudioProcessor& processor;
    View view = View::focus;
    int focusStation = 3; // sat

    // The panels, in construction order; each is added on top of the ones before it.
    HeaderBar header;
    PresetBar presetBar;
    AnalyserWell analyserWell;
    StationStrip strip;
    DetailPlate plate;
    AllSixView allSix;
    EmphasisRow emphasisRow;
    FooterBar footer;
    // The overlays come last, so they are built after and drawn above every panel.
    PresetBrowser browser;
    SavePresetDialog saveDialog;
    // Over everything: the rest of a double-click whose first press opened or closed a panel.
    PanelClickGuard clickGuard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchView)
};

} // namespace ox::bench
