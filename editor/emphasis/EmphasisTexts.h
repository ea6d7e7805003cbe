#pragma once

#include <juce_core/juce_core.h>

/** "632 Hz" below 1 kHz (whole hertz, rounded), "5.02 kHz" below 10 kHz, "12.0 kHz" above. */
juce::String frequencyText (double hz);

/** The nearest note with its octave, and the cents off it when more than 1 ("A4", "A4 +20c",
    "C3 −7c" with the minus sign U+2212). A frequency of 0 or less reads A4. */
juce::String noteText (double hz);

/** The name and octave of a MIDI note (60 is C4, 69 is A4), without cents. */
juce::String midiNoteName (int note);

/** The band type in capitals: "OFF", "BELL", "LOW SHELF", "HIGH SHELF", "HIGH PASS",
    "LOW PASS", "MUSICAL"; an unknown type reads "OFF". */
juce::String bandTypeName (int type);
