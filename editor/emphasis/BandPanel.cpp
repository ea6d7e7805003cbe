/*
 * The panel edits one equaliser band of one station. showBand validates the station and band, then
 * rebuild drops every control and builds new ones bound to that band's parameter ids. The type
 * strips are driven through typeAttachment, with typeChanged selecting cells and selectType
 * writing the type. A set of attachments repaints only the title when a frequency, on flag, type
 * or Q changes; paint and titleText draw the title from the raw parameter values. The delete and
 * close buttons are permanent members and forward their clicks to onDeleteBand and onClose.
 */
#include "editor/emphasis/BandPanel.h"

#include "editor/emphasis/EmphasisTexts.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include <cmath>

using namespace ox::bench;

namespace
{
/** The type cells: the choice index of "_type" each one writes, and its text. The top strip
    holds rows 0..2, the bottom strip rows 3..5; Off has no cell. */
struct BandTypeCell
{
    int type;
    const char* text;
};

// The index in this array is the cell's row, not the band type. For example, row 1 holds MUSICAL,
// which writes type 6.
constexpr BandTypeCell bandTypeCells[] = {
    { 1, "BELL" },
    { 6, "MUSICAL" },
    { 2, "LOW SH" },
    { 3, "HIGH SH" },
    { 4, "HI PASS" },
    { 5, "LO PASS" },
};

constexpr int numTypeCells = 6;
constexpr int knobSize = 38;

// Both the close button's outline and the title use this pale tint of the band colour.
juce::Colour buttonColourFor (juce::Colour colour)
{
    return colour.brighter (0.9f).withSaturation (0.3f);
}

juce::String separator()
{
    return juce::String (juce::CharPointer_UTF8 ("   \xc2\xb7   "));
}
} // namespace

//==============================================================================
void BandPanel::TinyButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void BandPanel::TinyButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void BandPanel::TinyButton::mouseDown (const juce::MouseEvent&)
{
    // A copy: whatever the callback rebuilds or reassigns, the function that runs stays alive.
    if (auto callback = onClick)
        callback();
}

void BandPanel::TinyButton::paint (juce::Graphics& g)
{
    // The rectangle is inset half a unit so that a stroke lands on whole pixels; for sizes below 1
    // it shrinks to zero.
    const auto bounds = juce::Rectangle<float> (0.5f, 0.5f, std::max (getWidth() - 1.0f, 0.0f), std::max (getHeight() - 1.0f, 0.0f));

    g.setColour (eqInk.withAlpha (0.9f));
    g.fillRoundedRectangle (bounds, 3.0f);

    g.setColour (colour.withAlpha (hover ? 1.0f : 0.6f));
    g.drawRoundedRectangle (bounds, 3.0f, hover ? 1.6f : 1.2f);

    const float cx = bounds.getCentreX(), cy = bounds.getCentreY();
    // Any glyph other than "X" draws the bin: a lid bar, a box and one stroke inside it.
    if (glyph == "X")
    {
        g.drawLine (cx - 4.0f, cy - 4.0f, cx + 4.0f, cy + 4.0f, 1.7f);
        g.drawLine (cx - 4.0f, cy + 4.0f, cx + 4.0f, cy - 4.0f, 1.7f);
    }
    else
    {
        g.fillRect (juce::Rectangle<float> (cx - 5.0f, cy - 4.0f, 10.0f, 1.6f));
        g.drawRect (juce::Rectangle<float> (cx - 3.0f, cy - 1.0f, 6.0f, 6.0f), 1.2f);
        g.drawLine (cx, cy + 0.5f, cx, cy + 3.5f, 1.0f);
    }
}

//==============================================================================
BandPanel::BandPanel (LumLumAudioProcessor& p)
    : processor (p)
{
    deleteButton.glyph = "BIN";
    closeButton.glyph = "X";
    addAndMakeVisible (deleteButton, -1);
    addAndMakeVisible (closeButton, -1);

    deleteButton.onClick = [this]
    {
        // The callback is copied first, as in TinyButton::mouseDown, so reassigning onDeleteBand
        // inside it cannot destroy the running function.
        if (auto callback = onDeleteBand)
            callback();
    };
    closeButton.onClick = [this]
    {
        if (auto callback = onClose)
            callback();
    };
}

// The members go in reverse order: the buttons, the knob cells, then the attachment before the
// strips that its callback drives.
BandPanel::~BandPanel() = default;

int BandPanel::getPreferredHeight()
{
    // The 16 adds 8 units of margin above and below one knob cell.
    return KnobCell::heightFor (knobSize) + 16;
}

