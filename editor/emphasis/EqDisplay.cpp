/*
 * The display reads one station's band and musical parameters from the tree, designs the emphasis
 * filter at the display's rate, and turns its response into a curve and a fill path. The result is
 * cached by configuration, size and rate. A 30 Hz timer polls the parameters through readBands and
 * repaints only when the drawn result changes. Selection is kept as a band index and reported
 * through onBandSelected; focusCurve keeps a separate cache for one band's curve. The frequency
 * axis runs logarithmically from 20 Hz to 20 kHz across the width, and the gain axis spans ±30 dB
 * over the height.
 */
#include "editor/emphasis/EqDisplay.h"

#include "editor/style/BenchPalette.h"

#include <algorithm>
#include <cmath>
#include <vector>

EqDisplay::EqDisplay (LumLumAudioProcessor& p)
    : processor (p)
{
    setOpaque (false);
    // The timer is the only thing that notices parameter changes made elsewhere. The destructor
    // stops it before the members go.
    startTimerHz (30);
}

EqDisplay::~EqDisplay()
{
    stopTimer();
}

//==============================================================================
void EqDisplay::setStation (int newStation)
{
    station = juce::jlimit (0, ox::numStations - 1, newStation);

    // A band index belongs to the station it was chosen on, so the selection is cleared when the
    // station changes.
    if (selectedBand >= 0)
        clearSelection();

    readBands();
    repaint();
}

void EqDisplay::setStationColour (juce::Colour stationColour)
{
    const auto c = stationColour.brighter (0.85f).withSaturation (0.35f);
    if (c != colour)
    {
        colour = c;
        repaint();
    }
}

void EqDisplay::setSelectedBand (int band)
{
    // A band that is Off cannot be selected; asking for it clears the selection instead.
    if (band < 0 || bandType (band) == 0)
        band = -1;

    // Selecting the band that is already selected does not call onBandSelected again.
    if (band == selectedBand)
        return;

    selectedBand = band;
    repaint();
    if (onBandSelected)
        onBandSelected (selectedBand);
}

void EqDisplay::clearSelection()
{
    selectedBand = -1;
    repaint();
    if (onBandSelected)
        onBandSelected (-1);
}

void EqDisplay::refreshBands()
{
    readBands();
    repaint();
}

namespace
{
/** What of an emphasis the display draws: a band that is Off draws nothing, nor does a musical
    stage that is off. */
ox::EmphasisConfig drawnPart (ox::EmphasisConfig config)
{
    // A band that is Off is reset to its defaults, so its leftover frequency, gain or Q cannot
    // make two drawn configurations compare unequal.
    for (auto& band : config.bands)
        if (band.type == 0)
            band = {};

    if (! config.musicalOn)
    {
        // The same applies to the musical fields while the musical stage is off.
        const ox::EmphasisConfig defaults;
        config.musicalNote = defaults.musicalNote;
        config.musicalGain = defaults.musicalGain;
        config.musicalQ = defaults.musicalQ;
        config.partials = defaults.partials;
    }
    return config;
}
} // namespace

