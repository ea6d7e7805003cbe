// EqDisplay's mouse editing: adding, selecting, dragging and bypassing bands, dragging the
// musical node, Q on the wheel, and the hover state the drawing shows.
#include "editor/emphasis/EqDisplay.h"

#include <cmath>

int EqDisplay::bandAt (juce::Point<float> p) const
{
    // Overlapping nodes resolve to the lower band.
    for (int n = 0; n < 4; ++n)
    {
        if (bandType (n) == 0)
            continue;

        const double dx = p.x - frequencyToX (rawValue (bandParameterId (n, "_f")));
        const double dy = p.y - gainToY (rawValue (bandParameterId (n, "_g")));
        if (std::hypot (dx, dy) < bandHitRadius)
            return n;
    }
    return -1;
}

bool EqDisplay::isOverMusicalNode (juce::Point<float> p) const
{
    if (rawValue (stationPrefix() + "_mus_on") <= 0.5f)
        return false;

    const auto node = musicalNodePosition();
    return std::hypot (p.x - node.x, p.y - node.y) <= musicalHitRadius;
}

bool EqDisplay::hasNodeAt (juce::Point<float> p) const
{
    return isOverMusicalNode (p) || bandAt (p) >= 0;
}

int EqDisplay::newBandTypeFor (float x) const
{
    const float t = x / (float) std::max (getWidth(), 1);
    return t < 0.25f ? 2 : (t > 0.75f ? 3 : 1);
}

void EqDisplay::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (e.mods.isRightButtonDown() || e.mods.isAltDown())
    {
        const int n = bandAt (p);
        if (n < 0)
            return;

        const auto id = bandParameterId (n, "_on");
        setParameter (id, rawValue (id) > 0.5f ? 0.0f : 1.0f);
        readBands();
        repaint();
        return;
    }

    if (isOverMusicalNode (p))
    {
        musicalDrag = true;
        return;
    }

    const int n = bandAt (p);
    dragBand = n;

    if (n >= 0)
    {
        setSelectedBand (n);
        readBands();
        repaint();
        return;
    }

    // On empty space the first click closes the selection, the next one adds a band.
    if (selectedBand >= 0)
    {
        clearSelection();
        return;
    }

    int free = -1;
    for (int i = 0; i < 4 && free < 0; ++i)
        if (bandType (i) == 0)
            free = i;

    if (free < 0)
    {
        setSelectedBand (-1);
        readBands();
        repaint();
        return;
    }

    // The type goes last: an audio block that starts between these writes must not play a
    // deleted band's old frequency, gain or Q under the new type.
    setParameter (bandParameterId (free, "_f"), (float) xToFrequency (p.x));
    setParameter (bandParameterId (free, "_g"), (float) yToGain (p.y));
    setParameter (bandParameterId (free, "_q"), 0.707f);
    setParameter (bandParameterId (free, "_on"), 1.0f);
    setParameter (bandParameterId (free, "_type"), (float) newBandTypeFor (p.x));

    dragBand = free;
    setSelectedBand (free);
    readBands();
    repaint();
}

void EqDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (musicalDrag)
    {
        // Semitone steps across, continuous up and down. The display ends at 20 Hz, so the
        // lowest note a drag reaches is 15 (19.4 Hz, which rounds from 20 Hz).
        const double f = juce::jlimit (20.0, 20000.0, xToFrequency (p.x));
        const int note = juce::jlimit (12, 108, (int) std::round (12.0 * std::log2 (f / 440.0) + 69.0));
        setParameter (stationPrefix() + "_mus_note", (float) note);
        setParameter (stationPrefix() + "_mus_g", (float) yToGain (p.y));
        readBands();
        repaint();
    }
    else if (dragBand >= 0)
    {
        setParameter (bandParameterId (dragBand, "_f"), (float) xToFrequency (p.x));
        setParameter (bandParameterId (dragBand, "_g"), (float) yToGain (p.y));
        readBands();
        repaint();
    }
}

void EqDisplay::mouseUp (const juce::MouseEvent&)
{
    dragBand = -1;
    musicalDrag = false;
    repaint();
}

void EqDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A ratio per turn rather than a step: a fast turn of several notches cannot push Q to its
    // end stop, and turning back returns to where it started.
    const double ratio = std::exp2 (wheelQRate * wheel.deltaY);

    if (isOverMusicalNode (e.position))
    {
        const auto id = stationPrefix() + "_mus_q";
        setParameter (id, (float) juce::jlimit (0.5, 20.0, rawValue (id) * ratio));
        readBands();
        repaint();
        return;
    }

    const int n = bandAt (e.position);
    if (n < 0)
        return;

    const auto id = bandParameterId (n, "_q");
    setParameter (id, (float) juce::jlimit (0.1, 20.0, rawValue (id) * ratio));
    readBands();
    repaint();
}

void EqDisplay::mouseMove (const juce::MouseEvent& e)
{
    const bool overMusical = isOverMusicalNode (e.position);
    if (overMusical != musicalHover)
    {
        musicalHover = overMusical;
        repaint();
    }

    const int band = overMusical ? -1 : bandAt (e.position);
    if (band != hoverBand)
    {
        hoverBand = band;
        repaint();
    }
}

void EqDisplay::mouseExit (const juce::MouseEvent&)
{
    if (musicalHover)
    {
        musicalHover = false;
        repaint();
    }

    if (hoverBand >= 0)
    {
        hoverBand = -1;
        repaint();
    }
}
