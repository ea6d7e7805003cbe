#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ox::bench
{

/** The bench's horizontal mix control: the label and a whole-number percentage on one line,
    a thin bar under them filled from the left. The value follows the pointer across the bar
    as drawn, edge to edge. */
class Fader : public juce::Slider
{
public:
    /** An id the tree does not hold leaves the fader unbound: it moves and changes nothing. */
    Fader (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId, juce::String label);
    ~Fader() override;

    /** The label line, a gap of 4 and the 7-unit bar. */
    static int preferredHeight();

    /** The fill colour; unlit fills in the soft ink. */
    void setAccent (juce::Colour newAccent, bool shouldBeLit);

    /** The bar as drawn: under the label line and its gap, empty when there is no room. */
    juce::Rectangle<int> barBounds() const;

    /** The value as a whole-number percentage ("62 %"); ties go to the even number. */
    juce::String getValueText() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    /** The arrow keys move the read-out by one whole percent a press. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    juce::MouseEvent onSliderTrack (const juce::MouseEvent& e) const;

    const juce::String label;
    juce::Colour accent { 0xff683e9c };
    bool lit = true;
    // Declared last so that it lets go of the slider first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
};

} // namespace ox::bench
