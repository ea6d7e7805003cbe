#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace ox
{

/** Counts the changes of a group of parameters, so that the audio thread reads the group's raw
    values again only after one of them moved.

    The parameter tree stores a new raw value before it calls its listeners, on whichever
    thread set the value; the count is raised after that store (release), so a reader that
    sees a new count (acquire) also sees the value that raised it. */
class ParameterChangeCounter : public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Counts the changes of every parameter whose id starts with `prefix` (all of them when empty). */
    void watch (juce::AudioProcessorValueTreeState& state, const juce::String& prefix);

    /** Stops counting; before the tree goes. */
    void unwatch (juce::AudioProcessorValueTreeState& state);

    void parameterChanged (const juce::String&, float) override { changes.fetch_add (1, std::memory_order_release); }

    unsigned count() const noexcept { return changes.load (std::memory_order_acquire); }

private:
    std::atomic<unsigned> changes { 0 };
    juce::StringArray watched;
};

} // namespace ox
