#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

/** Counts the repaint requests that reach a component: its own and, since a child's repaint
    travels up to its parent, its visible children's. The component must be visible. While
    counting, the component paints nothing of its own on screen; render it with
    renderComponent after the counter has gone. */
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        auto image = std::make_unique<Counting> (component);
        counting = image.get();
        component.setCachedComponentImage (image.release());
        reset(); // installing it repaints the component once
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count() const { return counting->requests; }

    /** The union of every area asked to repaint, in the component's coordinates. */
    juce::Rectangle<int> area() const { return counting->area; }

    void reset()
    {
        counting->requests = 0;
        counting->area = {};
    }

private:
    struct Counting : juce::CachedComponentImage
    {
        explicit Counting (juce::Component& c) : owner (c) {}

        juce::Component& owner;
        int requests = 0;
        juce::Rectangle<int> area;

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            ++requests;
            area = owner.getLocalBounds();
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& r) override
        {
            ++requests;
            area = area.isEmpty() ? r : area.getUnion (r);
            return false;
        }
        void releaseResources() override {}
    };

    juce::Component& component;
    Counting* counting = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RepaintCounter)
};

} // namespace testsupport
