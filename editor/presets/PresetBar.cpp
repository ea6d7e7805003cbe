/*
 * Draws the preset controls from values cached by refresh and turns clicks into preset-manager
 * calls. refresh reads the source peak, design peak, input trim, modified flag, name, category and
 * note, and repaints only when one of them has moved. paint and matchLook work on those cached
 * copies alone, so the bar shows what the last refresh saw. zoneBounds is shared by paint, hover
 * tracking and mouseDown, so the six clickable zones are drawn and hit at the same rectangles.
 * resized sets nameWidth, which shifts every zone to the right of the name.
 */
#include "editor/presets/PresetBar.h"

#include "editor/BenchShared.h"
#include "editor/presets/PresetDrawing.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "presets/PresetCategories.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    // A source peak at or below this reads as silence: its readout shows the sign pair and
    // matching is off.
    constexpr float audibleDb = -80.0f;
    const juce::String twoMinusSigns (juce::CharPointer_UTF8 ("\xe2\x88\x92\xe2\x88\x92"));

} // namespace

PresetBar::PresetBar (LumLumAudioProcessor& p)
    : processor (p)
{
}

PresetBar::~PresetBar() = default;

void PresetBar::refresh()
{
    auto& manager = processor.presetManager;
    const auto s = sourcePeakDb (processor);
    const auto d = manager.getDesignPeak();
    const auto t = rawParameterValue (processor, "in_gain", 0.0f);
    const auto m = manager.isModified();
    const auto n = currentNameText();
    // A preset of the same name may be of another category or carry another note (a user
    // preset saved under a factory preset's name, and that factory preset).
    const auto c = manager.getCurrentPresetName().isEmpty() ? -1 : manager.getCurrentCategory();
    const auto note = shownPresetNote (manager);

    // The source is compared at 0.1 dB, the resolution it is shown at: -12.34 and -12.31 both
    // round to -123 and cause no repaint.
    const bool changed = juce::roundToInt (s * 10.0f) != juce::roundToInt (sourceDb * 10.0f)
                         || ! juce::approximatelyEqual (d, designDb)
                         || ! juce::approximatelyEqual (t, inTrimDb)
                         || m != modified
                         || n != shownName
                         || c != shownCategory
                         || note != shownNote;
    if (! changed)
        return;

    sourceDb = s;
    designDb = d;
    inTrimDb = t;
    modified = m;
    shownName = n;
    shownCategory = c;
    shownNote = note;
    repaint();
}

juce::Rectangle<int> PresetBar::zoneBounds (int zone) const
{
    const int w = getWidth(), n = nameWidth;
    switch (zone)
    {
        case 0:
            return { 16, 22, 26, 32 };
        case 1:
            return { 45, 22, n, 32 };
        case 2:
            return { n + 48, 22, 26, 32 };
        case 3:
            return { n + 86, 22, 66, 32 };
        case 4:
            // Zones 4 and 5 are anchored to the right edge. At width 1000 the design readout spans
            // 600 to 678 and the match button 872 to 984, leaving 16 at the right as at the left.
            return { w - 400, 22, 78, 32 };
        case 5:
            return { w - 128, 22, 112, 32 };
        default:
            return {};
    }
}

int PresetBar::zoneAt (juce::Point<int> position) const
{
    // The first zone that contains the point wins, and -1 is returned when none does. The source
    // and trim readouts are not zones, so clicks on them do nothing.
    for (int zone = 0; zone < 6; ++zone)
        if (zoneBounds (zone).contains (position))
            return zone;

    return -1;
}

juce::String PresetBar::currentNameText() const
{
    const auto name = shownPresetName (processor.presetManager);
    return name.isEmpty() ? juce::String ("No preset") : name;
}

float PresetBar::matchGain() const
{
    return processor.presetManager.getMatchGain (sourceDb);
}

juce::String PresetBar::sourceText() const
{
    return sourceDb > audibleDb ? formatValue (sourceDb, 1) : twoMinusSigns;
}

PresetBar::MatchLook PresetBar::matchLook() const
{
    // Written as a negation, so a NaN source also counts as silent.
    if (! (sourceDb > audibleDb))
        return { "MATCH", false, false };

    const auto g = matchGain();
    const auto distance = std::abs (g - inTrimDb);
    // A trim within 1 dB of the match gain counts as matched.
    if (distance < 1.0f)
        return { "MATCHED", false, false };

    // For example, a match gain of -3 dB with the trim at 0 gives a 3 dB gap: the button is
    // enabled but not marked. A gap of 6 dB or more marks it as well.
    return { "MATCH " + formatValue (g, 1), true, distance >= 6.0f };
}

