#include "editor/EditorScale.h"

#include "presets/UntrustedXml.h"

#include <algorithm>
#include <cmath>

namespace ox::bench
{

double fitScale (std::optional<juce::Rectangle<int>> userArea, int designWidth, int designHeight)
{
    if (! userArea.has_value() || designWidth <= 0 || designHeight <= 0)
        return noDisplayFitScale;

    return std::min (0.94 * userArea->getHeight() / designHeight,
                     0.97 * userArea->getWidth() / designWidth);
}

double chooseEditorScale (const juce::var& storedScale, double fit)
{
    // A state restored from XML holds the value as text, read by the checked parser: text that
    // is no finite number (NaN, infinity, an exponent beyond any int) counts as absent.
    double s = finiteNumber (storedScale).value_or (0.0);

    // A fit that is no number at all says as much about the screen as no display.
    if (! std::isfinite (fit))
        fit = noDisplayFitScale;

    if (! std::isfinite (s) || ! (s > 0.01))
        s = fit;

    if (! std::isfinite (s) || s < minimumEditorScale)
        return minimumEditorScale;

    return std::min (std::max (fit, minimumEditorScale), s);
}

std::optional<float> scaleForEditorSize (int width, int height, int designWidth, int designHeight)
{
    if (designWidth <= 0 || designHeight <= 0)
        return std::nullopt;

    const auto s = std::min ((float) height / (float) designHeight, (float) width / (float) designWidth);

    if (! std::isfinite (s) || s <= 0.0f)
        return std::nullopt;

    return s;
}

juce::Point<int> editorSizeForScale (int designWidth, int designHeight, double scale)
{
    return { juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale) };
}

double scaleToKeep (int width, int height, int designWidth, int designHeight)
{
    const double w = width, h = height, W = designWidth, H = designHeight;
    const double drawn = std::min (w / W, h / H);

    // Each side is rounded to the nearest pixel, so the scales that give it back lie within half
    // a pixel of it; a stored value of 16 digits is off by far less than the margin kept here.
    constexpr double margin = 1.0e-6;
    const auto givesBack = [&] (double s)
    { return std::abs (s * W - w) < 0.5 - margin && std::abs (s * H - h) < 0.5 - margin; };

    if (givesBack (drawn))
        return drawn;

    // The side that followed the other at the design's aspect was rounded from it: the drawn
    // scale, taken from the other side, may give it a pixel less.
    const double low = std::max ((w - 0.5) / W, (h - 0.5) / H);
    const double high = std::min ((w + 0.5) / W, (h + 0.5) / H);
    const double middle = 0.5 * (low + high);
    return low < high && givesBack (middle) ? middle : drawn;
}

juce::Point<int> roomToGrow (juce::Rectangle<int> window,
                             juce::Rectangle<int> workArea,
                             bool stretchingTop,
                             bool stretchingLeft,
                             bool stretchingBottom,
                             bool stretchingRight)
{
    const int left = window.getX() - workArea.getX();
    const int right = workArea.getRight() - window.getRight();
    const int up = window.getY() - workArea.getY();
    const int down = workArea.getBottom() - window.getBottom();

    const auto room = [] (bool nearEdge, bool farEdge, int nearRoom, int farRoom)
    {
        if (nearEdge && farEdge)
            return nearRoom + farRoom;
        return nearEdge ? nearRoom : farRoom;
    };

    return { std::max (0, room (stretchingLeft, stretchingRight, left, right)),
             std::max (0, room (stretchingTop, stretchingBottom, up, down)) };
}

} // namespace ox::bench
