/*
 * Builds six station columns, each with knob cells, a bypass rocker, a mix fader and an EQ chip,
 * all bound to that station's parameters, and lays them out with static helpers that other code
 * can call without a view. refresh pushes the colour and on state to the children and repaints a
 * column only when its model, on state or crest reading has changed. paint draws each column's
 * header, status and model selector from those stored values, so a change appears only after
 * refresh. A click on a selector arrow steps that station's model parameter; a click anywhere else
 * in a column makes it the focus station and reports it through onFocusStation.
 */
#include "editor/panels/AllSixView.h"

#include "editor/BenchShared.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "editor/style/StationDescriptors.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    constexpr int knobSize = 54;
    constexpr int cellWidth = 72;
    constexpr int innerMargin = 15; // between a column's edge and its contents
    constexpr int columnGap = 13;
    constexpr int rowGap = 13; // between knob rows
    constexpr int selectorHeight = 34;
    constexpr int arrowWidth = 27; // the hit zone of an arrow: its 26-unit field and the divider

    // The layout and the hit test measure these same fonts through ceilHeight, so the rows they
    // compute line up with what paint draws.
    juce::Font numberFont() { return sansFontStretched (31.0f, 66.0f); }
    juce::Font nameFont() { return sansFont (13.0f, true); }
    juce::Font statusFont() { return monoFont (8.0f, 0.12f, false); }
    juce::Font arrowFont() { return monoFont (12.0f, 0.0f, true); }
    juce::Font modelFont() { return monoFont (9.0f, 0.13f, true); }
    juce::Font captionFont() { return monoFont (7.5f, 0.1f, false); }

    int ceilHeight (const juce::Font& font) { return (int) std::ceil (font.getHeight()); }

    int cellCount (int station) { return (int) knobCellsFor (station).size(); }
    int modelCount (int station) { return (int) circuitModelsFor (station).size(); }

    juce::String prefixOf (int station) { return stationSpecs[station].idPrefix; }

    // Keeps a model index inside the station's list: a negative index becomes 0, and index 5 with
    // three models becomes 2.
    int clampedModel (int index, int station) { return index < 0 ? 0 : juce::jmin (index, modelCount (station) - 1); }

    // The crest is rounded to tenths of a dB, so refresh compares whole numbers: 3.46 dB becomes
    // 35, and changes too small to show on screen cause no repaint.
    int crestTenths (LumLumAudioProcessor& processor, int station)
    {
        return juce::roundToInt (processor.stationCrestBackDb[station].load (std::memory_order_relaxed) * 10.0f);
    }
} // namespace

AllSixView::AllSixView (LumLumAudioProcessor& p)
    : processor (p)
{
    auto& apvts = processor.apvts;
    // A single counter runs across every column, which is what makes each station's keys finish
    // before the next station's begin.
    int focusOrder = 0;

    for (int i = 0; i < numStations; ++i)
    {
        auto& column = columns[(size_t) i];
        const auto prefix = prefixOf (i);
        column.station = i;

        for (const auto& spec : knobCellsFor (i))
            addAndMakeVisible (column.cells.add (new KnobCell (apvts, prefix + spec.idSuffix, spec.label, knobSize)), -1);

        column.bypass = std::make_unique<Rocker> (apvts, prefix + "_bypass", true);
        addAndMakeVisible (*column.bypass, -1);
        column.mix = std::make_unique<Fader> (apvts, prefix + "_mix", "Mix");
        addAndMakeVisible (*column.mix, -1);
        column.eq = std::make_unique<Chip> (apvts, prefix + "_emph_on", "EQ");
        addAndMakeVisible (*column.eq, -1);

        // The keys read a column as the eye does and finish one station before the next: the
        // rocker at its head, the knobs row by row, then the fader at its foot. The "EQ" chip
        // beside the fader takes no keys. By position alone they would go across all six
        // columns, one row at a time.
        column.bypass->setExplicitFocusOrder (++focusOrder);
        for (auto* cell : column.cells)
            cell->setExplicitFocusOrder (++focusOrder);
        column.mix->setExplicitFocusOrder (++focusOrder);
    }

    // Fills each column's stored model, on state and crest before the first paint.
    refresh();
}

