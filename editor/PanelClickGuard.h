#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace ox::bench
{

/** A clear layer over the whole bench that ends a multi-click at the press that opened or
    closed a panel.

    JUCE counts the clicks of a double-click by time and place, not by component: when the
    first press closes an overlay, the second one lands on whatever the overlay covered, and a
    knob there takes it as a double-click back to its default. So once a press has shown or
    hidden a watched panel (or the bench calls panelChanged during a press), the next presses
    that JUCE would count as part of the same multi-click (at the same spot, with the same
    button, each within the double-click time of the one before) land here and go no further,
    nor do their drags and releases. Any other press, one that JUCE counts as a click of its
    own, passes straight through: the layer is hit only by those presses.

    The same spot is the same place on the screen or the same place in the window: a window
    that the press moved (a view switch that runs it past the screen's edge) receives the clicks
    already on their way at their places in the window, which JUCE puts where the window
    stands now. */
class PanelClickGuard : public juce::Component,
                        private juce::ComponentListener
{
public:
    PanelClickGuard();
    ~PanelClickGuard() override;

    /** Ends the multi-click of any press that shows or hides this panel. */
    void watch (juce::Component& panel);

    /** Ends the multi-click of the press in progress, if a mouse button is down: called when a
        press changed what lies under the pointer. Keys and the host leave the mouse alone. */
    void panelChanged();

    /** True while a press at this point of the bench, made now, would be taken here. */
    bool hitTest (int x, int y) override;

    void mouseDown (const juce::MouseEvent& e) override;

private:
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    /** A screen point as a point of the window the bench stands in, where it stands now. */
    juce::Point<float> inWindow (juce::Point<float> onScreen) const;

    std::vector<juce::Component*> watched;
    bool guarding = false; // the multi-click of a press that changed a panel may go on
    int lastPressCount = 0; // the desktop's press counter after the last press of the multi-click
    double lastPressMs = 0.0; // when that press was handled, by the millisecond counter
    juce::ModifierKeys buttons; // the mouse buttons of the press that changed the panel
    juce::Point<float> lastPressOnScreen; // where that press was, on the screen
    juce::Point<float> lastPressInWindow; // and in the window, as it stood then

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelClickGuard)
};

} // namespace ox::bench
