#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

/** Counts the repaint requests of a visible component (its children's included) by standing
    in as its cached image, which sees every request first. While it counts, the component
    paints nothing: render it for pixels only after the counter has gone. */
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        component.setCachedComponentImage (new Counting (count));
        count = 0; // installing it asked for one
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count = 0;

private:
    struct Counting : juce::CachedComponentImage
    {
        explicit Counting (int& n) : requests (n) {}
        void paint (juce::Graphics&) override {}
        // False stops the request here, so nothing reaches a parent or a window.
        bool invalidateAll() override { return ++requests, false; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++requests, false; }
        void releaseResources() override {}
        int& requests;
    };

    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE (RepaintCounter)
};

} // namespace testsupport