juce::String BandPanel::paramId (const char* suffix) const
{
    // The station is clamped again here. For example, band 2 and "_f" give the station's idPrefix
    // followed by "_eq2_f".
    return juce::String (ox::stationSpecs[juce::jlimit (0, ox::numStations - 1, station)].idPrefix) + "_eq"
           + juce::String (band) + suffix;
}

void BandPanel::showBand (int newStation, int newBand, juce::Colour newColour)
{
    newStation = juce::jlimit (0, ox::numStations - 1, newStation);
    // Any band outside 0..3 becomes -1, which hides the panel.
    newBand = newBand < 0 || newBand > 3 ? -1 : newBand;

    // Repeating the same station, band and colour leaves the existing controls in place.
    if (newStation == station && newBand == band && newColour == colour)
        return;

    station = newStation;
    band = newBand;
    colour = newColour;
    rebuild (colour);
}

std::unique_ptr<CellStrip> BandPanel::makeTypeRow (int firstRow)
{
    auto row = std::make_unique<CellStrip>();
    std::vector<CellStrip::Item> items;
    // firstRow 0 gives BELL, MUSICAL and LOW SH; firstRow 3 gives HIGH SH, HI PASS and LO PASS.
    for (int r = firstRow; r < firstRow + 3; ++r)
        items.push_back ({ bandTypeCells[r].text });
    row->setItems (std::move (items));
    row->font = monoFont (8.0f, 0.1f, true);
    row->repaint();
    row->setOnDark (true);
    addAndMakeVisible (*row, -1);
    return row;
}

void BandPanel::rebuild (juce::Colour newColour)
{
    // The attachments go before the strips and the title that their callbacks drive.
    titleSources.clear();
    typeAttachment.reset();
    onChip.reset();
    typeRowTop.reset();
    typeRowBottom.reset();
    knobCells.clear (true);

    // The controls have already been released above, so a hidden panel holds no attachments.
    if (band < 0)
    {
        setVisible (false);
        return;
    }

    auto& apvts = processor.apvts;

    onChip = std::make_unique<Chip> (apvts, paramId ("_on"), "On");
    onChip->setAccent (newColour);
    onChip->setOnDark (true);
    onChip->setTitle ("Band " + juce::String (band + 1) + " on");
    addAndMakeVisible (*onChip, -1);

    typeRowTop = makeTypeRow (0);
    typeRowBottom = makeTypeRow (3);

    // Without a "_type" parameter the strips still show, but they select nothing and write
    // nothing.
    if (auto* parameter = apvts.getParameter (paramId ("_type")))
    {
        typeRowTop->setComponentID (paramId ("_type"));
        typeAttachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value)
            { typeChanged (value); },
            nullptr);
        typeAttachment->sendInitialUpdate();

        // A cell in the top strip maps straight to a row; a cell in the bottom strip adds 3. The
        // clamp keeps the row inside bandTypeCells.
        typeRowTop->onSelect = [this] (int i)
        { selectType (juce::jlimit (0, numTypeCells - 1, i)); };
        typeRowBottom->onSelect = [this] (int i)
        { selectType (juce::jlimit (0, numTypeCells - 1, i + 3)); };
    }

    // The title is drawn from the band's type and frequency and from the partials that the
    // display designs for it, which the station's Musical bands share out by their on flags,
    // types and Qs. A change of any of those, wherever it comes from (the display's mouse,
    // this panel, automation, a preset), draws the title again, at once; the partials are
    // read from the display's design when it is drawn.
    const auto redrawTitleOnChangesOf = [this, &apvts] (const juce::String& id)
    {
        // An id the tree lacks gets no attachment. Each callback repaints only the title's
        // rectangle.
        if (auto* parameter = apvts.getParameter (id))
            titleSources.push_back (std::make_unique<juce::ParameterAttachment> (
                *parameter, [this] (float)
                { repaint (titleBounds()); },
                nullptr));
    };
    redrawTitleOnChangesOf (paramId ("_f"));
    // All four bands are watched, not only this one, because the Musical bands of a station share
    // out the partials among themselves.
    for (int b = 0; b < 4; ++b)
        for (const char* suffix : { "_on", "_type", "_q" })
            redrawTitleOnChangesOf (juce::String (ox::stationSpecs[station].idPrefix) + "_eq" + juce::String (b) + suffix);

    const std::pair<const char*, const char*> cells[] = { { "_f", "Freq" }, { "_g", "Gain" }, { "_q", "Q" } };
    for (const auto& [suffix, label] : cells)
    {
        // The OwnedArray takes ownership of each cell; clear (true) in rebuild deletes them.
        auto* cell = knobCells.add (new KnobCell (apvts, paramId (suffix), label, knobSize));
        cell->setAccent (newColour, true);
        cell->setOnDark (true);
        addAndMakeVisible (cell, -1);
    }

    deleteButton.colour = juce::Colour (0xffd4574f);
    closeButton.colour = buttonColourFor (newColour);
    deleteButton.setTitle ("Delete band " + juce::String (band + 1));
    closeButton.setTitle ("Close the band panel");
    // The buttons are brought in front of the controls that were just added, without taking the
    // keyboard focus.
    deleteButton.toFront (false);
    closeButton.toFront (false);
    deleteButton.repaint();
    closeButton.repaint();

    setVisible (true);
    // resized is called directly because the panel's size may not change, and the new children
    // still need their bounds.
    resized();
    repaint();
}

