/*
 * Builds and draws the focus view's detail plate for one station at a time. rebuildCells creates
 * the station's knob cells, Mix fader and Auto Stage chip from its descriptors, resized places
 * them, and refresh re-accents them. The owner polls refresh, which pulls the read-out, crest
 * give-back and drive from the processor's atomics and parameters. The model chips drive the left
 * window and the harmonic print through their selected index, and a model change there lays out
 * and repaints the plate. setStation rebuilds the cells before re-targeting the chips, so any
 * layout the chips set off finds the new station's controls.
 */
#include "editor/panels/DetailPlate.h"

#include "editor/BenchShared.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "editor/style/Pictogram.h"
#include "editor/style/StationDescriptors.h"

#include <algorithm>
#include <cmath>

namespace ox::bench
{

namespace
{
    constexpr int knobSize = 80;
    constexpr int cellWidth = 98;
    constexpr int chipsWidth = 236; // the left column
    constexpr int contentTop = 29;
    constexpr int middleLeft = 305; // the middle column's left edge
    constexpr int printWidth = 186; // the right column
    constexpr int printHeight = 74;

    // Rounded up, so a text row is at least as tall as its font.
    int ceilHeight (const juce::Font& font) { return (int) std::ceil (font.getHeight()); }

    juce::Font captionFont() { return monoFont (8.0f, 0.2f, true); }
    juce::Font titleFont() { return sansFontStretched (19.0f, 80.0f); }

    int captionHeight() { return ceilHeight (captionFont()); } // hA0
    int titleHeight() { return ceilHeight (titleFont()); } // hT0
    // The Mix fader and the 28-unit Auto Stage chip share this row, so it is as tall as the taller
    // of the two.
    int faderRow() { return juce::jmax (Fader::preferredHeight(), 28); }

    // About two rows of cells, held to 2..5 columns. For example, 3 or 4 cells give 2 columns, 7
    // give 4 and 12 give 5, while 0 or 1 cell still give 2. That floor keeps the gap division in
    // resized away from zero.
    int columnsFor (int cellCount) { return juce::jlimit (2, 5, (cellCount + 1) / 2); }

