// EqDisplay's drawing: the 0 dB line, the musical stage, the curve, the band under the mouse,
// the band nodes and the texts along the bottom.
#include "editor/emphasis/EmphasisTexts.h"
#include "editor/emphasis/EqDisplay.h"
#include "editor/style/BenchFonts.h"
#include "editor/style/BenchPalette.h"

#include <cmath>

using namespace ox::bench;

namespace
{
/** The display's mono type: 1.5 times the size high. */
juce::Font eqFont (float size)
{
    // Every text in the display gets its font from here, so this one factor resizes them all
    // together: the bottom texts (7.5), the value labels (12) and the band numbers (6.5).
    return monoFont (size * 1.119403f, 0.0f, false);
}

// Types 1, 2, 3 and 6 are drawn in the station colour with a filled disc; any other type in use is
// lavender and hollow. newBandTypeFor only hands out 1, 2 and 3, so a band added by a click always
// starts filled.
bool isBoostCutType (int type)
{
    return type == 1 || type == 2 || type == 3 || type == 6;
}

juce::String signedGain (double db)
{
    // One decimal, with a plus sign for zero and above: 0 gives "+0.0" and -6 gives "-6.0".
    return (db >= 0.0 ? "+" : "") + juce::String (db, 1);
}
} // namespace

// The layers go from the back to the front: the 0 dB line, the musical stage, the fill, the focus
// band, the curve line, the nodes, then the texts. The order matters because the curve line must
// sit above the focus band's fainter curve, and the nodes must sit above every line.
void EqDisplay::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.setColour (eqOlive);
    // gainToY puts +30 dB at the top and -30 dB at the bottom, so 0 dB lies at half the height.
    // This 1 px strip is centred on that line.
    g.fillRect (juce::Rectangle<float> (0.0f, h * 0.5f - 0.5f, w, 1.0f));

    if (rawValue (stationPrefix() + "_mus_on") > 0.5f)
        paintMusicalStage (g);

    // A disengaged emphasis still shows what it would do, at 40 %. The factor scales both the fill
    // (0.13 becomes 0.052) and the curve line.
    const float engaged = rawValue (stationPrefix() + "_emph_on") > 0.5f ? 1.0f : 0.4f;
    g.setColour (colour.withAlpha (0.13f * engaged));
    g.fillPath (paintedFill);

    // A band being dragged keeps its focus curve even when the pointer moves ahead of its node.
    const int focusBand = dragBand >= 0 ? dragBand : hoverBand;
    if (focusBand >= 0)
        paintFocusBand (g, focusBand);

    g.setColour (colour.withAlpha (engaged));
    // curveOutline is already the stroked curve, so filling it draws the line without stroking it
    // again on every repaint.
    g.fillPath (curveOutline);

    paintBandNodes (g);

    const auto small = eqFont (7.5f);
    g.setFont (small);
    g.setColour (eqPaperStrong);
    // Both texts sit in the bottom 15 px. This one ends 2 px from the right edge.
    g.drawText (juce::String (juce::CharPointer_UTF8 ("EQ \xc2\xb1"
                                                      "30 dB")),
                juce::Rectangle<float> (w - 122.0f, h - 15.0f, 120.0f, 14.0f),
                juce::Justification::centredRight,
                false);
    g.setColour (eqPaperFaint);
    g.drawText (juce::String (juce::CharPointer_UTF8 ("CLICK EMPTY SPACE TO ADD \xc2\xb7 DRAG \xc2\xb7 WHEEL Q \xc2\xb7 RIGHT-CLICK BYPASS")),
                juce::Rectangle<float> (2.0f, h - 15.0f, 520.0f, 14.0f),
                juce::Justification::centredLeft,
                false);
}

void EqDisplay::paintMusicalStage (juce::Graphics& g)
{
    const auto prefix = stationPrefix();
    const int note = (int) rawValue (prefix + "_mus_note");
    // Equal temperament from note 69 at 440 Hz: note 57 gives 220 Hz and note 81 gives 880 Hz.
    const double fundamental = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    const double gain = rawValue (prefix + "_mus_g");
    const float yG = (float) gainToY (gain);
    const float yM = getHeight() * 0.5f;
    // The count comes from the designed filter, so the lines show the partials the engine actually
    // applies.
    const int count = design.musicalPartials;

    for (int i = 1; i <= count; ++i)
    {
        // Drawing stops at the first partial above 20 kHz. With a 6 kHz fundamental, partials 1 to
        // 3 are drawn (up to 18 kHz) and partial 4 (24 kHz) ends the loop.
        if (i * fundamental > 20000.0)
            break;
        const float x = (float) frequencyToX (i * fundamental);
        g.setColour (eqLavender.withAlpha (i == 1 ? 0.75f : 0.42f));
        // Each line runs from the 0 dB line to the stage's gain, whichever way up. The fundamental
        // is wider and brighter.
        g.fillRect (juce::Rectangle<float> (x - 0.5f, std::min (yG, yM), i == 1 ? 1.6f : 1.0f, std::abs (yG - yM)));
    }

    {
        // The saved state puts the clip back after the exclusion, so the label below can still
        // cross the covered area. The owner draws the node there with paintCoveredNodes.
        const juce::Graphics::ScopedSaveState outsideCovered (g);
        excludeCoveredArea (g);
        paintMusicalNode (g);
    }

    const auto node = musicalNodePosition();
    if (musicalHover || musicalDrag)
    {
        const auto text = midiNoteName (note) + "  " + juce::String (fundamental, 1) + " Hz   " + signedGain (gain) + " dB   Q "
                          + juce::String (rawValue (prefix + "_mus_q"), 2) + "   " + juce::String (count) + " PARTIALS";
        drawValueLabel (g, text, node, true, colour, eqLavender.withAlpha (0.55f));
    }
}