AllSixView::~AllSixView() = default;

int AllSixView::columnsFor (int station)
{
    // The knob grid has a third as many columns as cells, rounded up and held to 2..4. For
    // example, 5 cells give 2 columns, 10 give 4, and 13 give 4 as well.
    return juce::jlimit (2, 4, (cellCount (station) + 2) / 3);
}

int AllSixView::maxRows()
{
    int rows = 1;
    for (int s = 0; s < numStations; ++s)
    {
        const int g = columnsFor (s);
        // Each station is counted with its own grid width. Every column then reserves room for the
        // tallest grid, e.g. 3 rows for 10 cells over 4 columns.
        rows = juce::jmax (rows, (cellCount (s) + g - 1) / g);
    }
    return rows;
}

int AllSixView::getPreferredWidth()
{
    int widest = 0;
    for (int s = 0; s < numStations; ++s)
        widest = juce::jmax (widest, columnsFor (s));
    // For example, when the widest grid is 4, the preferred width is 474 × 4 + 251 = 2147.
    return 474 * widest + 251;
}

int AllSixView::getPreferredHeight()
{
    return ceilHeight (numberFont()) + juce::jmax (Fader::preferredHeight(), 28)
           + maxRows() * (KnobCell::heightFor (knobSize) + rowGap) + 94;
}

juce::Rectangle<int> AllSixView::columnBoundsFor (int index, int viewWidth)
{
    // Six columns share the width with five 13 px gaps. With a width of 1000, cw = 155 and column
    // 2 starts at x 336. Index 6 and above wrap onto a second row.
    const int cw = (viewWidth - 5 * columnGap) / 6;
    const int ch = getPreferredHeight();
    return { (index % 6) * (cw + columnGap), (index / 6) * (ch + columnGap), cw, ch };
}

AllSixView::ColumnLayout AllSixView::layoutColumn (int station, juce::Rectangle<int> column, int chipWidth)
{
    const int cx = column.getX(), cy = column.getY(), cw = column.getWidth();
    const int nh2 = ceilHeight (numberFont()) + 2;
    const int kh = KnobCell::heightFor (knobSize);
    const int iw = cw - 2 * innerMargin;
    const int g = columnsFor (station);

    ColumnLayout l;
    // The rocker sits 15 px in from the right edge and is centred on the station number's height.
    l.bypass = { cx + cw - 55, cy + 14 + (nh2 - 21) / 2, 40, 21 };

    // The grid spreads its cells apart by 4 to 26 px, and pad centres what remains. Example: iw
    // 270 with 3 cells gives (270 - 216) / 2 = 27, held to 26, so pad is 1.
    const int gap = juce::jlimit (4, 26, (iw - cellWidth * g) / juce::jmax (g - 1, 1));
    const int pad = juce::jmax (0, (iw - gap * (g - 1) - cellWidth * g) / 2);
    const int gx = cx + innerMargin + pad;
    // Below the header and the model selector, which ends at nh + 63, leaving 14 px before the
    // first knob row.
    const int y0 = cy + nh2 + 75;

    for (int j = 0; j < cellCount (station); ++j)
        l.cells.emplace_back (gx + (gap + cellWidth) * (j % g), y0 + (j / g) * (kh + rowGap), cellWidth, kh);

    // The same for every column, so faders and chips line up across the view.
    const int yb = y0 + maxRows() * (kh + rowGap);
    const int fh = Fader::preferredHeight();
    l.mix = { cx + innerMargin, yb, iw - chipWidth - 10, fh };
    // The chip is 28 px high and its bottom is aligned with the fader's bottom; the fader gives up
    // the chip's width plus 10 px.
    l.eq = { cx + cw - chipWidth - innerMargin, yb + fh - 28, chipWidth, 28 };
    return l;
}