    juce::String prefixOf (int station) { return stationSpecs[station].idPrefix; }
} // namespace

DetailPlate::DetailPlate (LumLumAudioProcessor& p)
    : processor (p), chips (p)
{
    addAndMakeVisible (chips, -1);
    // The chips' height sets the model window's top, and their selection sets its pictogram and
    // the harmonic print, so a model change lays out and redraws the whole plate.
    chips.onModelChanged = [this]
    {
        resized();
        repaint();
    };
    rebuildCells();
    refresh();
}

DetailPlate::~DetailPlate() = default;

void DetailPlate::setStation (int newStation)
{
    // The station is held to range before the comparison, so a value that clamps to the shown
    // station does nothing.
    newStation = juce::jlimit (0, numStations - 1, newStation);
    if (newStation == station)
        return;

    station = newStation;

    // The cells first: re-targeting the chips may lay the plate out, and the layout must find
    // the new station's cells, not the old one's.
    rebuildCells();
    chips.setStation (station);
    refresh();
    resized();
    repaint();
}

void DetailPlate::setPointerX (int x)
{
    if (x == pointerX)
        return;

    pointerX = x;
    repaint();
}

void DetailPlate::rebuildCells()
{
    const auto prefix = prefixOf (station);
    const auto colour = stationColour (station);
    const bool lit = isStationOn (processor, station);

    // Clearing the owned array deletes the previous station's cells; the fader and chip below
    // replace, and so delete, the old ones when assigned.
    cells.clear();
    for (const auto& spec : knobCellsFor (station))
    {
        auto* cell = cells.add (new KnobCell (processor.apvts, prefix + spec.idSuffix, spec.label, knobSize));
        cell->setAccent (colour, lit);
        addAndMakeVisible (cell, -1);
    }

    mixFader = std::make_unique<Fader> (processor.apvts, prefix + "_mix", "Mix");
    mixFader->setAccent (colour, lit);
    addAndMakeVisible (*mixFader, -1);

    autoStageChip = std::make_unique<Chip> (processor.apvts, prefix + "_auto_stage", "Auto Stage");
    autoStageChip->setAccent (colour);
    addAndMakeVisible (*autoStageChip, -1);
}

juce::String DetailPlate::thdReadout (float driveDb)
{
    // Estimated THD in percent: 0.4 % at 0 dB of drive and ten times more for every 26 dB, with
    // the drive floored at -12 dB and the result held to 0..99. At -12 dB, 0.4 × 10^(-12/26) ≈
    // 0.14 reads "THD 0.1 %"; at 26 dB it reads "THD 4.0 %".
    const auto thd = juce::jlimit (0.0, 99.0, 0.4 * std::pow (10.0, juce::jmax ((double) driveDb, -12.0) / 26.0));
    return "THD " + juce::String (thd, 1) + " %";
}

void DetailPlate::refresh()
{
    // Accents are set on every poll, so the controls follow the station being switched on or off
    // between rebuilds.
    const bool lit = isStationOn (processor, station);
    const auto colour = stationColour (station);
    for (auto* cell : cells)
        cell->setAccent (colour, lit);
    if (mixFader != nullptr)
        mixFader->setAccent (colour, lit);

    const auto drive = rawParameterValue (processor, prefixOf (station) + "_drive", 0.0f);

    juce::String text;
    switch (station)
    {
        case sat:
            text = thdReadout (drive);
            break;
        case lim:
            // A negative overshoot is shown as 0.00.
            text = "OVERSHOOT " + juce::String (juce::jmax (processor.outputMaxOvershootDb.load (std::memory_order_relaxed), 0.0f), 2) + " dB";
            break;
        case clip:
            text = "MAX RUN " + juce::String (processor.outputMaxOverRun.load (std::memory_order_relaxed)) + " smp";
            break;
        default:
            text = "GR " + juce::String (processor.stationGainReductionDb[station].load (std::memory_order_relaxed), 1) + " dB";
            break;
    }

    // A station that is off shows a crest give-back of 0.
    const auto crest = lit ? processor.stationCrestBackDb[station].load (std::memory_order_relaxed) : 0.0f;

    // The harmonic print's bars stand at the drive, which the read-out text does not always
    // show (the clipper's never does).
    if (text == readout && juce::roundToInt (crest * 10.0f) == juce::roundToInt (crestBack * 10.0f) && drive == driveDb)
        return;

    // Reached only when the text, the crest's shown tenth or the exact drive has changed (3.04 and
    // 2.96 both round to 30 and count as unchanged); the exact crest is stored, not its rounded
    // figure.
    readout = text;
    crestBack = crest;
    driveDb = drive;
    repaint();
}

int DetailPlate::getPreferredHeight()
{
    // Rows are counted over every station, not only the focused one. For example, a station with 5
    // cells has 3 columns and so 2 rows.
    int rows = 1;
    for (int s = 0; s < numStations; ++s)
    {
        const auto n = (int) knobCellsFor (s).size();
        const auto cols = columnsFor (n);
        rows = juce::jmax (rows, (n + cols - 1) / cols);
    }

    // The middle column adds the title, the fader row, each knob row with its 18-unit gap and a
    // 12-unit margin. The left column is its caption plus a fixed 243, and the plate takes the
    // taller of the two plus 40.
    const auto middle = titleHeight() + faderRow() + rows * (KnobCell::heightFor (knobSize) + 18) + 12;
    const auto left = captionHeight() + 243;
    return juce::jmax (middle, left) + 40;
}

int DetailPlate::contentRight() const
{
    // This is width - 20 for any plate at least 40 wide; a narrower plate gives 20.
    return 20 + juce::jmax (getWidth() - 40, 0);
}

int DetailPlate::modelWindowTop() const
{
    return chips.getBottom() + 18;
}

void DetailPlate::resized()
{
    const auto cw = juce::jmax (getWidth() - 40, 0);

    chips.setBounds (20, 42 + captionHeight(), chipsWidth, chips.heightFor (chipsWidth));

    const auto fh = Fader::preferredHeight();
    // rowBase is the fader row's bottom line: the fader and the Auto Stage chip are bottom-aligned
    // on it, and the knob cells start 16 units below it.
    const auto rowBase = 43 + titleHeight() + faderRow();

    if (mixFader != nullptr)
        mixFader->setBounds (middleLeft, rowBase - fh, 170, fh);
    if (autoStageChip != nullptr)
        autoStageChip->setBounds (491, rowBase - 28, autoStageChip->getPreferredWidth(), 28);

    const auto n = cells.size();
    const auto cols = columnsFor (n);
    const auto kh = KnobCell::heightFor (knobSize);
    // The gap between cell columns is held to 12..34. At width 1200 (cw 1160) with 3 columns,
    // (1160 - 294 - 496) / 2 = 185 is held to 34. At width 900 with 5 columns, (860 - 490 - 496) /
    // 4 = -31 is held to 12.
    const auto gap = juce::jlimit (12, 34, (cw - cellWidth * cols - 496) / (cols - 1));

    for (int i = 0; i < n; ++i)
        cells[i]->setBounds (middleLeft + (cellWidth + gap) * (i % cols), rowBase + 16 + (kh + 18) * (i / cols), cellWidth, kh);
}

void DetailPlate::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const auto W = getWidth(), H = getHeight();
    const auto xr = contentRight();
    const auto colour = stationColour (station);
    const auto hA = captionHeight() + 2;
    const auto hT = titleHeight() + 2;
    const auto left = juce::Justification::centredLeft;