void BandPanel::typeChanged (float plainValue)
{
    // Example: a value of 6 finds row 1, so the top strip selects cell 1 and the bottom strip
    // clears. A value of 5 finds row 5, so the bottom strip selects cell 2. A value of 0 (Off)
    // finds no row, and both strips clear.
    const int type = (int) std::lround (plainValue);
    int row = -1;
    for (int r = 0; r < numTypeCells && row < 0; ++r)
        if (bandTypeCells[r].type == type)
            row = r;

    if (typeRowTop != nullptr)
        typeRowTop->setSelected (row >= 0 && row < 3 ? row : -1);
    if (typeRowBottom != nullptr)
        typeRowBottom->setSelected (row >= 3 ? row - 3 : -1);

    repaint();

    if (onBandEdited != nullptr)
        onBandEdited();
}

void BandPanel::selectType (int row)
{
    // With no "_type" parameter there is nothing to write.
    if (typeAttachment == nullptr)
        return;

    // The written value is the plain choice index from the table, not the row.
    typeAttachment->setValueAsCompleteGesture ((float) bandTypeCells[row].type);

    if (onBandEdited != nullptr)
        onBandEdited();
}

//==============================================================================
juce::String BandPanel::titleText() const
{
    auto text = "BAND " + juce::String (band + 1);

    const auto* type = processor.apvts.getRawParameterValue (paramId ("_type"));
    // Only a Musical band (raw type 6) gets the note and the partial count. The raw float is
    // truncated to an int for the comparison.
    if (type == nullptr || (int) type->load (std::memory_order_relaxed) != 6)
        return text;

    if (const auto* frequency = processor.apvts.getRawParameterValue (paramId ("_f")))
        text += separator() + noteText (frequency->load (std::memory_order_relaxed));

    // With no getPartialCount set, the title shows the note alone.
    if (getPartialCount != nullptr)
        text += separator() + juce::String (getPartialCount()) + " PARTIALS";

    return text;
}

void BandPanel::drawHint (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    g.setColour (colour.withAlpha (0.4f));
    g.setFont (monoFont (10.074627f, 0.0f, false));
    g.drawText ("CLICK A NODE TO EDIT ITS BAND HERE", area, juce::Justification::centred, false);
}

void BandPanel::paint (juce::Graphics& g)
{
    if (band < 0)
        return;

    // The rectangle is inset by half a unit so the 1.2 outline falls on pixel centres.
    const juce::Rectangle<float> r (0.5f, 0.5f, std::max (getWidth() - 1.0f, 0.0f), std::max (getHeight() - 1.0f, 0.0f));
    g.setColour (eqInk);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (colour.withAlpha (0.55f));
    g.drawRoundedRectangle (r, 4.0f, 1.2f);

    g.setColour (buttonColourFor (colour).withAlpha (0.8f));
    g.setFont (monoFont (8.955224f, 0.0f, false));
    g.drawText (titleText(), titleBounds().toFloat(), juce::Justification::centredLeft, false);
}

juce::Rectangle<int> BandPanel::titleBounds() const
{
    // The top, 57, is where the bottom type strip ends (34 + 23).
    return { 8, 57, 228, KnobCell::heightFor (knobSize) - 49 };
}

void BandPanel::resized()
{
    if (band < 0)
        return;

    const int w = getWidth();
    const int h = KnobCell::heightFor (knobSize);
    // With the chip at x 8..48, the strips start 8 units after it.
    const int x0 = onChip != nullptr ? 56 : 8;

    if (onChip != nullptr)
        onChip->setBounds (8, 8, 40, 23);
    if (typeRowTop != nullptr)
        typeRowTop->setBounds (x0, 8, 180, 23);
    if (typeRowBottom != nullptr)
        typeRowBottom->setBounds (x0, 34, 180, 23);

    for (int i = 0; i < knobCells.size(); ++i)
        knobCells[i]->setBounds (x0 + 190 + 60 * i, 8, 56, h);

    // At the preferred width of 466, the buttons sit at x 432..458, which leaves an 8-unit margin
    // on the right.
    deleteButton.setBounds (w - 34, 8, 26, 23);
    closeButton.setBounds (w - 34, 34, 26, 23);
}
