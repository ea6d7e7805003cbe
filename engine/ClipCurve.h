#pragma once

namespace ox
{

/** The clipper's curve C(x, hardness), within +-1 for every x. The hardness (held to 0..1) moves
    the knee from a quintic that reaches 1 at x = 1.875 (hardness 0), through a cubic that reaches
    it at 1.5 (hardness 0.5), to the hard clip at 1 (hardness 1); both polynomials leave with
    slope 1 at 0 and arrive with slope 0. */
double clipCurve (double x, double hardness) noexcept;

} // namespace ox