bool EqDisplay::readBands()
{
    ox::EmphasisConfig config;

    for (int n = 0; n < 4; ++n)
    {
        auto& band = config.bands[n];
        band.type = bandType (n);
        band.freq = rawValue (bandParameterId (n, "_f"));
        band.gain = rawValue (bandParameterId (n, "_g"));
        band.q = rawValue (bandParameterId (n, "_q"));
        band.on = rawValue (bandParameterId (n, "_on")) > 0.5f;
    }

    // The mirror stays 1: the display shows the emphasis alone, never the restore.
    const auto prefix = stationPrefix();
    config.musicalOn = rawValue (prefix + "_mus_on") > 0.5f;
    config.musicalNote = (int) rawValue (prefix + "_mus_note");
    config.musicalGain = rawValue (prefix + "_mus_g");
    config.musicalQ = rawValue (prefix + "_mus_q");
    config.partials = (int) rawValue (prefix + "_mus_h");

    // The "_emph_on" flag is not part of the configuration, so it is compared on its own to detect
    // a change to what is drawn.
    const bool engaged = rawValue (prefix + "_emph_on") > 0.5f;
    const auto drawn = drawnPart (config);
    // A change counts when the visible part differs, even if the full configuration, and with it
    // the cached curve, stays the same.
    const bool drawnChanged = ! (drawn == drawnConfig) || engaged != drawnEngaged;
    drawnConfig = drawn;
    drawnEngaged = engaged;

    const double rate = designRate();
    const int w = getWidth(), h = getHeight();

    // The height scales the curve as much as the width spaces it.
    if (w == cachedWidth && h == cachedHeight && rate == cachedSampleRate && config == cachedConfig)
        return drawnChanged;

    // A copy is kept so the return value can tell whether the curve itself moved.
    const auto curveBefore = curvePath;

    cachedConfig = config;
    cachedWidth = w;
    cachedHeight = h;
    cachedSampleRate = rate;
    design.configure (cachedConfig, rate);
    response.setFilter (design);

    curvePath.clear();
    fillPath.clear();
    // Below 4 units of width the paths stay empty, and rebuildPaintedPaths then clears the painted
    // shapes as well.
    if (w >= 4)
        rebuildPaths (response, &curvePath, &fillPath);
    rebuildPaintedPaths();
    return drawnChanged || curvePath != curveBefore;
}

namespace
{
/** The points of a polyline (its first sub-path), leaving out every run of points that lies
    within a hundredth of a unit of the line joining the points on either side of it: the
    flat stretches of a curve sampled once per unit of width. */
std::vector<juce::Point<float>> withoutStraightRuns (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    // Both startNewSubPath and lineTo leave their point in x1 and y1. The close element is
    // skipped, so the closing point of the fill is not added twice.
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::closePath)
            break;
        points.push_back ({ it.x1, it.y1 });
    }

    // With two or fewer points there is no inner point to drop.
    if (points.size() < 3)
        return points;

    constexpr float tolerance = 0.01f;
    std::vector<juce::Point<float>> kept { points.front() };
    size_t anchor = 0;

    for (size_t next = 2; next < points.size(); ++next)
    {
        // Can the line from the anchor to `next` stand in for every point between them?
        const juce::Line<float> chord (points[anchor], points[next]);
        juce::Point<float> nearest;
        // A chord may cover at most 256 points, which bounds the inner check. A long flat stretch
        // still keeps a point about every 256 samples.
        bool straight = next - anchor <= 256;
        for (size_t i = anchor + 1; i < next && straight; ++i)
            straight = chord.getDistanceFromPoint (points[i], nearest) <= tolerance;

        if (! straight)
        {
            // When point `next` breaks the run, point next - 1 was the last one that still fit. It
            // is kept and becomes the new anchor, so the search goes on from there.
            anchor = next - 1;
            kept.push_back (points[anchor]);
        }
    }

    // The last point is always kept, so the shape ends where the original one ended.
    kept.push_back (points.back());
    return kept;
}
} // namespace

void EqDisplay::rebuildPaintedPaths()
{
    // Painting strokes and fills these: the same shapes to a hundredth of a unit, with a
    // fraction of the points where the curve runs straight, and the stroke made once per
    // change instead of on every repaint (the spectra beneath repaint at 30 Hz).
    curveOutline.clear();
    paintedFill.clear();
    if (curvePath.isEmpty())
        return;

    juce::Path simplified;
    const auto curve = withoutStraightRuns (curvePath);
    simplified.startNewSubPath (curve.front());
    for (size_t i = 1; i < curve.size(); ++i)
        simplified.lineTo (curve[i]);
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (curveOutline, simplified);

    const auto fill = withoutStraightRuns (fillPath);
    paintedFill.startNewSubPath (fill.front());
    for (size_t i = 1; i < fill.size(); ++i)
        paintedFill.lineTo (fill[i]);
    paintedFill.closeSubPath();
}

