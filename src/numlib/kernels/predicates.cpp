/*
 * Finds the signs of the orientation and in-circle determinants so that rounding cannot turn them.
 * Orient2d and InCircle first compute in plain doubles and accept the result when it is larger
 * than its error bound. Otherwise they start again from the coordinates with expansions, whose
 * components together hold each intermediate value without loss. This needs strict IEEE double
 * arithmetic without overflow or underflow: an option such as -ffast-math would cancel the error
 * terms to 0.
 */
#include "kernels/predicates.h"

#include <cmath>
#include <vector>

namespace quorv::numlib {
namespace {

// Floating-point expansions: a value held as the exact sum of non-overlapping doubles, the
// smallest in magnitude first, zeros left out. The sign of an expansion is the sign of its
// last (largest) component.
using Expansion = std::vector<double>;

constexpr double kEpsilon = 0x1p-53;  // half an ulp of 1
// 2^27 + 1 cuts a 53-bit significand into two halves short enough that products of halves are
// exact.
constexpr double kSplitter = 0x1p27 + 1.0;
// Relative to the summed magnitudes of the terms, about 3.3e-16 here and 1.1e-15 below; the small
// second-order part covers the rounding of the bound itself.
constexpr double kOrientBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;

// a + b = x + y exactly, x the rounded sum.
void TwoSum(double a, double b, double& x, double& y) {
  // Neither argument has to be the larger. With a = 1 and b = 2^-60, x is 1 and y recovers the
  // lost 2^-60.
  x = a + b;
  const double b_virtual = x - a;
  const double a_virtual = x - b_virtual;
  y = (a - a_virtual) + (b - b_virtual);
}

// a + b = x + y exactly for |a| >= |b|.
void FastTwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  y = b - (x - a);
}

// a - b = x + y exactly.
void TwoDiff(double a, double b, double& x, double& y) {
  x = a - b;
  const double b_virtual = a - x;
  const double a_virtual = x + b_virtual;
  y = (a - a_virtual) + (b_virtual - b);
}

// a = high + low exactly. For a = 2^30 + 1, high is 2^30 and low is 1.
void Split(double a, double& high, double& low) {
  const double c = kSplitter * a;
  const double big = c - a;
  high = c - big;
  low = a - high;
}

// a * b = x + y exactly (Dekker's product, no fused multiply-add needed).
void TwoProduct(double a, double b, double& x, double& y) {
  x = a * b;
  double a_high = 0.0;
  double a_low = 0.0;
  double b_high = 0.0;
  double b_low = 0.0;
  Split(a, a_high, a_low);
  Split(b, b_high, b_low);
  const double error1 = x - a_high * b_high;
  const double error2 = error1 - a_low * b_high;
  const double error3 = error2 - a_high * b_low;
  y = a_low * b_low - error3;
}

// Exact a - b in at most two components, the rounding error first to keep the order; equal
// arguments give the empty expansion, which stands for zero.
Expansion Difference(double a, double b) {
  double x = 0.0;
  double y = 0.0;
  TwoDiff(a, b, x, y);
  Expansion e;
  if (y != 0.0) e.push_back(y);
  if (x != 0.0) e.push_back(x);
  return e;
}

// e + b.
Expansion Grow(const Expansion& e, double b) {
  Expansion h;
  h.reserve(e.size() + 1);
  // The running sum climbs from the smallest component; each rounding error left behind is a
  // finished component, and the final sum is the largest.
  double q = b;
  for (const double component : e) {
    double sum = 0.0;
    double error = 0.0;
    TwoSum(q, component, sum, error);
    q = sum;
    if (error != 0.0) h.push_back(error);
  }
  if (q != 0.0) h.push_back(q);
  return h;
}

Expansion Sum(const Expansion& e, const Expansion& f) {
  Expansion h = e;
  for (const double component : f) h = Grow(h, component);
  return h;
}

Expansion Negated(Expansion e) {
  for (double& component : e) component = -component;
  return e;
}

// e * b.
Expansion Scale(const Expansion& e, double b) {
  Expansion h;
  if (e.empty() || b == 0.0) return h;
  h.reserve(2 * e.size());
  double q = 0.0;
  double error = 0.0;
  TwoProduct(e[0], b, q, error);
  if (error != 0.0) h.push_back(error);
  for (std::size_t i = 1; i < e.size(); ++i) {
    double product = 0.0;
    double product_error = 0.0;
    TwoProduct(e[i], b, product, product_error);
    double sum = 0.0;
    TwoSum(q, product_error, sum, error);
    if (error != 0.0) h.push_back(error);
    // The shorter sum is enough because the carry from the smaller components does not exceed the
    // new product in magnitude.
    FastTwoSum(product, sum, q, error);
    if (error != 0.0) h.push_back(error);
  }
  if (q != 0.0) h.push_back(q);
  return h;
}

// Adds up e scaled by each component of f, giving at most 2 * e.size() * f.size() components; an
// empty factor gives the empty expansion.
Expansion Product(const Expansion& e, const Expansion& f) {
  Expansion h;
  for (const double component : f) h = Sum(h, Scale(e, component));
  return h;
}

// Relies on zeros being left out: a zero as last component would be reported as -1.
int Sign(const Expansion& e) {
  if (e.empty()) return 0;
  return e.back() > 0.0 ? 1 : -1;
}

int Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

int Orient2dExact(double ax, double ay, double bx, double by, double cx, double cy) {
  const Expansion acx = Difference(ax, cx);
  const Expansion acy = Difference(ay, cy);
  const Expansion bcx = Difference(bx, cx);
  const Expansion bcy = Difference(by, cy);
  return Sign(Sum(Product(acx, bcy), Negated(Product(acy, bcx))));
}

int InCircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  const Expansion adx = Difference(ax, dx);
  const Expansion ady = Difference(ay, dy);
  const Expansion bdx = Difference(bx, dx);
  const Expansion bdy = Difference(by, dy);
  const Expansion cdx = Difference(cx, dx);
  const Expansion cdy = Difference(cy, dy);
  const auto cross = [](const Expansion& px, const Expansion& py, const Expansion& qx, const Expansion& qy) {
    return Sum(Product(px, qy), Negated(Product(qx, py)));
  };
  const auto lift = [](const Expansion& px, const Expansion& py) {
    return Sum(Product(px, px), Product(py, py));
  };
  // The largest expansion here: lifts and crosses have up to 16 components, each product up to
  // 512, the sum up to 1536. The points must keep the cyclic order a, b, c, since swapping the two
  // in a cross flips that term's sign.
  const Expansion det = Sum(Sum(Product(lift(adx, ady), cross(bdx, bdy, cdx, cdy)),
                                Product(lift(bdx, bdy), cross(cdx, cdy, adx, ady))),
                            Product(lift(cdx, cdy), cross(adx, ady, bdx, bdy)));
  return Sign(det);
}

}  // namespace

