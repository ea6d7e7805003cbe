#pragma once

#include "editor/controls/BenchKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ox::bench
{

/** A knob bound to a parameter by id, with the control's name under it and the parameter's
    value and unit under the name. Knobs below 72 units use the small type. */
class KnobCell : public juce::Component
{
public:
    /** An id the tree does not hold leaves the knob unbound: it turns freely and changes nothing. */
    KnobCell (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId, const juce::String& label, int size);
    ~KnobCell() override;

    /** The height a cell with a knob of this diameter needs, in design units. */
    static int heightFor (int size);

    static juce::Font labelFont (int size);
    static juce::Font valueFont (int size);

    /** The knob's colours (see BenchKnob::setAccent); the cell's texts do not depend on them. */
    void setAccent (juce::Colour accent, bool lit);

    /** Paper-toned texts, for a cell on the dark well. */
    void setOnDark (bool shouldBeOnDark);

    BenchKnob& getKnob() noexcept { return knob; }
    const juce::String& getValueText() const noexcept { return valueString; }
    const juce::String& getUnitText() const noexcept { return unitString; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void updateValueText();

    juce::AudioProcessorValueTreeState& apvts;
    const juce::String parameterId;
    const juce::String label;
    const int size; // knob diameter, design units
    bool onDark = false;
    BenchKnob knob;
    // Declared after the knob so that it lets go of the knob before the knob goes.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::String valueString;
    juce::String unitString;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobCell)
};

} // namespace ox::bench
