#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace ox::bench
{

/** How far along its travel a slider's value stands, 0..1, as the bench's knobs and faders
    draw it. A value that is no number (a host or a damaged state can put NaN into a
    parameter) is drawn at the start of the travel: passed on, it would reach the renderer as
    NaN coordinates and overflow its integer geometry. */
inline double drawnProportion (juce::Slider& slider)
{
    const auto p = slider.valueToProportionOfLength (slider.getValue());
    return std::isfinite (p) ? juce::jlimit (0.0, 1.0, p) : 0.0;
}

} // namespace ox::bench
