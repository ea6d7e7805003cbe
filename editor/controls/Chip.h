#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ox::bench
{

/** A small outlined tag with an upper-case label, filled with its accent while its bool
    parameter is on. A click flips the parameter as one complete gesture; the chip changes
    only when the parameter reports back. */
class Chip : public juce::Component
{
public:
    /** An id the tree does not hold leaves the chip off and its clicks without effect. */
    Chip (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId, juce::String label);
    ~Chip() override;

    /** Fill and outline colour while on. */
    void setAccent (juce::Colour newAccent);

    /** Paper tones for the off state, for a chip on the dark well. */
    void setOnDark (bool shouldBeOnDark);

    /** The label's width plus 8 on each side. */
    int getPreferredWidth() const;

    bool isOn() const noexcept { return on; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    juce::AudioProcessorValueTreeState& apvts;
    const juce::String parameterId;
    const juce::String label;
    bool on = false;
    bool onDark = false;
    juce::Colour accent { 0xff683e9c };
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Chip)
};

} // namespace ox::bench