void PresetBar::mouseMove (const juce::MouseEvent& e)
{
    const auto zone = zoneAt (e.getPosition());
    // Repaints only when the pointer crosses into another zone.
    if (zone == hoverZone)
        return;

    hoverZone = zone;
    repaint();
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    if (hoverZone == -1)
        return;

    hoverZone = -1;
    repaint();
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    auto& manager = processor.presetManager;

    switch (zoneAt (e.getPosition()))
    {
        case 0:
            manager.stepPreset (-1);
            // refresh runs at once, so the new preset shows without waiting for another refresh.
            refresh();
            break;

        case 1:
            if (onOpenBrowser)
                onOpenBrowser();
            break;

        case 2:
            manager.stepPreset (+1);
            refresh();
            break;

        case 3:
            if (onSave)
                onSave();
            break;

        case 4:
        {
            // A design peak outside the table counts as if it stood at the first entry.
            const int i = std::max (0, designPeakIndex (manager.getDesignPeak()));
            // Shift or the right button steps back through the table.
            const int step = e.mods.isShiftDown() || e.mods.isRightButtonDown() ? -1 : 1;
            const int count = (int) designPeakSteps.size();
            // The double modulo keeps the index in range when stepping back: from index 0 with 5
            // steps, (-1 % 5 + 5) % 5 = 4, the last entry.
            manager.setDesignPeak (designPeakSteps[(size_t) (((i + step) % count + count) % count)]);
            refresh();
            break;
        }

        case 5:
            // The source is taken afresh: the shown value may be a tick old.
            manager.applyInputMatch (sourcePeakDb (processor));
            refresh();
            break;

        default:
            break;
    }
}

void PresetBar::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const int w = getWidth(), n = nameWidth;

    g.fillAll (pal.ruleFaint);
    frameBox (g, getLocalBounds(), pal.rule);

    const auto captionFont = monoFont (8.0f, 0.2f, true);
    drawLabel (g, "PRESET", { 45, 7, 200, 13 }, pal.inkSoft, captionFont, juce::Justification::centredLeft);

    drawButton (g, zoneBounds (0), juce::CharPointer_UTF8 ("\xe2\x80\xb9"), true, hoverZone == 0, false);
    drawButton (g, zoneBounds (2), juce::CharPointer_UTF8 ("\xe2\x80\xba"), true, hoverZone == 2, false);
    drawButton (g, zoneBounds (3), "SAVE", true, hoverZone == 3, false);

    fillAndFrame (g, zoneBounds (1), hoverZone == 1 ? pal.surfaceLow : pal.surfaceHigh, pal.rule);

    // The name text starts 12 inside the name zone, and 50 at the right are held back. At
    // nameWidth 420 the text has 370 and ends 12 before the modified dot.
    int nameX = 57;
    int available = std::max (0, std::max (0, n - 24) - 26);

    if (shownCategory >= 0)
    {
        const auto tag = presetCategoryName (shownCategory).toUpperCase();
        const auto tagFont = monoFont (8.5f, 0.18f, true);
        const int c = std::max (0, (int) std::ceil (textWidth (tag, tagFont)) + 12);
        drawLabel (g, tag, { 57, 22, c, 32 }, pal.inkSoft, tagFont, juce::Justification::centredLeft);
        // The tag takes its text width plus 12 from the name's room, but never more than is left,
        // so available stays at 0 or above.
        const int used = std::min (c, available);
        nameX += used;
        available -= used;
    }

    const auto nameFont = sansFont (13.0f, true);
    drawLabel (g, fitWithEllipsis (shownName, nameFont, available), { nameX, 22, available, 32 }, pal.ink, nameFont, juce::Justification::centredLeft);

    if (modified)
    {
        g.setColour (signalColour);
        // The dot sits 26 in from the name zone's right edge, past where the text can end.
        g.fillEllipse ((float) (n + 19), 35.5f, 5.0f, 5.0f);
    }

    drawLabel (g,
               juce::CharPointer_UTF8 ("\xe2\x96\xbe"),
               { 45, 22, std::max (0, n - 10), 32 },
               pal.inkSoft,
               monoFont (9.0f, 0.0f, true),
               juce::Justification::centredRight);

    const auto noteFont = monoFont (9.0f, 0.06f, false);
    // The note line runs from the name's left edge to 16 from the bar's right edge.
    drawLabel (g,
               fitWithEllipsis (shownNote, noteFont, w - 61),
               { 45, 56, w - 61, 13 },
               pal.inkSoft,
               noteFont,
               juce::Justification::centredLeft);

    drawPresetReadout (g, zoneBounds (4), "DESIGN dBFS", formatValue (designDb, 1), pal.ink, hoverZone == 4);

    // The source readout dims while the source is silent, and the trim readout dims while the trim
    // is at 0 dB.
    const bool audible = sourceDb > audibleDb;
    drawPresetReadout (g,
                       { w - 310, 22, 78, 32 },
                       "SOURCE dBFS",
                       sourceText(),
                       audible ? pal.ink : pal.inkSoft,
                       false);

    drawPresetReadout (g,
                       { w - 220, 22, 78, 32 },
                       "IN TRIM dB",
                       formatValue (inTrimDb, 1),
                       juce::approximatelyEqual (inTrimDb, 0.0f) ? pal.inkSoft : pal.ink,
                       false);

    const auto look = matchLook();
    drawButton (g, zoneBounds (5), look.text, look.enabled, look.enabled && hoverZone == 5, look.primary);
}

void PresetBar::resized()
{
    // At width 1000 the name is 420 wide; below 840 it stays at 260, and above 1140 at 560.
    nameWidth = juce::jlimit (260, 560, getWidth() - 580);
}

} // namespace ox::bench
