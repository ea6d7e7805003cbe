#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace ox::bench
{

/** The global bypass: a dark plate reading "ENGAGED" or "BYPASSED" beside a square lamp,
    bound to "bypass". A click flips it as one complete gesture; the plate changes only when
    the parameter reports back. */
class MasterSwitch : public juce::Component
{
public:
    /** Without a "bypass" parameter the switch stays engaged and ignores clicks. */
    explicit MasterSwitch (juce::AudioProcessorValueTreeState& apvts);
    ~MasterSwitch() override;

    /** Called after the switch has changed between engaged and bypassed, once it has
        repainted; its preferred width has then changed with the word. */
    std::function<void()> onStateChanged;

    /** The width that fits the current word: 14 before it, 10 after, the 11-unit lamp and 12. */
    int getPreferredWidth() const;

    bool isEngaged() const noexcept { return engaged; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    juce::AudioProcessorValueTreeState& apvts;
    bool engaged = true; // "bypass" is off
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterSwitch)
};

} // namespace ox::bench
