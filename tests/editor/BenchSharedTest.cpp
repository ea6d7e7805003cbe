/*
 * Tests the helpers the bench's panels share, against a live processor: a station's on state from
 * its bypass parameter, a parameter's plain value with a fallback, station numbers for display and
 * a text row's height from a font. setPlain writes plain values through each parameter's
 * normalised range, as a host would.
 */
#include "editor/BenchShared.h"
#include "editor/style/BenchFonts.h"

#include <gtest/gtest.h>

namespace
{
using namespace ox::bench;

// An ASSERT in this void helper returns from the helper only; the calling test carries on once the
// failure is recorded.
void setPlain (LumLumAudioProcessor& p, const juce::String& id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

TEST (BenchShared, StationIsOnWhileItsBypassIsAtMostHalf)
{
    LumLumAudioProcessor p;

    for (int s = 0; s < ox::numStations; ++s)
    {
        const auto id = juce::String (ox::stationSpecs[s].idPrefix) + "_bypass";
        setPlain (p, id, 0.0f);
        EXPECT_TRUE (isStationOn (p, s)) << s;
        setPlain (p, id, 1.0f);
        EXPECT_FALSE (isStationOn (p, s)) << s;
    }

    // The raw value as the audio thread sees it, right on the threshold.
    p.apvts.getRawParameterValue ("lim_bypass")->store (0.5f);
    // The value was stored straight into the raw atomic, skipping setValueNotifyingHost, so this
    // checks the threshold itself: exactly 0.5 still counts as on.
    EXPECT_TRUE (isStationOn (p, 4));
}

TEST (BenchShared, StationsOutsideTheRackCountAsOff)
{
    LumLumAudioProcessor p;
    setPlain (p, "fast_bypass", 0.0f);
    setPlain (p, "clip_bypass", 0.0f);
    // Stations 0 and 5 were switched on first, so -1 and 6 read off because they are out of range,
    // not because of a bypass.
    EXPECT_FALSE (isStationOn (p, -1));
    EXPECT_FALSE (isStationOn (p, 6));
}

TEST (BenchShared, RawValueIsPlainOrTheFallback)
{
    LumLumAudioProcessor p;
    setPlain (p, "fast_thresh", -18.0f);
    EXPECT_FLOAT_EQ (rawParameterValue (p, "fast_thresh", 99.0f), -18.0f);
    EXPECT_FLOAT_EQ (rawParameterValue (p, "in_gain", 99.0f), 0.0f);
    EXPECT_FLOAT_EQ (rawParameterValue (p, "no_such_id", 99.0f), 99.0f);
    EXPECT_FLOAT_EQ (rawParameterValue (p, "", -1.0f), -1.0f);
}

TEST (BenchShared, StationNumberHasAtLeastTwoDigits)
{
    // The text is the zero-based index plus one, padded to two digits, so 99 gives three digits.
    const std::pair<int, const char*> cases[] = { { 0, "01" }, { 5, "06" }, { 9, "10" }, { 99, "100" } };
    for (const auto& [station, text] : cases)
        EXPECT_EQ (stationNumberText (station), juce::String (text)) << station;
}

TEST (BenchShared, TextRowIsTheFontHeightRoundedUpPlusTwo)
{
    EXPECT_EQ (textRowBounds (16, 9, 300, makeFont (sansFamily(), 13.5f, false)), juce::Rectangle<int> (16, 9, 300, 16));
    EXPECT_EQ (textRowBounds (0, 0, 10, makeFont (monoFamily(), 13.0f, true)), juce::Rectangle<int> (0, 0, 10, 15));
    EXPECT_EQ (textRowBounds (0, 0, 10, monoFont (8.0f, 0.2f, true)), juce::Rectangle<int> (0, 0, 10, 13));
}

} // namespace