    fillAndFrame (g, { 0, 9, W, juce::jmax (H - 9, 0) }, pal.surfaceHigh, pal.rule);

    juce::Path pointer;
    // A 22-unit-wide triangle with its base on the body's top edge at y 9 and its tip at y 0 over
    // pointerX.
    pointer.addTriangle ((float) pointerX - 11.0f, 9.0f, (float) pointerX + 11.0f, 9.0f, (float) pointerX, 0.0f);
    g.setColour (colour);
    g.fillPath (pointer);

    // The circuit model: a dark window under the chips with the lit model's pictogram, name
    // and caption.
    drawLabel (g, "CIRCUIT MODEL", { 20, contentTop, chipsWidth, hA }, pal.inkSoft, captionFont(), left);

    const auto top = modelWindowTop();
    g.setColour (pal.well);
    g.fillRect (20, top, chipsWidth, 118);

    const auto& models = circuitModelsFor (station);
    // The selected index is held to the station's model list, so any selection still draws one of
    // its models.
    const auto& model = models[(size_t) juce::jlimit (0, (int) models.size() - 1, chips.getSelected())];
    paintPictogram (g, model.glyph, colour, { 63.0f, (float) top + 16.0f });

    const auto nameFont = sansFontStretched (19.0f, 82.0f);
    const auto modelCaptionFont = monoFont (8.0f, 0.11f, false);
    const auto hN = ceilHeight (nameFont) + 2;
    const auto hC = (int) std::ceil (1.35f * modelCaptionFont.getHeight()) + 2;
    const auto base = top + 108;
    drawLabel (g, model.name, { 32, base - hC - 5 - hN, 212, hN }, pal.paper, nameFont, left);
    drawLabel (g, juce::String (model.caption), { 32, base - hC, 212, hC }, pal.paper.withAlpha (0.5f), modelCaptionFont, left);

    const auto ch = juce::jmax (juce::jmax (H - 9, 0) - 40, 0);
    g.setColour (pal.rule);
    g.fillRect (280, contentTop, 1, ch);
    g.fillRect (xr - 210, contentTop, 1, ch);

