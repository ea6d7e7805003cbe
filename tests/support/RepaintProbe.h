#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace testsupport
{

/** Records the areas that a component (or any of its children) asks to have repainted, at
    once and without a window: JUCE hands every repaint of a visible component to its cached
    image first, and the probe puts a recorder in that place. Painting goes on as without it.
    The component may go before the probe or after it. */
class RepaintProbe
{
public:
    explicit RepaintProbe (juce::Component& c) : component (&c)
    {
        c.setVisible (true);
        recorder = new Recorder (c, areas);
        c.setCachedComponentImage (recorder); // the component owns the recorder from here on
        areas.clear();
    }

    ~RepaintProbe()
    {
        if (component != nullptr && component->getCachedComponentImage() == recorder)
            component->setCachedComponentImage (nullptr); // deletes the recorder
    }

    std::vector<juce::Rectangle<int>> areas; // in the component's coordinates

    void clear() { areas.clear(); }

    /** True when a recorded area covers the point. */
    bool covers (juce::Point<int> p) const
    {
        for (const auto& a : areas)
            if (a.contains (p))
                return true;
        return false;
    }

private:
    struct Recorder : juce::CachedComponentImage
    {
        Recorder (juce::Component& c, std::vector<juce::Rectangle<int>>& a) : owner (c), recorded (a) {}

        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }

        bool invalidateAll() override
        {
            recorded.push_back (owner.getLocalBounds());
            return true;
        }

        bool invalidate (const juce::Rectangle<int>& area) override
        {
            recorded.push_back (area);
            return true;
        }

        void releaseResources() override {}

        juce::Component& owner;
        std::vector<juce::Rectangle<int>>& recorded;
    };

    juce::Component::SafePointer<juce::Component> component;
    Recorder* recorder = nullptr;
};

} // namespace testsupport
