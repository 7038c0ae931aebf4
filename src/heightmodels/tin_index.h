#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "photogrammetry/records.h"

namespace quorv::heightmodels {

struct TinTriangleRecord;

// A grid over the triangles of one TIN slot that names, per cell, every triangle with a plane
// whose bounding box (widened by a small margin against rounding) reaches into the cell, in
// storage order. A triangle can enclose a point only inside its bounding box, so the triangles
// of the point's cell are all the candidates: the first enclosing one in any order is found
// among them. The grid is coarsened until the cell lists hold at most a few entries per
// triangle, so large or overlapping triangles cannot make it grow without bound.
class TinIndex {
 public:
  TinIndex() = default;

  // `order` is the slot's search order (triangle numbers by position); Position() answers from it.
  static TinIndex Build(std::span<const TinTriangleRecord> triangles, std::span<const std::int32_t> order);

  // Whether the index was built for a slot of `triangle_count` triangles (an index built for
  // other triangles, or none, must not answer).
  bool Serves(std::size_t triangle_count) const { return built_ && triangle_count == triangle_count_; }

  // The triangles (ascending numbers) that may enclose p; empty when none can.
  std::span<const std::int32_t> Candidates(const photogrammetry::XyRecord& p) const;

  // The 1-based position of triangle t in the search order; 0 for a number outside the slot.
  std::int32_t Position(std::int32_t t) const;

 private:
  bool built_ = false;
  std::size_t triangle_count_ = 0;
  double x0_ = 0.0;
  double y0_ = 0.0;
  double cell_ = 1.0;
  std::int64_t columns_ = 0;
  std::int64_t rows_ = 0;
  std::vector<std::uint32_t> cell_start_;  // columns_ x rows_ + 1 offsets into entries_
  std::vector<std::int32_t> entries_;
  std::vector<std::int32_t> position_;  // per triangle number
};

}  // namespace quorv::heightmodels
