/*
 * Registers the counter as a listener on each parameter whose id starts with the prefix and
 * records those ids. That way unwatch removes exactly the listeners watch added, then empties the
 * list.
 */
#include "processor/ParameterChangeCounter.h"

namespace ox
{

void ParameterChangeCounter::watch (juce::AudioProcessorValueTreeState& state, const juce::String& prefix)
{
    for (auto* parameter : state.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->paramID.startsWith (prefix))
            {
                state.addParameterListener (withId->paramID, this);
                watched.add (withId->paramID);
            }
}

void ParameterChangeCounter::unwatch (juce::AudioProcessorValueTreeState& state)
{
    for (auto& id : watched)
        state.removeParameterListener (id, this);
    watched.clear();
}

} // namespace ox
