#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

/** Sends synthetic mouse events straight to one component, in its own coordinates. */
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& c) : component (c) {}

    /** Later events carry times this much further on, as if a user had waited that long. */
    void advanceClock (juce::RelativeTime t) { clockAhead = clockAhead + t; }

    void down (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        downPosition = p;
        downTime = now();
        component.mouseDown (make (p, mods, clicks, false));
    }

    void drag (juce::Point<float> p) { component.mouseDrag (make (p, juce::ModifierKeys::leftButtonModifier, 1, true)); }

    void up (juce::Point<float> p, bool dragged = false, int clicks = 1) { component.mouseUp (make (p, juce::ModifierKeys(), clicks, dragged)); }

    void move (juce::Point<float> p) { component.mouseMove (make (p, juce::ModifierKeys(), 0, false)); }

    void exit (juce::Point<float> p) { component.mouseExit (make (p, juce::ModifierKeys(), 0, false)); }

    /** One wheel event; deltaY is positive upwards, as JUCE reports it (about 0.2 per notch). */
    void wheel (juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        component.mouseWheelMove (make (p, juce::ModifierKeys(), 0, false), details);
    }

    void click (juce::Point<float> p)
    {
        down (p);
        up (p);
    }

    /** In the order JUCE delivers them: the double-click comes after the second release. */
    void doubleClick (juce::Point<float> p)
    {
        click (p);
        down (p, juce::ModifierKeys::leftButtonModifier, 2);
        up (p, false, 2);
        component.mouseDoubleClick (make (p, juce::ModifierKeys(), 2, false));
    }

private:
    juce::Time now() const { return juce::Time::getCurrentTime() + clockAhead; }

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
                                 now(),
                                 downPosition,
                                 downTime,
                                 clicks,
                                 dragged);
    }

    juce::Component& component;
    juce::Point<float> downPosition;
    juce::Time downTime;
    juce::RelativeTime clockAhead;
};

} // namespace testsupport