// Zero is accepted separately as it lies below the minimum; a value that is not a number fails
// every comparison and is refused.
bool UsablePredicateCoordinate(double v) {
  const double magnitude = std::fabs(v);
  return v == 0.0 || (magnitude >= kMinPredicateCoordinate && magnitude <= kMaxPredicateCoordinate);
}

// Positive when a, b, c turn counterclockwise with y upward: (0,0), (1,0), (0,1) gives 0 - (-1) =
// 1.
int Orient2d(double ax, double ay, double bx, double by, double cx, double cy) {
  const double left = (ax - cx) * (by - cy);
  const double right = (ay - cy) * (bx - cx);
  const double det = left - right;
  const double bound = kOrientBound * (std::fabs(left) + std::fabs(right));
  // A zero bound means both products vanished, as when a equals c, so 0 is final. For (0.1,0.1),
  // (0.2,0.2), (0.3,0.3) det is 0 but the bound is not, and the exact path decides.
  if (det > bound || -det > bound || (det == 0.0 && bound == 0.0)) return Sign(det);
  return Orient2dExact(ax, ay, bx, by, cx, cy);
}

// Positive when d lies inside the circle through counterclockwise a, b, c; clockwise order flips
// the sign. For (1,0), (0,1), (-1,0) and d = (0,0), det is 1 + 0 + 1 = 2.
int InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  const double adx = ax - dx;
  const double ady = ay - dy;
  const double bdx = bx - dx;
  const double bdy = by - dy;
  const double cdx = cx - dx;
  const double cdy = cy - dy;
  const double bdxcdy = bdx * cdy;
  const double cdxbdy = cdx * bdy;
  const double cdxady = cdx * ady;
  const double adxcdy = adx * cdy;
  const double adxbdy = adx * bdy;
  const double bdxady = bdx * ady;
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
  // The determinant's terms with absolute values, so nothing cancels and the bound follows the
  // size of the rounding errors even when det is near 0.
  const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                           (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                           (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
  const double bound = kInCircleBound * permanent;
  if (det > bound || -det > bound || (det == 0.0 && bound == 0.0)) return Sign(det);
  return InCircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

}  // namespace quorv::numlib
