/*
 * Builds the emphasis view's control row for the focused station. rebuild creates every chip,
 * strip, link and knob cell from the station's parameter prefix. resized reads the chips'
 * preferred widths and places everything through the static layoutFor. setStation rebuilds, lays
 * out and repaints, and paint draws only the hint line above the controls.
 */
#include "editor/panels/EmphasisRow.h"

#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"
#include "editor/style/StationDescriptors.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    constexpr int knobSize = 52;
    constexpr int cellWidth = 70;

    juce::Font hintFont() { return monoFont (8.0f, 0.2f, true); }

    int hintHeight() { return (int) std::ceil (hintFont().getHeight()); }

    // The strip gets its items and font here; the caller shows it and links it to its parameter.
    std::unique_ptr<CellStrip> makeStrip (std::vector<CellStrip::Item> items)
    {
        auto strip = std::make_unique<CellStrip>();
        strip->setItems (std::move (items));
        strip->font = monoFont (8.0f, 0.12f, true);
        strip->repaint();
        return strip;
    }
} // namespace

EmphasisRow::EmphasisRow (LumLumAudioProcessor& p)
    : processor (p)
{
    rebuild();
}

EmphasisRow::~EmphasisRow() = default;

juce::String EmphasisRow::paramId (const juce::String& suffix) const
{
    return stationSpecs[station].idPrefix + suffix;
}

void EmphasisRow::addCell (const juce::String& suffix, const juce::String& label)
{
    auto* cell = cells.add (new KnobCell (processor.apvts, paramId (suffix), label, knobSize));
    // Emphasis cells are always drawn lit, whether or not the station is on.
    cell->setAccent (stationColour (station), true);
    addAndMakeVisible (cell, -1);
}

void EmphasisRow::rebuild()
{
    auto& apvts = processor.apvts;

    // The links go before the strips they drive.
    routeLink.reset();
    scopeLink.reset();
    // The owned cells and band chips are deleted; the engage, musical and strip controls are
    // replaced, and so deleted, when they are assigned below.
    cells.clear (true);
    bandChips.clear (true);

    const auto c = stationColour (station);

    engage = std::make_unique<Chip> (apvts, paramId ("_emph_on"), "Engage EQ");
    engage->setAccent (c);
    addAndMakeVisible (*engage, -1);

    routeStrip = makeStrip ({ { "OFF" }, { "DETECTOR" }, { "AUDIO" } });
    addAndMakeVisible (*routeStrip, -1);
    routeLink = linkChoice (apvts, paramId ("_emph_route"), *routeStrip);

    scopeStrip = makeStrip ({ { "STATION" }, { "WHOLE RACK" } });
    addAndMakeVisible (*scopeStrip, -1);
    scopeLink = linkChoice (apvts, paramId ("_emph_scope"), *scopeStrip);

    // Mirror is added first and the four musical cells after it, the order layoutFor's cells array
    // expects.
    addCell ("_emph_mir", "Mirror");

    musical = std::make_unique<Chip> (apvts, paramId ("_mus_on"), "Musical");
    musical->setAccent (c);
    addAndMakeVisible (*musical, -1);

    addCell ("_mus_note", "Note");
    addCell ("_mus_g", "Notch");
    addCell ("_mus_q", "Q");
    addCell ("_mus_h", "Partials");

    for (int b = 0; b < 4; ++b)
    {
        const juce::String n (b + 1);
        // Parameter ids count bands from 0 ("_eq0_on" .. "_eq3_on"), while labels count from 1 (B1
        // .. B4).
        auto* chip = bandChips.add (new Chip (apvts, paramId ("_eq" + juce::String (b) + "_on"), "B" + n));
        chip->setAccent (c);
        chip->setTitle ("Band " + n + " on");
        addAndMakeVisible (chip, -1);
    }
}

void EmphasisRow::setStation (int newStation)
{
    if (newStation == station)
        return;

    station = newStation;
    rebuild();
    resized();
    repaint();
}

int EmphasisRow::getPreferredHeight()
{
    return KnobCell::heightFor (knobSize) + hintHeight() + 30;
}

EmphasisRow::Layout EmphasisRow::layoutFor (int width, const ChipWidths& widths)
{
    const int lh = hintHeight();
    const int kh = KnobCell::heightFor (knobSize);
    const int cellY = lh + 14;
    // The 28-unit chips and strips are centred on the knob cells. For example, a 68-unit cell puts
    // them 20 below its top.
    const int cy = cellY + (kh - 28) / 2;
    const int ew = widths.engage, mw = widths.musical;

    Layout l;
    l.engage = { 0, cy, ew, 28 };
    // The route strip starts 10 after engage and the scope 10 after the route strip ends (ew +
    // 210). Mirror starts 14 after the scope ends (ew + 390), and Musical 20 after Mirror ends (ew
    // + 474).
    l.routeStrip = { ew + 10, cy, 200, 28 };
    l.scopeStrip = { ew + 220, cy, 170, 28 };
    l.cells[0] = { ew + 404, cellY, cellWidth, kh };
    l.musical = { ew + 494, cy, mw, 28 };

    int x = ew + 494 + mw + 12;
    // Note, Notch, Q and Partials start 12 after Musical on a 76-unit pitch, leaving 6 units
    // between 70-unit cells.
    for (size_t k = 1; k < l.cells.size(); ++k, x += 76)
        l.cells[k] = { x, cellY, cellWidth, kh };

    // Band chips right-aligned, B4 at the right edge, 5 units apart.
    x = width;
    // With 30-unit band chips on a 1000-unit row, B4 spans 970..1000, B3 935..965 and B1 865..895.
    for (int b = 3; b >= 0; --b)
    {
        const int bw = widths.bands[(size_t) b];
        x -= bw;
        l.bandChips[(size_t) b] = { x, cy, bw, 28 };
        x -= 5;
    }

    return l;
}

juce::String EmphasisRow::hintText() const
{
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
    return "EMPHASIS PAIR " + dot + " " + stationLabels (station).fullName + " " + dot
           + " CLICK THE ENDS FOR A SHELF, THE MIDDLE FOR A BELL " + dot
           + " CLICK A NODE FOR ITS TYPE, FREQ, GAIN, Q AND DELETE";
}

void EmphasisRow::paint (juce::Graphics& g)
{
    drawLabel (g, hintText(), { 0, 0, getWidth(), hintHeight() + 2 }, palette().inkSoft, hintFont(), juce::Justification::centredLeft);
}

void EmphasisRow::resized()
{
    ChipWidths widths;
    // The widths come from the live chips, so rebuild must have run first, as the constructor
    // ensures.
    widths.engage = engage->getPreferredWidth();
    widths.musical = musical->getPreferredWidth();
    for (int b = 0; b < bandChips.size(); ++b)
        widths.bands[(size_t) b] = bandChips[b]->getPreferredWidth();

    const auto l = layoutFor (getWidth(), widths);
    engage->setBounds (l.engage);
    routeStrip->setBounds (l.routeStrip);
    scopeStrip->setBounds (l.scopeStrip);
    musical->setBounds (l.musical);
    for (int k = 0; k < cells.size(); ++k)
        cells[k]->setBounds (l.cells[(size_t) k]);
    for (int b = 0; b < bandChips.size(); ++b)
        bandChips[b]->setBounds (l.bandChips[(size_t) b]);
}

} // namespace ox::bench
