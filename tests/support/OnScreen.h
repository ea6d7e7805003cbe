#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <dlfcn.h>

namespace testsupport
{

/** A component shown on the test screen inside a window of its own, and driven through that
    window's peer as the windowing system drives it: a click runs through JUCE's own mouse
    handling, which moves the keyboard focus as a real click does, and a key goes to whatever
    holds the focus (the window when nothing does). The window takes the focus itself, as an
    app's top-level window does. Positions are in the component's own coordinates. */
class OnScreen
{
public:
    explicit OnScreen (juce::Component& c) : component (c)
    {
        ignoreXErrors();
        window.setWantsKeyboardFocus (true);
        window.setBounds (component.getLocalBounds());
        window.addAndMakeVisible (component);
        component.setTopLeftPosition (0, 0);
        window.addToDesktop (0);
        window.setVisible (true);
        peer = window.getPeer();
    }

    ~OnScreen()
    {
        window.removeFromDesktop();
        window.removeChildComponent (&component);
    }

    /** False when there is no screen to show the window on. */
    bool shown() const { return peer != nullptr && window.isShowing(); }

    /** A left click at a point, pressed and released without moving. Clicks lie seconds apart,
        so that no two count as a double click. */
    void click (juce::Point<float> p)
    {
        if (peer == nullptr)
            return;

        // The events' own times put clicks seconds apart; what goes by the real clock (the
        // bench's end to a double-click that closed a panel, when the events' times cannot
        // tell it) must not see two clicks at one spot as one double click on a slow machine
        // either. So clicks at one spot also lie a double-click time apart by the real clock.
        const auto sinceLastClick = juce::Time::getMillisecondCounterHiRes() - lastClickMs;
        const auto doubleClickMs = (double) juce::MouseEvent::getDoubleClickTimeout();
        if (std::abs (p.x - lastClick.x) < 8.0f && std::abs (p.y - lastClick.y) < 8.0f && sinceLastClick < doubleClickMs + 50.0)
            juce::Thread::sleep ((int) std::ceil (doubleClickMs + 50.0 - sinceLastClick));

        time += 2000;
        mouse (p, juce::ModifierKeys::leftButtonModifier);
        pressed (p);
        time += 50;
        mouse (p, juce::ModifierKeys());
    }

    /** A left double-click at a point: two clicks the given time apart, which JUCE counts as
        one gesture of two clicks. It comes seconds after the click before it. */
    void doubleClick (juce::Point<float> p, int gapMs = 120)
    {
        click (p);
        press (p, gapMs);
        release (p, 50);
    }

    /** A button (the left one unless told) pressed at a point, a given time after the last
        event. */
    void press (juce::Point<float> p, int afterMs, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        time += afterMs;
        mouse (p, button);
        pressed (p);
    }

    /** The mouse moved with the left button held. */
    void dragTo (juce::Point<float> p, int afterMs)
    {
        time += afterMs;
        mouse (p, juce::ModifierKeys::leftButtonModifier);
    }

    /** The button let go at a point. */
    void release (juce::Point<float> p, int afterMs)
    {
        time += afterMs;
        mouse (p, juce::ModifierKeys());
    }

    /** A key press, delivered as the window's peer delivers one. */
    bool key (const juce::KeyPress& k) { return peer != nullptr && peer->handleKeyPress (k); }

    /** The component that holds the keyboard focus, or nullptr. */
    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

    juce::Component& getWindow() noexcept { return window; }
    const juce::Component& getWindow() const noexcept { return window; }

    /** The first component inside another, at any depth, whose component ID is given. */
    static juce::Component* find (juce::Component& parent, const juce::String& id)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getComponentID() == id)
                return child;
            if (auto* found = find (*child, id))
                return found;
        }
        return nullptr;
    }

    /** JUCE sets the window manager's protocols on every new window, and a bare virtual screen
        without a window manager has no such atom: Xlib's own handler would end the process
        over the harmless error. An app's JUCE installs a handler that ignores X errors; a test
        process is no app, so it gets the same here, once (any window a test opens needs it). */
    static void ignoreXErrors()
    {
        static const bool installed = []
        {
            // Xlib's XSetErrorHandler, taking and giving int (*) (Display*, XErrorEvent*); the
            // pointers are passed through untouched, so opaque ones serve (and keep Xlib's
            // macros out of the tests).
            using Handler = int (*) (void*, void*);
            if (auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
                if (auto* set = (Handler (*) (Handler)) dlsym (library, "XSetErrorHandler"))
                    set ([] (void*, void*)
                         { return 0; });
            return true;
        }();
        juce::ignoreUnused (installed);
    }

private:
    /** Notes a press once it has been handled, by the real clock. */
    void pressed (juce::Point<float> p)
    {
        lastClick = p;
        lastClickMs = juce::Time::getMillisecondCounterHiRes();
    }

    void mouse (juce::Point<float> p, juce::ModifierKeys mods)
    {
        // The X11 window notes the buttons held in the app's modifier state before it hands
        // the event on, and what asks where a press goes reads them there.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (mods.getRawFlags());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                p + component.getPosition().toFloat(),
                                mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                time);
    }

    juce::Component& component;
    juce::Component window;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
    juce::Point<float> lastClick { -1000.0f, -1000.0f };
    double lastClickMs = 0.0; // by the real clock, when the last press had been handled
};

} // namespace testsupport