AllSixView::Target AllSixView::targetAt (juce::Point<int> position, int viewWidth)
{
    for (int i = 0; i < numStations; ++i)
    {
        const auto box = columnBoundsFor (i, viewWidth);
        if (! box.contains (position))
            continue;

        const int nh = ceilHeight (numberFont());
        // The same selector row that paint draws: nh + 29 from the top and selectorHeight high.
        const int top = box.getY() + nh + 29;
        const bool onSelectorRow = position.y >= top && position.y < top + selectorHeight;
        const int left = box.getX() + innerMargin;
        const int right = box.getRight() - innerMargin;

        if (onSelectorRow && position.x >= left && position.x < left + arrowWidth)
            return { i, -1 };
        if (onSelectorRow && position.x >= right - arrowWidth && position.x < right)
            return { i, +1 };
        return { i, 0 };
    }

    // A point outside every column yields the default Target, which mouseDown ignores when its
    // column is negative.
    return {};
}

void AllSixView::refresh()
{
    for (auto& column : columns)
    {
        const int s = column.station;
        const auto c = stationColour (s);
        const bool on = isStationOn (processor, s);

        for (auto* cell : column.cells)
            cell->setAccent (c, on);
        // Colours and on state go to the children on every call; only the column's own drawing
        // waits for a change.
        column.mix->setAccent (c, on);
        column.bypass->setAccent (c, false);
        column.eq->setAccent (c);

        // The raw model value is truncated to an integer, then held inside the station's list.
        const int k = (int) rawParameterValue (processor, prefixOf (s) + "_model", 0.0f);
        const int model = clampedModel (k, s);
        const int crest = crestTenths (processor, s);

        // The column draws its top band, texts and selector fill from what it holds here, so a
        // change of any of them repaints it.
        if (model != column.model || on != column.shownOn || crest != column.shownCrestTenths)
        {
            column.model = model;
            column.shownOn = on;
            column.shownCrestTenths = crest;
            // Repaints only this column.
            repaint (columnBounds (s));
        }
    }
}

void AllSixView::setFocusStation (int station)
{
    if (station == focusStation)
        return;

    focusStation = station;
    repaint();
}

void AllSixView::stepModel (int station, int step)
{
    const auto id = prefixOf (station) + "_model";
    const int n = modelCount (station);
    const int current = clampedModel ((int) rawParameterValue (processor, id, 0.0f), station);
    // Steps wrap around: with 3 models, +1 from 2 gives 0 and -1 from 0 gives (3 + 0 - 1) % 3 = 2.
    // Adding n keeps the sum from going negative on a -1 step.
    const int next = (n + current + step) % n;

    if (auto* parameter = processor.apvts.getParameter (id))
    {
        // The begin and end calls make each step a gesture of its own for the host.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) next));
        parameter->endChangeGesture();
    }

    // Refreshing here means the selector shows the new model at once.
    refresh();
}

void AllSixView::mouseDown (const juce::MouseEvent& e)
{
    const auto target = targetAt (e.getPosition(), getWidth());
    if (target.column < 0)
        return;

    const int station = columns[(size_t) target.column].station;

    // An arrow click steps the model but leaves the focus where it is.
    if (target.step != 0)
    {
        stepModel (station, target.step);
        return;
    }

    if (station != focusStation)
    {
        focusStation = station;
        repaint();
    }

    // The callback also fires when the column clicked is already focused.
    if (onFocusStation)
        onFocusStation (station);
}

