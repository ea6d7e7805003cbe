#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace ox::bench
{

/** The outline of a polyline stroked with curved joints and rounded ends, as
    juce::PathStrokeType draws it, but with the joints' arcs in fewer, longer pieces.

    The renderer's stroke turns each joint through steps of 0.1 radian, whatever the width: a
    1.4-unit spectrum line that turns at every one of its 512 points becomes thousands of tiny
    edges, and building and sorting its edge table is most of what a spectrum costs to draw.
    Here an arc's steps are as long as keeps each step's chord within a hundredth of a pixel of
    the arc (at the scale the outline is drawn at), which no eye can tell from the finer arc.
    Everything else (the sides, where they meet, the ends) is worked out as the renderer does.
    The outline keeps its room from one build to the next. */
class LineStroke
{
public:
    /** Builds the outline of the line through the n points (x[k], y[k]) into outline, for a
        stroke of the given thickness drawn at pixelScale pixels per unit. */
    void build (const float* x, const float* y, int n, float thickness, float pixelScale, juce::Path& outline);

    /** The step in radians of a joint's arc around a point, for a stroke half as thick as the
        radius, drawn at pixelScale. */
    static float arcStep (float radius, float pixelScale);

private:
    struct Side
    {
        float x1, y1, x2, y2; // the segment
        float left[4]; // its left-hand side, forwards: x1, y1, x2, y2
        float right[4]; // its right-hand side, backwards
    };

    static void addJoint (juce::Path& path, float step, float radius, const float* a, const float* b, float midX, float midY);

    std::vector<Side> sides;
};

} // namespace ox::bench
