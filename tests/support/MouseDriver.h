#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

/** Sends synthetic mouse events straight to one component, in its own coordinates. */
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& c) : component (c) {}

    void down (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        downPosition = p;
        downTime = juce::Time::getCurrentTime();
        component.mouseDown (make (p, mods, 1, false));
    }

    void drag (juce::Point<float> p) { component.mouseDrag (make (p, juce::ModifierKeys::leftButtonModifier, 1, true)); }

    void up (juce::Point<float> p, bool dragged = false) { component.mouseUp (make (p, juce::ModifierKeys(), 1, dragged)); }

    void click (juce::Point<float> p)
    {
        down (p);
        up (p);
    }

    void doubleClick (juce::Point<float> p)
    {
        click (p);
        down (p);
        component.mouseDoubleClick (make (p, juce::ModifierKeys::leftButtonModifier, 2, false));
        up (p);
    }

private:
    juce::MouseEvent make (juce::Point<float> p, juce::ModifierKeys mods, int clicks, bool dragged) const
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                 p,
                                 mods,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 &component,
                                 &component,
                                 juce::Time::getCurrentTime(),
                                 downPosition,
                                 downTime,
                                 clicks,
                                 dragged);
    }

    juce::Component& component;
    juce::Point<float> downPosition;
    juce::Time downTime;
};

} // namespace testsupport