void AllSixView::paint (juce::Graphics& g)
{
    const auto& pal = palette();
    const auto nf = numberFont(), mf = nameFont(), sf = statusFont();
    const int nh = ceilHeight (nf), mh = ceilHeight (mf), sh = ceilHeight (sf);

    for (int i = 0; i < numStations; ++i)
    {
        const auto& column = columns[(size_t) i];
        const int s = column.station;
        const auto c = stationColour (s);
        const auto ic = inkFor (c);
        const bool on = column.shownOn;
        const auto box = columnBounds (i);
        const int cx = box.getX(), cy = box.getY(), cw = box.getWidth();
        const auto text = on ? pal.ink : pal.inkSoft;

        // The focused station's column is framed in its own colour.
        fillAndFrame (g, box, pal.surfaceHigh, s == focusStation ? c : pal.rule);

        g.setColour (on ? c : pal.rule);
        g.fillRect (cx, cy, cw, 7);

        const auto number = stationNumberText (s);
        const int nw = (int) std::ceil (textWidth (number, nf)) + 2;
        drawLabel (g, number, { cx + 15, cy + 14, nw, nh + 2 }, text, nf, juce::Justification::centredLeft);
        // The name starts 11 px after the number, and its width ends at cw - 54, just before the
        // rocker at cw - 55.
        drawLabel (g, stationLabels (s).fullName, { cx + nw + 26, cy + 14, cw - nw - 80, mh + 2 }, text, mf, juce::Justification::centredLeft);

        // The status reads the stored crest. For example, 35 gives "+3.5 dB CREST".
        const auto status = on ? "+" + juce::String ((float) column.shownCrestTenths / 10.0f, 1) + " dB CREST"
                               : juce::String ("BYPASSED");
        drawLabel (g, status, { cx + nw + 26, cy + mh + 20, cw - nw - 80, sh + 2 }, pal.inkSoft, sf, juce::Justification::centredLeft);

        // Model selector: arrows at both ends, the model's name and caption between them.
        const int my = cy + nh + 29;
        frameBox (g, { cx + 15, my, cw - 30, selectorHeight }, pal.rule);
        // Each arrow field is 26 px wide beside a 1 px divider, at cx + 41 and cx + cw - 41. The
        // 27 px zones in targetAt cover a field together with its divider.
        drawLabel (g, juce::CharPointer_UTF8 ("\xe2\x80\xb9"), { cx + 15, my, 26, selectorHeight }, pal.inkSoft, arrowFont(), juce::Justification::centred);
        drawLabel (g, juce::CharPointer_UTF8 ("\xe2\x80\xba"), { cx + cw - 41, my, 26, selectorHeight }, pal.inkSoft, arrowFont(), juce::Justification::centred);
        g.setColour (pal.rule);
        g.fillRect (cx + 41, my, 1, selectorHeight);
        g.fillRect (cx + cw - 41, my, 1, selectorHeight);

        // The model fill lies between the two dividers and is never less than 0 px wide.
        const int mx = cx + 42, mw = juce::jmax (cw - 84, 0);
        if (on)
        {
            g.setColour (c);
            g.fillRect (mx, my, mw, selectorHeight);
        }

        const auto& model = circuitModelsFor (s)[(size_t) clampedModel (column.model, s)];
        const auto tf = modelFont(), cf = captionFont();
        const int th = ceilHeight (tf) + 1, ch2 = ceilHeight (cf) + 1;
        drawLabel (g, juce::String (model.name).toUpperCase(), { mx, my + 6, mw, th }, on ? ic.ink : pal.inkSoft, tf, juce::Justification::centred);
        drawLabel (g, juce::String (model.caption), { mx, my + 8 + th, mw, ch2 }, (on ? ic.inkDim : pal.inkSoft).withMultipliedAlpha (0.75f), cf, juce::Justification::centred);

        column.bypass->paintKeysMark (g);
    }
}

void AllSixView::resized()
{
    for (int i = 0; i < numStations; ++i)
    {
        auto& column = columns[(size_t) i];
        // The chip's preferred width decides how much width is left for the fader beside it.
        const auto l = layoutColumn (column.station, columnBounds (i), column.eq->getPreferredWidth());

        column.bypass->setBounds (l.bypass);
        for (int j = 0; j < column.cells.size(); ++j)
            column.cells[j]->setBounds (l.cells[(size_t) j]);
        column.mix->setBounds (l.mix);
        column.eq->setBounds (l.eq);
    }
}

} // namespace ox::bench
