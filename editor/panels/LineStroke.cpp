#include "editor/panels/LineStroke.h"

#include <cmath>

namespace ox::bench
{

namespace
{
    /** Where the side segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4) meet, when they do within
    both; touching ends meet at that end. */
    bool sidesMeet (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& jx, float& jy)
    {
        if (x2 == x3 && y2 == y3)
        {
            jx = x2;
            jy = y2;
            return true;
        }

        const float dx1 = x2 - x1, dy1 = y2 - y1;
        const float dx2 = x4 - x3, dy2 = y4 - y3;
        const float divisor = dx1 * dy2 - dx2 * dy1;
        if (divisor == 0.0f)
            return false;

        const float along1 = ((y1 - y3) * dx2 - (x1 - x3) * dy2) / divisor;
        jx = x1 + along1 * dx1;
        jy = y1 + along1 * dy1;
        if (along1 < 0.0f || along1 > 1.0f)
            return false;

        const float along2 = ((y1 - y3) * dx1 - (x1 - x3) * dy1) / divisor;
        return along2 >= 0.0f && along2 <= 1.0f;
    }

    /** A rounded end from (x1, y1) to (x2, y2), half a circle's two cubic quarters. */
    void addRoundEnd (juce::Path& path, float x1, float y1, float x2, float y2, float width)
    {
        float dx = x2 - x1, dy = y2 - y1;
        const float len = std::hypot (dx, dy);
        float offx1 = x1, offy1 = y1, offx2 = x1, offy2 = y1;
        if (len != 0.0f)
        {
            const float offset = width / len;
            dx *= offset;
            dy *= offset;
            offx1 = x1 + dy;
            offy1 = y1 - dx;
            offx2 = x2 + dy;
            offy2 = y2 - dx;
        }

        const float midx = (offx1 + offx2) * 0.5f, midy = (offy1 + offy2) * 0.5f;
        path.cubicTo (x1 + (offx1 - x1) * 0.55f, y1 + (offy1 - y1) * 0.55f, offx1 + (midx - offx1) * 0.45f, offy1 + (midy - offy1) * 0.45f, midx, midy);
        path.cubicTo (midx + (offx2 - midx) * 0.55f, midy + (offy2 - midy) * 0.55f, offx2 + (x2 - offx2) * 0.45f, offy2 + (y2 - offy2) * 0.45f, x2, y2);
    }
} // namespace

float LineStroke::arcStep (float radius, float pixelScale)
{
    // A chord of angle s lies radius * (1 - cos (s / 2)) inside its arc.
    constexpr float tolerancePixels = 0.01f;
    const float r = radius * pixelScale;
    if (r <= tolerancePixels)
        return 1.0f;
    return juce::jlimit (0.1f, 1.0f, 2.0f * std::acos (1.0f - tolerancePixels / r));
}

void LineStroke::addJoint (juce::Path& path, float step, float radius, const float* a, const float* b, float midX, float midY)
{
    // a and b are two sides, each (x1, y1, x2, y2): the first ends where the joint starts, the
    // second starts where it ends.
    const float x1 = a[0], y1 = a[1], x2 = a[2], y2 = a[3];
    const float x3 = b[0], y3 = b[1], x4 = b[2], y4 = b[3];

    if ((x3 == x4 && y3 == y4) || (x1 == x2 && y1 == y2))
    {
        path.lineTo (x2, y2);
        path.lineTo (x3, y3);
        return;
    }

    float jx, jy;
    if (sidesMeet (x1, y1, x2, y2, x3, y3, x4, y4, jx, jy))
    {
        path.lineTo (jx, jy);
        return;
    }

    // Round the corner the short way from the first side's end to the second's start.
    float angle1 = std::atan2 (x2 - midX, y2 - midY);
    float angle2 = std::atan2 (x3 - midX, y3 - midY);
    constexpr float pi = juce::MathConstants<float>::pi;
    path.lineTo (x2, y2);

    if (std::abs (angle1 - angle2) > 0.1f)
    {
        if (angle2 > angle1 + pi || (angle2 < angle1 && angle2 >= angle1 - pi))
        {
            if (angle2 > angle1)
                angle2 -= 2.0f * pi;
            for (angle1 -= step; angle1 > angle2; angle1 -= step)
                path.lineTo (midX + radius * std::sin (angle1), midY + radius * std::cos (angle1));
        }
        else
        {
            if (angle1 > angle2)
                angle1 -= 2.0f * pi;
            for (angle1 += step; angle1 < angle2; angle1 += step)
                path.lineTo (midX + radius * std::sin (angle1), midY + radius * std::cos (angle1));
        }
    }

    path.lineTo (x3, y3);
}

void LineStroke::build (const float* x, const float* y, int n, float thickness, float pixelScale, juce::Path& outline)
{
    outline.clear();
    outline.setUsingNonZeroWinding (true);
    if (n < 2 || thickness <= 0.0f)
        return;

    const float width = 0.5f * thickness;
    const float step = arcStep (width, pixelScale);

    // Each segment with its two sides, as the renderer's stroke sets them out: points closer
    // than a hundredth of a unit join the next segment.
    sides.clear();
    sides.reserve ((size_t) n);
    float x1 = x[0], y1 = y[0];
    for (int k = 1; k < n; ++k)
    {
        const float x2 = x[k], y2 = y[k];
        float dx = x2 - x1, dy = y2 - y1;
        const float lengthSquared = dx * dx + dy * dy;
        if (lengthSquared <= 0.0001f && k < n - 1)
            continue;

        Side s { x1, y1, x2, y2, { x1, y1, x1, y1 }, { x1, y1, x1, y1 } };
        const float len = std::sqrt (lengthSquared);
        if (len != 0.0f)
        {
            const float offset = width / len;
            dx *= offset;
            dy *= offset;
            s.left[0] = x1 + dy;
            s.left[1] = y1 - dx;
            s.left[2] = x2 + dy;
            s.left[3] = y2 - dx;
            s.right[0] = x2 - dy;
            s.right[1] = y2 + dx;
            s.right[2] = x1 - dy;
            s.right[3] = y1 + dx;
        }
        sides.push_back (s);
        x1 = x2;
        y1 = y2;
    }

    const auto& first = sides.front();
    const auto& last = sides.back();

    outline.startNewSubPath (first.right[2], first.right[3]);
    addRoundEnd (outline, first.right[2], first.right[3], first.left[0], first.left[1], width);

    for (size_t i = 1; i < sides.size(); ++i)
        addJoint (outline, step, width, sides[i - 1].left, sides[i].left, sides[i].x1, sides[i].y1);

    outline.lineTo (last.left[2], last.left[3]);
    addRoundEnd (outline, last.left[2], last.left[3], last.right[0], last.right[1], width);

    for (size_t i = sides.size() - 1; i-- > 0;)
        addJoint (outline, step, width, sides[i + 1].right, sides[i].right, sides[i].x2, sides[i].y2);

    outline.lineTo (first.right[2], first.right[3]);
    outline.closeSubPath();
}

} // namespace ox::bench
