/*
 * Finds the triangle under a point and returns its plane height, with a hint that lets
 * neighbouring queries skip the search. GetTinDemZ and GetTinChmZ share HeightInOrder, which
 * probes the hinted position and then searches by order; they differ in how they report a miss.
 * GetTinDemZBinned instead goes from a triangle number to a named bin and then to a storage-order
 * scan. All paths decide by the same InsidePolygon test, and the index only narrows down which
 * triangles are tested.
 */
#include "heightmodels/tin_lookup.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace quorv::heightmodels {
namespace {

constexpr double kTinDemMiss = -99.0;
constexpr std::int32_t kTinChmMissHint = -99;

double MinOfTwo(double a, double b) { return a < b ? a : b; }
double MaxOfTwo(double a, double b) { return a > b ? a : b; }

bool Encloses(const TinTriangleRecord& t, const XyRecord& p) {
  return t.HasPlane && InsidePolygon(t.Corners, 3, p) == 1;
}

// The first triangle in the search order `order` (from position 1 on) that encloses p: its
// 1-based position, or no value. The index, where it serves, names every candidate.
std::optional<std::int32_t> SearchInOrder(std::span<const TinTriangleRecord> triangles,
                                          std::span<const std::int32_t> order, const TinIndex& index,
                                          const XyRecord& p) {
  if (index.Serves(triangles.size())) {
    std::int32_t best = 0;
    // Candidates come by triangle number, not by search order, so the loop cannot stop at the
    // first hit. If triangles 4 and 9 both enclose p at positions 7 and 2, triangle 9 wins.
    // Comparing positions first spares the polygon test for triangles that could not improve the
    // result.
    for (const std::int32_t t : index.Candidates(p)) {
      const std::int32_t position = index.Position(t);
      if (position > 0 && (best == 0 || position < best) &&
          Encloses(triangles[static_cast<std::size_t>(t)], p)) {
        best = position;
      }
    }
    if (best == 0) return std::nullopt;
    return best;
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::int32_t t = order[k];
    if (t >= 0 && static_cast<std::size_t>(t) < triangles.size() &&
        Encloses(triangles[static_cast<std::size_t>(t)], p)) {
      return static_cast<std::int32_t>(k + 1);
    }
  }
  return std::nullopt;
}

// The first triangle in storage order that encloses p.
const TinTriangleRecord* SearchInStorageOrder(std::span<const TinTriangleRecord> triangles,
                                              const TinIndex& index, const XyRecord& p) {
  if (index.Serves(triangles.size())) {
    // The candidates ascend by number, so the first hit is the one the full scan below would find.
    for (const std::int32_t t : index.Candidates(p)) {
      if (Encloses(triangles[static_cast<std::size_t>(t)], p)) return &triangles[static_cast<std::size_t>(t)];
    }
    return nullptr;
  }
  for (const TinTriangleRecord& triangle : triangles) {
    if (Encloses(triangle, p)) return &triangle;
  }
  return nullptr;
}

// The triangle at 1-based position `position` of the order, when there is one.
const TinTriangleRecord* AtPosition(std::span<const TinTriangleRecord> triangles,
                                    std::span<const std::int32_t> order, std::int32_t position) {
  if (position < 1 || static_cast<std::size_t>(position) > order.size()) return nullptr;
  const std::int32_t t = order[static_cast<std::size_t>(position - 1)];
  if (t < 0 || static_cast<std::size_t>(t) >= triangles.size()) return nullptr;
  return &triangles[static_cast<std::size_t>(t)];
}

// The height at p of the triangle at the hint's position when `probe` is set and it encloses
// p (the hint stays); else of the first triangle in the search order that encloses p, the hint
// set to its position. 0 when none does.
double HeightInOrder(std::span<const TinTriangleRecord> triangles, std::span<const std::int32_t> order,
                     const TinIndex& index, const XyRecord& p, bool probe, std::int32_t& hint) {
  if (probe) {
    const TinTriangleRecord* first = AtPosition(triangles, order, hint);
    if (first != nullptr && Encloses(*first, p)) return first->HeightAt(p.X, p.Y);
  }
  if (const auto found = SearchInOrder(triangles, order, index, p)) {
    hint = *found;
    // The result is used without a null check, which holds only while the index was built from
    // this same order: then the position found names a stored triangle.
    return AtPosition(triangles, order, hint)->HeightAt(p.X, p.Y);
  }
  return 0.0;
}

// XXX or YYY of a bin name.
std::optional<std::string> BinIndexText(double offset) {
  const double index = std::floor(offset / 100.0);
  if (!std::isfinite(index)) return std::nullopt;
  // Room for the longest finite double, which has 309 digits in fixed notation.
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(index),
                                    std::chars_format::fixed, 0);
  std::string digits(buffer.data(), result.ptr);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  if (index < 0) digits.insert(0, 1, '-');
  // The sign takes one of the three characters: an offset of 250 gives index 2 and "002", while
  // -50 gives index -1, "-001" and then "-00".
  return digits.substr(0, 3);
}

}  // namespace