    // The station's name and status.
    drawLabel (g, stationLabels (station).fullName, { middleLeft, contentTop, 400, hT }, pal.ink, titleFont(), left);
    // Right-aligned to end at xr - 235, 25 units before the right column's rule.
    drawLabel (g, readout, { xr - 535, contentTop, 300, hT }, pal.inkSoft, monoFont (9.0f, 0.13f, true), juce::Justification::centredRight);

    // The harmonic print and the crest given back.
    drawLabel (g, "HARMONIC PRINT", { xr - printWidth, contentTop, printWidth, hA }, pal.inkSoft, captionFont(), left);
    const auto yb = contentTop + hA + 14;
    paintHarmonicPrint (g, xr, yb);

    // Places the crest block clear of the print's 74-unit bars and the number row drawn at yb +
    // 80.
    const auto yG = yb + ceilHeight (monoFont (8.0f, 0.0f, true)) + 96;
    drawLabel (g, "THIS STATION GIVES BACK", { xr - printWidth, yG, printWidth, hA }, pal.inkSoft, captionFont(), left);

    const auto t = juce::String (crestBack, 1);
    const auto bigFont = sansFontStretched (34.0f, 70.0f);
    const auto hB = ceilHeight (bigFont) + 2;
    // The figure is measured so the unit text can start 5 units after it, in the column's
    // remaining 181 - w.
    const auto w = (int) std::ceil (textWidth (t, bigFont));
    const auto yC = yG + hA + 6;
    drawLabel (g, t, { xr - printWidth, yC, w + 2, hB }, pal.ink, bigFont, left);
    drawLabel (g, " dB CREST", { xr - printWidth + 5 + w, yC, 181 - w, hB }, pal.inkSoft, monoFont (10.0f, 0.0f, true), juce::Justification::bottomLeft);
}

void DetailPlate::paintHarmonicPrint (juce::Graphics& g, int xr, int yb)
{
    const auto& pal = palette();
    const auto* levels = harmonicPrintFor (station, chips.getSelected());
    const auto x0 = xr - printWidth;

    // Eight levels are read. When every level is at or below 0.001, the print draws a dashed empty
    // box instead of bars.
    if (std::none_of (levels, levels + 8, [] (float level)
                      { return level > 0.001f; }))
    {
        juce::Path box;
        box.addRectangle ((float) x0 + 0.5f, (float) yb + 0.5f, 185.0f, 73.0f);
        juce::Path dashed;
        const float dashes[] = { 4.0f, 4.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, box, dashes, 2);
        g.setColour (pal.inkSoft.withAlpha (0.7f));
        g.fillPath (dashed);

        drawLabel (g, "NO ADDED HARMONICS", { x0, yb, printWidth, printHeight }, pal.inkSoft, monoFont (8.0f, 0.14f, true), juce::Justification::centred);
        return;
    }

    // The bars scale with drive: 0 at -12 dB, 0.25 at 0 dB and 1 at 36 dB and above.
    const auto k = juce::jlimit (0.0f, 1.0f, (driveDb + 12.0f) / 48.0f);
    g.setColour (stationColour (station));
    for (int n = 0; n < 8; ++n)
    {
        // Bars are at least 2 units tall, so every harmonic stays visible even at zero scale. For
        // example, a level of 0.5 at 12 dB (k 0.5) gives round(0.25 × 74) = 19.
        const auto h = juce::jmax ((int) std::round (k * levels[n] * (float) printHeight), 2);
        // 18-unit bars on a 24-unit pitch: the eight span 7 × 24 + 18 = 186, the whole print
        // width.
        g.fillRect (x0 + 24 * n, yb + printHeight - h, 18, h);
    }

    const auto numberFont = monoFont (8.0f, 0.0f, false);
    // Bar n is labelled n + 2, centred under it.
    for (int m = 2; m <= 9; ++m)
        drawLabel (g, juce::String (m), textRowBounds (x0 + 24 * (m - 2), yb + 80, 18, numberFont), pal.inkSoft, numberFont, juce::Justification::centred);
}

} // namespace ox::bench
