/*
 * Small dense linear algebra on flat column-by-column arrays, plus vector helpers on XyzRecord.
 * The two product routines test the inner dimensions first, then the array sizes, and only then
 * write, so a refused call leaves its output as it was. Elements are addressed with indices
 * counted from 1, which one helper turns into array positions. The vector routines build on the
 * length function and refuse lengths that cannot be divided by.
 */
#include "photogrammetry/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "calcclient/calc_client.h"

namespace quorv::photogrammetry {

namespace {

// A negative dimension counts as 0, matching the loops, which do not run for it. Cast directly, it
// would become a huge size.
std::size_t Count(int n) { return static_cast<std::size_t>(std::max(n, 0)); }

// Position of element (i, j), both counted from 1, in a matrix of `rows` rows.
std::size_t At(int i, int j, int rows) {
  // Element (2, 3) of a matrix with 3 rows sits at 1 + 3 * 2 = 7.
  return static_cast<std::size_t>(i - 1) + Count(rows) * static_cast<std::size_t>(j - 1);
}

void RequireSize(std::size_t have, std::size_t need, const char* routine, const char* what) {
  if (have < need) {
    throw std::out_of_range(std::string(routine) + ": " + what + " holds " + std::to_string(have) +
                            " values, the dimensions need " + std::to_string(need));
  }
}

}  // namespace

bool MMUL_D(std::span<const double> m1, int r1, int c1, std::span<const double> m2, int r2, int c2,
            std::span<double> c) {
  if (c2 != r1) {
    return false;
  }
  RequireSize(m1.size(), Count(r1) * Count(c1), "MMUL_D", "M1");
  RequireSize(m2.size(), Count(r2) * Count(c2), "MMUL_D", "M2");
  RequireSize(c.size(), Count(r2) * Count(c1), "MMUL_D", "C");
  for (int i = 1; i <= r2; ++i) {
    for (int j = 1; j <= c1; ++j) {
      // The sum is built up in C itself while M1 and M2 are still being read, so shared storage
      // would spoil later elements.
      double& element = c[At(i, j, r2)];
      element = 0.0;
      for (int k = 1; k <= r1; ++k) {
        element = element + m2[At(i, k, r2)] * m1[At(k, j, r1)];
      }
    }
  }
  return true;
}

bool MATVECMULT_D(std::span<const double> x, int nx, std::span<const double> a, int m, int n,
                  std::span<double> y) {
  if (n != nx) {
    return false;
  }
  RequireSize(x.size(), Count(n), "MATVECMULT_D", "x");
  RequireSize(a.size(), Count(m) * Count(n), "MATVECMULT_D", "A");
  RequireSize(y.size(), Count(m), "MATVECMULT_D", "y");
  for (int i = 1; i <= m; ++i) {
    double& element = y[static_cast<std::size_t>(i - 1)];
    for (int k = 1; k <= n; ++k) {
      // Adds to what y held on entry, so a caller wanting the plain product zeroes y first.
      element = element + a[At(i, k, m)] * x[static_cast<std::size_t>(k - 1)];
    }
  }
  return true;
}

double Det2x2(const std::array<double, 4>& a) {
  const double a11 = a[0];
  const double a21 = a[1];
  const double a12 = a[2];
  const double a22 = a[3];
  // For {1, 2, 3, 4} the columns are (1, 2) and (3, 4), giving 1 * 4 - 2 * 3 = -2.
  return a11 * a22 - a21 * a12;
}

double Det3x3(const std::array<double, 9>& a) {
  const auto e = [&a](int i, int j) { return a[At(i, j, 3)]; };
  return (e(1, 1) * e(2, 2) * e(3, 3) + e(2, 1) * e(3, 2) * e(1, 3) + e(3, 1) * e(1, 2) * e(2, 3)) -
         e(1, 1) * e(3, 2) * e(2, 3) - e(2, 1) * e(1, 2) * e(3, 3) - e(3, 1) * e(2, 2) * e(1, 3);
}

SafeSqrtResult SafeSqrt(double x) {
  // NaN needs its own test, because every comparison with it is false.
  if (std::isnan(x) || x < 0.0) {
    return {kRefusedSqrtValue, true};
  }
  return {std::sqrt(x), false};
}

double GetVectorLength(const XyzRecord& v) { return std::sqrt((v.X * v.X + v.Y * v.Y) + v.Z * v.Z); }

std::optional<double> GetVectorAngle(calc::CalcLibrary& library, const XyzRecord& a, const XyzRecord& b) {
  const double dot = a.X * b.X + a.Y * b.Y + a.Z * b.Z;
  const double lengths = GetVectorLength(b) * GetVectorLength(a);
  // Written as a negated comparison so that NaN is refused along with zero.
  if (!(lengths > 0.0) || !std::isfinite(lengths)) {
    return std::nullopt;
  }
  const double cosine = dot / lengths;
  if (!std::isfinite(cosine)) {
    return std::nullopt;
  }
  return library.Acos(std::clamp(cosine, -1.0, 1.0));
}

bool NormalizeVector(XyzRecord& v) {
  const double length = GetVectorLength(v);
  // The squares can leave the range of doubles before the components do: (1e-200, 0, 0) gets
  // length 0 and (1e200, 0, 0) an infinite one, and both are refused.
  if (!(length > 0.0) || !std::isfinite(length)) {
    return false;
  }
  v.X = v.X / length;
  v.Y = v.Y / length;
  v.Z = v.Z / length;
  return true;
}

XyzRecord MakeVector(double x, double y, double z) { return {x, y, z}; }

}  // namespace quorv::photogrammetry