// Counts the edges crossed by a ray running east from p; an odd count means inside. With corners
// (0,0), (4,0), (0,4) and p = (1,1), only the slanted edge counts, as it meets the ray at X = 3,
// so the result is 1.
int InsidePolygon(std::span<const XyRecord> poly, int n, const XyRecord& p) {
  if (n <= 0 || poly.empty()) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(n), poly.size());
  int crossings = 0;
  XyRecord p1 = poly[0];
  for (std::size_t i = 1; i <= count; ++i) {
    // The remainder makes the last round use vertex 0 and so closes the polygon.
    const XyRecord p2 = poly[i % count];
    // The lower end is excluded and the upper one included, so a ray through a vertex where the
    // outline passes upwards counts one edge, not two. Unequal Y values also keep the division
    // below from dividing by zero.
    if (p.Y > MinOfTwo(p1.Y, p2.Y) && p.Y <= MaxOfTwo(p1.Y, p2.Y) && p.X <= MaxOfTwo(p1.X, p2.X) &&
        p1.Y != p2.Y) {
      const double xi = (p.Y - p1.Y) * (p2.X - p1.X) / (p2.Y - p1.Y) + p1.X;
      if (p1.X == p2.X || p.X <= xi) ++crossings;
    }
    p1 = p2;
  }
  return crossings % 2 == 1 ? 1 : 0;
}

double GetTinDemZ(const TinHeightModels& models, double X, double Y, std::int32_t& hint) {
  const bool probe = hint > 0 && hint < models.TinDemTriangleCount();
  const double z =
      HeightInOrder(models.TinDemTriangles, models.TinDemOrder, models.TinDemIndex, {X, Y}, probe, hint);
  if (z == 0.0) {
    // A hint of 0 fails the probe test, so the next call goes straight to the search.
    hint = 0;
    return kTinDemMiss;
  }
  return z;
}

double GetTinChmZ(const TinHeightModels& models, double X, double Y, std::int32_t& hint) {
  // No upper bound is needed on the hint here, because AtPosition returns null beyond the end of
  // the order.
  const double z =
      HeightInOrder(models.TinChmTriangles, models.TinChmOrder, models.TinChmIndex, {X, Y}, hint > 0, hint);
  if (z == 0.0) hint = kTinChmMissHint;
  return z;
}

double GetTinDemZBinned(const TinHeightModels& models, double X, double Y, std::int32_t hint) {
  const XyRecord p{X, Y};
  const std::vector<TinTriangleRecord>& triangles = models.TinDemTriangles;
  if (hint > 0 && hint < models.TinDemTriangleCount()) {
    // The hint is a zero-based storage number here, not a position in the search order, so hints
    // cannot be exchanged with the other two lookups.
    const TinTriangleRecord& t = triangles[static_cast<std::size_t>(hint)];
    if (Encloses(t, p)) return t.HeightAt(X, Y);
  }
  const std::string name = TriangleBinName(X, Y, models.TinDemMinX, models.TinDemMinY);
  // Cut names can coincide, as indices 100 and 1000 both give "100", so a listed triangle must
  // still pass the enclosing test.
  if (const auto bin = models.TinDemBins.find(name); bin != models.TinDemBins.end()) {
    for (const std::int32_t t : bin->second) {
      // Bin entries come from files and are not checked on loading, so the range is tested before
      // they are used as subscripts.
      if (t < 0 || t >= models.TinDemTriangleCount()) continue;
      const TinTriangleRecord& triangle = triangles[static_cast<std::size_t>(t)];
      if (Encloses(triangle, p)) return triangle.HeightAt(X, Y);
    }
  }
  if (const TinTriangleRecord* found = SearchInStorageOrder(triangles, models.TinDemIndex, p)) {
    return found->HeightAt(X, Y);
  }
  return kTinDemMiss;
}

std::string TriangleBinName(double X, double Y, double min_x, double min_y) {
  const auto column = BinIndexText(X - min_x);
  const auto row = BinIndexText(Y - min_y);
  if (!column || !row) return {};
  return *column + *row + ".bin";
}

}  // namespace quorv::heightmodels
