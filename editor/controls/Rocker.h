#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ox::bench
{

/** A station's on/off switch: a slot whose lever glides to the right end when on and to the
    left end when off. A click flips the bool parameter as one complete gesture; the lever
    moves only when the parameter reports its new value, whoever changed it. */
class Rocker : public juce::Button, public juce::Timer
{
public:
    /** With inverted set, the switch shows on while the parameter is off (a "_bypass" switch
        that stands right while the station runs). An id the tree does not hold leaves the
        switch off and its clicks without effect. */
    Rocker (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId, bool inverted);
    ~Rocker() override;

    /** The station colour; lit inverts the inks for a switch on a tile filled with that colour. */
    void setAccent (juce::Colour newAccent, bool shouldBeLit);

    bool isOn() const noexcept { return on; }

    /** Where the lever stands: 0 at the left end, 1 at the right. */
    float getLeverPosition() const noexcept { return position; }

    /** One step of the lever's glide, 60 times a second while it moves. */
    void timerCallback() override;

    /** The area around the switch, in its parent's coordinates, where it shows that it holds
        the keys: its bounds grown by 4 on every side. */
    juce::Rectangle<int> getKeysMarkBounds() const { return getBounds().expanded (4); }

    /** While the switch holds the keys, brackets at the corners of getKeysMarkBounds: in the
        accent, or in the ink that reads on it when lit. The switch fills its own bounds, so the
        panel it stands on calls this after drawing its face, with its own graphics context;
        the switch repaints that area of the panel whenever the mark comes, goes or changes. */
    void paintKeysMark (juce::Graphics& g) const;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    void parameterChanged (float value);
    void repaintKeysMark();

    juce::AudioProcessorValueTreeState& apvts;
    const juce::String parameterId;
    const bool inverted;
    bool on = false;
    bool lit = false;
    float position = 0.0f;
    juce::Colour accent { 0xff683e9c };
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rocker)
};

} // namespace ox::bench
