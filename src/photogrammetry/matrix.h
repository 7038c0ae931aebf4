#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "photogrammetry/records.h"

namespace quorv::calc {
class CalcLibrary;
}

namespace quorv::photogrammetry {

// Matrices are flat arrays stored column by column: element (i, j), both counted from 1, of a
// matrix with `rows` rows sits at position (i - 1) + rows * (j - 1). A rotation matrix is the
// 3 x 3 case. Vectors are element (i) at position i - 1.
//
// The routines take the dimensions as given and test that every array is large enough for
// them: an array that is too small throws std::out_of_range before anything is written.

// Texts the caller shows when a routine refuses its arguments.
inline constexpr std::string_view kMmulDimensionMessage =
    "Error in MMUL_D, cannot multiply matrices with dimension conflict!";
inline constexpr std::string_view kMatVecDimensionMessage =
    "In MATVECMULT_D dimensions of Matrix and Vector conflict!";
inline constexpr std::string_view kNegativeSqrtMessage = "Square root of negative argument!";

// The value SafeSqrt gives for an argument it refuses.
inline constexpr double kRefusedSqrtValue = 0.0001;

// C := M2 * M1, an r2 x c1 matrix. Only c2 is compared with r1; r2 and c1 bound the loops.
// Returns false on a dimension conflict (c2 != r1) and leaves C untouched; the caller shows
// kMmulDimensionMessage. C must not share storage with M1 or M2.
[[nodiscard]] bool MMUL_D(std::span<const double> m1, int r1, int c1, std::span<const double> m2, int r2,
                          int c2, std::span<double> c);

// y(i) := y(i) + A(i, k) * x(k) for i = 1..m, k = 1..n, with A an m x n matrix. y is not
// cleared first: the product is added to what y holds. Returns false when n != nx and leaves
// y untouched; the caller shows kMatVecDimensionMessage.
[[nodiscard]] bool MATVECMULT_D(std::span<const double> x, int nx, std::span<const double> a, int m, int n,
                                std::span<double> y);

// Determinant of a 2 x 2 matrix (stored column by column).
double Det2x2(const std::array<double, 4>& a);

// Determinant of a 3 x 3 matrix (stored column by column) by the rule of Sarrus; no pivoting,
// no threshold.
double Det3x3(const std::array<double, 9>& a);

struct SafeSqrtResult {
  double value = 0.0;
  bool refused = false;  // the caller shows kNegativeSqrtMessage and goes on with value
};

// Square root of x. A negative x or one that is not a number is refused: the result is then
// kRefusedSqrtValue (0.0001) with `refused` set.
[[nodiscard]] SafeSqrtResult SafeSqrt(double x);

// Euclidean length of v.
double GetVectorLength(const XyzRecord& v);

// Angle between a and b in radians (0 .. pi), the arc cosine taken through the calculation
// library's MYFUNC_ACOS. The cosine is clamped to -1 .. 1 first, so equal vectors give 0 and
// opposite ones pi even when rounding pushes it just past 1 in magnitude. No value when either
// vector has length zero (or the cosine cannot be formed as a finite number).
std::optional<double> GetVectorAngle(calc::CalcLibrary& library, const XyzRecord& a, const XyzRecord& b);

// Scales v to unit length. Returns false and leaves v unchanged when its length is zero or not
// finite.
[[nodiscard]] bool NormalizeVector(XyzRecord& v);

XyzRecord MakeVector(double x, double y, double z);

}  // namespace quorv::photogrammetry
