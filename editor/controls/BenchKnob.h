#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ox::bench
{

/** The bench's rotary knob: a vertical-drag slider that draws its own dial (ticks, value arc,
    cap, rim, pointer) scaled to fit its bounds. Its mouse, wheel and keyboard handling are the
    JUCE slider's. */
class BenchKnob : public juce::Slider
{
public:
    BenchKnob();
    ~BenchKnob() override;

    /** The arc, cap and pointer colours; unlit draws neutral tones and no cap. */
    void setAccent (juce::Colour newAccent, bool shouldBeLit);

    juce::Colour getAccent() const noexcept { return accent; }
    bool isLit() const noexcept { return lit; }

    void paint (juce::Graphics& g) override;

private:
    juce::Colour accent { 0xff683e9c };
    bool lit = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchKnob)
};

} // namespace ox::bench