void EqDisplay::rebuildPaths (const EmphasisResponse& r, juce::Path* curve, juce::Path* fill) const
{
    const int w = getWidth();
    const float h = (float) getHeight();

    curve->preallocateSpace (3 * w + 3);
    if (fill != nullptr)
    {
        fill->preallocateSpace (3 * w + 12);
        // The fill starts at the 0 dB line on the left edge and returns to it at x = w - 1, so the
        // area between the curve and 0 dB is what gets filled.
        fill->startNewSubPath (0.0f, h * 0.5f);
    }

    for (int x = 0; x < w; ++x)
    {
        // The mapping is x to 20 * 1000^(x / w). For example, x = 0 gives 20 Hz and x = w/2 gives
        // about 632 Hz; x never reaches w, so 20 kHz is never sampled.
        const double f = 20.0 * std::pow (1000.0, juce::jlimit (0.0, 1.0, x / (double) std::max (w, 1)));
        const double level = r.dbAt (f);
        // 0 dB lands at mid-height, +15 dB at a quarter of the height, and anything beyond ±30 dB
        // is held at the edges.
        const float y = h * (float) juce::jlimit (0.0, 1.0, 0.5 - level / 60.0);

        if (x == 0)
            curve->startNewSubPath ((float) x, y);
        else
            curve->lineTo ((float) x, y);

        if (fill != nullptr)
            fill->lineTo ((float) x, y);
    }

    if (fill != nullptr)
    {
        fill->lineTo ((float) (w - 1), h * 0.5f);
        fill->closeSubPath();
    }
}

const EqDisplay::FocusCurve& EqDisplay::focusCurve (int band)
{
    ox::EmphasisBandConfig config;
    config.type = bandType (band);
    config.freq = rawValue (bandParameterId (band, "_f"));
    config.gain = rawValue (bandParameterId (band, "_g"));
    config.q = rawValue (bandParameterId (band, "_q"));
    // On is forced true, so the focus curve shows the band's shape even while its switch is off.
    config.on = true;

    const double rate = designRate();
    // The cached curve is returned while the band's values, the rate and the size are all
    // unchanged.
    if (focus.band == band && focus.config == config && focus.rate == rate && focus.width == getWidth()
        && focus.height == getHeight())
        return focus;

    // Designed once per change: a Musical band is a filter set of up to 32 partials.
    EmphasisResponse single;
    focus.partials = 0;
    if (config.type == 6)
    {
        // A Musical band is designed alone in slot 0 of a full configuration; its partial count is
        // then read back from bandPartials[0].
        ox::EmphasisConfig alone;
        alone.bands[0] = config;
        focusDesign.configure (alone, rate);
        single.setFilter (focusDesign);
        focus.partials = focusDesign.bandPartials[0];
    }
    else
    {
        ox::Biquad section;
        ox::designBiquad (section, config.type, config.freq, config.gain, config.q, rate);
        single.setSection (section, rate);
    }

    focus.band = band;
    focus.config = config;
    focus.rate = rate;
    focus.width = getWidth();
    focus.height = getHeight();
    focus.path.clear();
    if (getWidth() >= 1)
        rebuildPaths (single, &focus.path, nullptr);

    return focus;
}

void EqDisplay::resized()
{
    readBands();
}

void EqDisplay::timerCallback()
{
    // The display waits until it is at least 8 units wide before it polls.
    if (getWidth() < 8)
        return;

    // A band removed elsewhere (a preset, automation, another view) cannot stay selected.
    if (selectedBand >= 0 && bandType (selectedBand) == 0)
        clearSelection();

    // When the curve changes with a band selected, onBandSelected is sent the same index again, so
    // the band editor hears of the change. A change that only dims the curve does not reach it.
    const auto before = curvePath;
    if (readBands())
        repaint();

    // The band editor hears of a changed curve, not of a dimmed one.
    if (curvePath != before && selectedBand >= 0 && onBandSelected)
        onBandSelected (selectedBand);
}

