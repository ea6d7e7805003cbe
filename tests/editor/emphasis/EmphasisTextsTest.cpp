/*
 * Tests the text helpers the emphasis editor shows: note names with cents for a frequency, MIDI
 * note names, frequencies in Hz or kHz, and band type names.
 */
#include "editor/emphasis/EmphasisTexts.h"

#include <gtest/gtest.h>

namespace
{
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
}

// A frequency of zero or below gives "A4", the note of 440 Hz.
TEST (EmphasisTexts, NoteTextNamesTheNearestNoteAndItsCents)
{
    struct Case
    {
        double hz;
        juce::String text;
    };
    const Case cases[] = {
        { 440.0, "A4" },
        { 0.0, "A4" },
        { -5.0, "A4" },
        { 445.0, "A4 +20c" }, // 19.56 cents
        { 440.0 * std::pow (2.0, 1.6 / 1200.0), "A4 +2c" },
        { 440.0 * std::pow (2.0, 1.4 / 1200.0), "A4" }, // a cent or less is not shown
        { 261.6256, "C4" },
        { 130.8128 * std::pow (2.0, -7.0 / 1200.0), "C3 " + minus + "7c" },
        { 27.5, "A0" },
        { 16.3516, "C0" },
        { 4186.009, "C8" },
        { 440.0 * std::pow (2.0, 0.6 / 12.0), "A#4 " + minus + "40c" }, // nearer to A#4 than to A4
    };
    for (const auto& c : cases)
        EXPECT_EQ (noteText (c.hz), c.text) << c.hz;

    // Octaves follow MIDI note / 12 - 1: note 60 gives C4, and note 13 gives 13 / 12 - 1 = 0 with
    // remainder 1, so C#0.
    EXPECT_EQ (midiNoteName (60), "C4");
    EXPECT_EQ (midiNoteName (69), "A4");
    EXPECT_EQ (midiNoteName (108), "C8");
    EXPECT_EQ (midiNoteName (13), "C#0");
}

// The unit and the number of decimals are chosen from the unrounded value. So 999.6 rounds to
// "1000 Hz", and 9999 gets two decimals as "10.00 kHz", while from 10 kHz on there is one decimal.
TEST (EmphasisTexts, FrequencyTextRoundsToWholeHertzThenKilohertz)
{
    struct Case
    {
        double hz;
        const char* text;
    };
    const Case cases[] = {
        { 20.0, "20 Hz" },
        { 79.62, "80 Hz" },
        { 632.46, "632 Hz" },
        { 999.4, "999 Hz" },
        { 999.6, "1000 Hz" },
        { 1000.0, "1.00 kHz" },
        { 5023.8, "5.02 kHz" },
        { 9999.0, "10.00 kHz" },
        { 10000.0, "10.0 kHz" },
        { 12345.0, "12.3 kHz" },
        { 20000.0, "20.0 kHz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (frequencyText (c.hz), c.text) << c.hz;
}

TEST (EmphasisTexts, BandTypeNames)
{
    const char* names[] = { "OFF", "BELL", "LOW SHELF", "HIGH SHELF", "HIGH PASS", "LOW PASS", "MUSICAL" };
    for (int t = 0; t < 7; ++t)
        EXPECT_EQ (bandTypeName (t), names[t]);
    // Types outside 0 to 6 are named "OFF".
    EXPECT_EQ (bandTypeName (-1), "OFF");
    EXPECT_EQ (bandTypeName (7), "OFF");
}
