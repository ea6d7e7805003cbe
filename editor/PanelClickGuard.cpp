#include "editor/PanelClickGuard.h"

#include <algorithm>
#include <cmath>

namespace ox::bench
{

namespace
{
    // JUCE's own figures: a press farther than this from the one before, in screen pixels, is a
    // click of its own; the source tells whether a press came within a long press of the one
    // before.
    constexpr float multiClickTolerance = 8.0f;
    constexpr double longPressMs = 300.0;

    bool near (juce::Point<float> a, juce::Point<float> b)
    {
        return std::abs (a.x - b.x) < multiClickTolerance && std::abs (a.y - b.y) < multiClickTolerance;
    }
} // namespace

PanelClickGuard::PanelClickGuard()
{
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (true, false);
    // A press taken here leaves the keyboard focus where it was (the name being typed, say).
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
}

PanelClickGuard::~PanelClickGuard()
{
    for (auto* panel : watched)
        panel->removeComponentListener (this);
}

void PanelClickGuard::watch (juce::Component& panel)
{
    panel.addComponentListener (this);
    watched.push_back (&panel);
}

void PanelClickGuard::componentVisibilityChanged (juce::Component&)
{
    panelChanged();
}

void PanelClickGuard::componentBeingDeleted (juce::Component& component)
{
    watched.erase (std::remove (watched.begin(), watched.end(), &component), watched.end());
}

void PanelClickGuard::panelChanged()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto source = desktop.getMainMouseSource();
    if (! source.isDragging())
        return;

    // The press in progress is the one JUCE registered last; the window has not yet moved.
    guarding = true;
    lastPressCount = desktop.getMouseButtonClickCounter();
    lastPressMs = juce::Time::getMillisecondCounterHiRes();
    buttons = source.getCurrentModifiers().withOnlyMouseButtons();
    lastPressOnScreen = source.getLastMouseDownPosition();
    lastPressInWindow = inWindow (lastPressOnScreen);
}

juce::Point<float> PanelClickGuard::inWindow (juce::Point<float> onScreen) const
{
    return getTopLevelComponent()->getLocalPoint (nullptr, onScreen);
}

bool PanelClickGuard::hitTest (int x, int y)
{
    if (! guarding)
        return false;

    // JUCE asks just before it registers a press, so the source still holds the press before
    // it. A press that went elsewhere in between has ended the multi-click.
    auto& desktop = juce::Desktop::getInstance();
    const auto source = desktop.getMainMouseSource();
    if (source.isDragging() || desktop.getMouseButtonClickCounter() != lastPressCount)
        return false;

    const auto pressed = juce::ModifierKeys::currentModifiers.withOnlyMouseButtons();
    if (pressed.isAnyMouseButtonDown() && pressed != buttons)
        return false;

    const auto p = localPointToGlobal (juce::Point<int> (x, y)).toFloat();
    if (! near (p, lastPressOnScreen) && ! near (inWindow (p), lastPressInWindow))
        return false;

    // When the press came, the source tells from the events' own times only as far as whether
    // it came within a long press of the last one (unless that one was dragged).
    const bool dragged = source.hasMovedSignificantlySincePressed();
    if (! dragged && ! source.isLongPressOrDrag())
        return true;

    // Past that the guard's own clock decides whether the double-click time has run out, if it
    // agrees that a long press has passed. A clock that reads less disagrees with the events'
    // times, and the press is left alone: a click of its own must never be taken for the rest
    // of a double-click.
    const auto sinceLastPress = juce::Time::getMillisecondCounterHiRes() - lastPressMs;
    const auto doubleClickMs = (double) juce::MouseEvent::getDoubleClickTimeout();
    return (dragged || sinceLastPress >= longPressMs) && sinceLastPress < doubleClickMs;
}

void PanelClickGuard::mouseDown (const juce::MouseEvent& e)
{
    const auto onScreen = localPointToGlobal (e.position);

    // A press that JUCE counts as a click of its own comes here when the clocks disagreed
    // (the app was too busy to take the clicks as they came): the next one goes through. Or
    // when the window moved under it: JUCE put it elsewhere on the screen, and the next one,
    // there too, is still part of the multi-click.
    guarding = e.getNumberOfClicks() > 1 || ! near (onScreen, lastPressOnScreen);

    lastPressCount = juce::Desktop::getInstance().getMouseButtonClickCounter();
    lastPressMs = juce::Time::getMillisecondCounterHiRes();
    lastPressOnScreen = onScreen;
    lastPressInWindow = inWindow (onScreen);
}

} // namespace ox::bench