void EqDisplay::paintMusicalNode (juce::Graphics& g)
{
    const auto centre = musicalNodePosition().toFloat();
    const bool big = musicalHover || musicalDrag;
    // The hover halo is 26 px across and the disc grows from radius 7 to 9.
    const float radius = big ? 9.0f : 7.0f;

    if (big)
    {
        g.setColour (eqLavender.withAlpha (0.18f));
        g.fillEllipse (juce::Rectangle<float> (26.0f, 26.0f).withCentre (centre));
    }

    const auto disc = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
    g.setColour (eqInk.withAlpha (0.85f));
    g.fillEllipse (disc);
    g.setColour (eqLavender.withAlpha (big ? 1.0f : 0.85f));
    g.drawEllipse (disc, 2.0f);
}

void EqDisplay::paintFocusBand (juce::Graphics& g, int band)
{
    const int type = bandType (band);
    // A band that is Off in the meantime has no focus curve to show.
    if (type == 0)
        return;

    const auto& curve = focusCurve (band);
    // The readout uses the cached curve's config rather than the parameters, so the text always
    // describes the curve drawn beside it.
    const double f = curve.config.freq;
    const double gain = curve.config.gain;
    const auto c = isBoostCutType (type) ? colour : eqLavender;

    g.setColour (c.withAlpha (0.34f));
    g.strokePath (curve.path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const double x = frequencyToX (f);
    g.setColour (c.withAlpha (0.22f));
    g.fillRect (juce::Rectangle<float> ((float) x - 0.5f, 0.0f, 1.0f, (float) getHeight()));

    juce::String text;
    // A Musical band (type 6) shows its note name and how many partials fall below 20 kHz in place
    // of its Q.
    if (type == 6)
        text = noteText (f) + "   " + frequencyText (f) + "   " + signedGain (gain) + " dB   "
               + juce::String ((int) partialFrequencies (band).size()) + " PARTIALS   MUSICAL";
    else
        text = frequencyText (f) + "   " + signedGain (gain) + " dB   Q " + juce::String (curve.config.q, 2) + "   "
               + bandTypeName (type);

    drawValueLabel (g, text, { x, gainToY (gain) }, false, c, c.withAlpha (0.35f));
}

void EqDisplay::drawValueLabel (juce::Graphics& g,
                                const juce::String& text,
                                juce::Point<double> node,
                                bool musical,
                                juce::Colour textColour,
                                juce::Colour outline)
{
    const auto font = eqFont (12.0f);
    const float boxWidth = textWidth (text, font) + 22.0f;
    const float boxHeight = font.getHeight() + 10.0f;
    const float w = (float) getWidth();

    // Above the node, or below it where the top edge is too close; never past either side.
    float top = (float) node.y - 34.0f - boxHeight / 2.0f;
    // Example: for a node at y 40 and a 24 px box, top = 40 - 34 - 12 = -6. That is under 2, so
    // the box drops below the node to y 60, or to y 64 for the musical node.
    if (top < 2.0f)
        top = (float) node.y + (musical ? 24.0f : 20.0f);

    float left = (float) node.x - boxWidth / 2.0f;
    // The box is kept between 2 px and w - boxWidth - 2. With w 300, a 120 px box and a node at x
    // 280, left = 220 is pulled back to 178. A box wider than the display stays at 2, so its start
    // is still visible.
    left = left < 2.0f ? 2.0f : std::min (left, std::max (w - boxWidth - 2.0f, 2.0f));

    const juce::Rectangle<float> box (left, top, boxWidth, boxHeight);
    const float corner = musical ? 4.0f : 3.0f;
    g.setColour (eqInk.withAlpha (0.92f));
    g.fillRoundedRectangle (box, corner);
    g.setColour (outline);
    if (musical)
        g.drawRoundedRectangle ({ left + 0.5f, top + 0.5f, std::max (boxWidth - 1.0f, 0.0f), std::max (boxHeight - 1.0f, 0.0f) }, corner, 1.0f);
    else
        g.drawRoundedRectangle (box, corner, 1.0f);

    g.setColour (textColour);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}

void EqDisplay::paintBandPartials (juce::Graphics& g, int band)
{
    // Only a Musical band returns partials; for every other band this draws nothing.
    const auto partials = partialFrequencies (band);
    if (partials.empty())
        return;

    const float yG = (float) gainToY (rawValue (bandParameterId (band, "_g")));
    const float yM = getHeight() * 0.5f;
    // A bypassed band's partials are dimmed to 32 %, the same factor paintBandNode uses for its
    // node.
    const float dim = rawValue (bandParameterId (band, "_on")) > 0.5f ? 1.0f : 0.32f;

    for (size_t i = 0; i < partials.size(); ++i)
    {
        const float x = (float) frequencyToX (partials[i]);
        g.setColour (colour.withAlpha ((i == 0 ? 0.75f : 0.4f) * dim));
        g.fillRect (juce::Rectangle<float> (x - 0.5f, std::min (yG, yM), i == 0 ? 1.6f : 1.0f, std::abs (yG - yM)));
    }
}

void EqDisplay::paintBandNodes (juce::Graphics& g)
{
    const auto numberFont = eqFont (6.5f);

    for (int n = 0; n < 4; ++n)
    {
        if (bandType (n) == 0)
            continue;

        paintBandPartials (g, n);

        // Only the node disc is clipped out of the covered area; its partial lines are drawn over
        // all of it. The clip is restored for each band.
        const juce::Graphics::ScopedSaveState outsideCovered (g);
        excludeCoveredArea (g);
        paintBandNode (g, n, numberFont);
    }
}

void EqDisplay::paintBandNode (juce::Graphics& g, int n, const juce::Font& numberFont)
{
    const int type = bandType (n);
    const juce::Point<float> centre ((float) frequencyToX (rawValue (bandParameterId (n, "_f"))),
                                     (float) gainToY (rawValue (bandParameterId (n, "_g"))));
    const bool focused = n == hoverBand || n == dragBand || n == selectedBand;
    const float r = focused ? 10.0f : 8.0f;
    const bool boostCut = isBoostCutType (type);
    // The 0.32 bypass dim is carried in c's own alpha, so it shows wherever c is used as it is:
    // the outline, and the number of a hollow node. The withAlpha calls below replace that alpha.
    const auto c = (boostCut ? colour : eqLavender)
                       .withMultipliedAlpha (rawValue (bandParameterId (n, "_on")) > 0.5f ? 1.0f : 0.32f);
    const auto disc = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);

    if (focused)
    {
        g.setColour (c.withAlpha (0.18f));
        g.fillEllipse (disc.expanded (4.0f));
    }

    g.setColour (eqInk.withAlpha (0.85f));
    g.fillEllipse (disc);

    // A boost/cut node is filled in the colour with its number in ink. Any other node stays hollow
    // with its number in the colour.
    if (boostCut)
    {
        g.setColour (c.withAlpha (focused ? 1.0f : 0.9f));
        g.fillEllipse (disc);
    }

    g.setColour (c);
    g.drawEllipse (disc, focused ? 2.0f : 1.5f);

    g.setColour (boostCut ? eqInk : c);
    g.setFont (numberFont);
    g.drawText (juce::String (n + 1), disc, juce::Justification::centred, false);

    if (n == selectedBand)
    {
        g.setColour (c.withAlpha (0.8f));
        // The selection ring sits 4 px outside the disc, where the focus halo ends.
        g.drawEllipse (disc.expanded (4.0f), 1.2f);
    }
}

void EqDisplay::excludeCoveredArea (juce::Graphics& g) const
{
    // This only narrows the clip. Callers wrap it in a ScopedSaveState; without one, everything
    // drawn later would stay clipped.
    for (const auto& r : coveredArea)
        g.excludeClipRegion (r);
}

void EqDisplay::paintCoveredNodes (juce::Graphics& g)
{
    if (coveredArea.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState insideCovered (g);
    // reduceClipRegion returns false when no part of the covered area is left inside the current
    // clip, so there is nothing to draw.
    if (! g.reduceClipRegion (coveredArea))
        return;

    // In the order paint draws them: the musical node under the band nodes.
    if (rawValue (stationPrefix() + "_mus_on") > 0.5f)
        paintMusicalNode (g);

    const auto numberFont = eqFont (6.5f);
    for (int n = 0; n < 4; ++n)
        if (bandType (n) != 0)
            paintBandNode (g, n, numberFont);
}
