#pragma once

// Exact geometric predicates on double coordinates. Each first evaluates its determinant in
// plain double arithmetic and returns that sign when the rounding error bound proves it; only
// otherwise is the determinant evaluated exactly with floating-point expansions.
//
// Exactness holds while no intermediate product overflows or underflows: coordinates that are
// 0 or lie in magnitude between kMinPredicateCoordinate and kMaxPredicateCoordinate.
namespace quorv::numlib {

inline constexpr double kMaxPredicateCoordinate = 1e60;
inline constexpr double kMinPredicateCoordinate = 1e-60;

// True when the value may take part in the predicates (see above).
bool UsablePredicateCoordinate(double v);

// Sign of the orientation determinant of a, b, c: +1 when c lies to the left of the directed
// line a -> b (a, b, c counter-clockwise), -1 to the right, 0 on the line.
int Orient2d(double ax, double ay, double bx, double by, double cx, double cy);

// For a counter-clockwise triangle a, b, c: +1 when d lies strictly inside its circumcircle,
// -1 strictly outside, 0 on the circle. (For a clockwise triangle the sign is reversed.)
int InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);

}  // namespace quorv::numlib
