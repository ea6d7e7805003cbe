#include "editor/emphasis/EmphasisTexts.h"

#include <cmath>

namespace
{
// Halves away from zero, as std::round does.
int nearestInteger (double x) { return (int) std::round (x); }
} // namespace

juce::String frequencyText (double hz)
{
    // Rounded first, so that 999.6 Hz reads "1000 Hz" and never "999.6 Hz".
    if (hz < 1000.0)
        return juce::String (std::round (hz), 0) + " Hz";

    return juce::String (hz / 1000.0, hz < 10000.0 ? 2 : 1) + " kHz";
}

juce::String midiNoteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pitchClass = ((note % 12) + 12) % 12;
    const int octave = note / 12 - 1;
    return juce::String (names[pitchClass]) + juce::String (octave);
}

juce::String noteText (double hz)
{
    // Held to a range an int holds, for frequencies no parameter can reach.
    const double m = hz > 0.0 ? juce::jlimit (-1000.0, 1000.0, 12.0 * std::log2 (hz / 440.0) + 69.0) : 69.0;
    const int note = nearestInteger (m);
    const int cents = nearestInteger ((m - note) * 100.0);
    auto text = midiNoteName (note);

    if (cents > 1)
        text << " +" << cents << "c";
    else if (cents < -1)
        text << " " << juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) << -cents << "c";

    return text;
}

juce::String bandTypeName (int type)
{
    switch (type)
    {
        case 1:
            return "BELL";
        case 2:
            return "LOW SHELF";
        case 3:
            return "HIGH SHELF";
        case 4:
            return "HIGH PASS";
        case 5:
            return "LOW PASS";
        case 6:
            return "MUSICAL";
        default:
            return "OFF";
    }
}
