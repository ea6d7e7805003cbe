#pragma once

#include "editor/emphasis/EqDisplay.h"
#include "support/ProcessorHost.h"

#include <cmath>
#include <vector>

namespace testsupport
{

/** An equaliser display on the "sat" station of a processor that a host prepared, sized as
    the analyser well places it in the FOCUS view (1112 x 188). */
struct EqDisplayRig
{
    ox::test::ProcessorHost host;
    EqDisplay display { host.processor };
    std::vector<int> selections; // every onBandSelected report, in order

    explicit EqDisplayRig (double sampleRate = 48000.0, int width = 1112, int height = 188)
    {
        host.prepare (sampleRate, 512);
        display.onBandSelected = [this] (int band)
        { selections.push_back (band); };
        display.setStation (3);
        display.setSize (width, height);
    }

    /** Sets a parameter of band n of the station ("_type", "_f", ...). */
    void band (int n, const char* suffix, float plainValue)
    {
        host.set ("sat_eq" + juce::String (n) + suffix, plainValue);
    }

    /** A q below 0 leaves the band's Q alone (the default 0.707 lies off the 0.01 grid that
        any written Q snaps to). */
    void setBand (int n, int type, float freq, float gain, float q = -1.0f, bool on = true)
    {
        band (n, "_type", (float) type);
        band (n, "_f", freq);
        band (n, "_g", gain);
        if (q >= 0.0f)
            band (n, "_q", q);
        band (n, "_on", on ? 1.0f : 0.0f);
    }

    void allBandsOff()
    {
        for (int n = 0; n < 4; ++n)
            band (n, "_type", 0.0f);
    }

    /** The drawn curve's points, read back from its path. */
    std::vector<juce::Point<float>> curvePoints() const
    {
        std::vector<juce::Point<float>> points;
        juce::Path::Iterator it (display.getCurvePath());
        while (it.next())
            if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
                points.push_back ({ it.x1, it.y1 });
        return points;
    }

    /** The level in dB that the curve shows at a frequency, interpolated between its points. */
    double curveDbAt (double hz) const
    {
        const auto points = curvePoints();
        const double x = std::log (hz / 20.0) / std::log (1000.0) * display.getWidth();
        const int i = juce::jlimit (0, (int) points.size() - 2, (int) std::floor (x));
        const double t = x - i;
        const double y = points[(size_t) i].y * (1.0 - t) + points[(size_t) i + 1].y * t;
        return (0.5 - y / display.getHeight()) * 60.0;
    }
};

} // namespace testsupport