//==============================================================================
double EqDisplay::designRate() const
{
    // Before the processor reports a rate, the design uses 48 kHz. The rate is then multiplied by
    // the oversampling factor, clamped to 1..16; for example, 44100 × 2 gives 88200.
    const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
    return rate * juce::jlimit (1, 16, processor.oversamplingFactorInUse.load (std::memory_order_relaxed));
}

juce::String EqDisplay::stationPrefix() const
{
    return ox::stationSpecs[station].idPrefix;
}

juce::String EqDisplay::bandParameterId (int band, const char* suffix) const
{
    return stationPrefix() + "_eq" + juce::String (band) + suffix;
}

float EqDisplay::rawValue (const juce::String& id) const
{
    if (auto* value = processor.apvts.getRawParameterValue (id))
        return value->load (std::memory_order_relaxed);

    // A missing parameter reads 0, so bandType treats a band whose ids the tree lacks as Off.
    return 0.0f;
}

int EqDisplay::bandType (int band) const
{
    return (int) rawValue (bandParameterId (band, "_type"));
}

void EqDisplay::setParameter (const juce::String& id, float plainValue)
{
    if (auto* parameter = processor.apvts.getParameter (id))
    {
        // The begin and end calls around the write let the host see it as one complete edit.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}

double EqDisplay::frequencyToX (double hz) const
{
    // This is the inverse of xToFrequency, without the clamp. For example, 2 kHz maps to log(100)
    // / log(1000) = 2/3 of the width, and anything below 20 Hz maps to a negative x.
    return std::log (hz / 20.0) / std::log (1000.0) * getWidth();
}

double EqDisplay::xToFrequency (float x) const
{
    return 20.0 * std::pow (1000.0, juce::jlimit (0.0, 1.0, x / (double) std::max (getWidth(), 1)));
}

double EqDisplay::gainToY (double db) const
{
    return getHeight() * juce::jlimit (0.0, 1.0, 0.5 - db / 60.0);
}

double EqDisplay::yToGain (float y) const
{
    // y = 0 gives +30 dB, mid-height gives 0 dB and the bottom gives -30 dB; points outside the
    // display are clamped first.
    return (0.5 - juce::jlimit (0.0, 1.0, y / (double) std::max (getHeight(), 1))) * 2.0 * 30.0;
}

juce::Point<double> EqDisplay::musicalNodePosition() const
{
    const int note = (int) rawValue (stationPrefix() + "_mus_note");
    // Note 69 gives 440 Hz and note 81 gives 880 Hz. x is held inside the display, while the gain
    // is clamped by gainToY.
    const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    return { juce::jlimit (0.0, (double) getWidth(), frequencyToX (hz)), gainToY (rawValue (stationPrefix() + "_mus_g")) };
}

std::vector<double> EqDisplay::partialFrequencies (int band) const
{
    std::vector<double> result;
    if (band < 0 || band > 3 || bandType (band) != 6)
        return result;

    const double f = rawValue (bandParameterId (band, "_f"));
    // The partial count comes from the design of the last readBands, not from this band's
    // parameters alone.
    for (int n = 1; n <= design.bandPartials[band]; ++n)
    {
        // Example: a fundamental of 5 kHz gives 5, 10, 15 and 20 kHz, because 20 kHz itself is not
        // above the limit.
        if (n * f > 20000.0)
            break;
        result.push_back (n * f);
    }
    return result;
}

void EqDisplay::setCoveredArea (const juce::RectangleList<int>& area)
{
    // The lists are compared rectangle by rectangle in order, so the same area again causes no
    // repaint.
    if (std::equal (area.begin(), area.end(), coveredArea.begin(), coveredArea.end()))
        return;

    coveredArea = area;
    repaint();
}
