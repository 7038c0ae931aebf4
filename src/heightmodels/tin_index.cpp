/*
 * Sorts triangles into the cells of a regular grid so that a point lookup tests a few triangles
 * instead of the whole slot. Build widens the bounding boxes, picks a cell size, doubles it until
 * the lists are small enough, and then fills one flat entry array addressed by per-cell offsets.
 * Candidates maps a point to its cell with the same origin and cell size, and Position answers
 * from a separate table that is filled even when no triangle has a plane.
 */
#include "heightmodels/tin_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "heightmodels/tin_model.h"

namespace quorv::heightmodels {
namespace {

// Most cell-list entries per triangle before the grid is coarsened.
constexpr std::size_t kEntriesPerTriangle = 8;
constexpr std::size_t kSpareEntries = 4096;
constexpr std::int64_t kMaxEdgeCells = std::int64_t{1} << 15;

struct Box {
  double min_x, min_y, max_x, max_y;
};

// The triangle's bounding box widened against rounding in the point-in-polygon test.
Box WidenedBox(const TinTriangleRecord& t) {
  // The margin grows with the coordinates, as their rounding does: with X near 500000 and Y near
  // 5000000 the sum is about 11000000 and the margin about 0.011. The constant term keeps it above
  // zero at the origin.
  const double margin =
      1e-9 * (std::fabs(t.MinX) + std::fabs(t.MaxX) + std::fabs(t.MinY) + std::fabs(t.MaxY)) + 1e-9;
  return {t.MinX - margin, t.MinY - margin, t.MaxX + margin, t.MaxY + margin};
}

}  // namespace

TinIndex TinIndex::Build(std::span<const TinTriangleRecord> triangles, std::span<const std::int32_t> order) {
  TinIndex index;
  index.triangle_count_ = triangles.size();
  index.position_.assign(triangles.size(), 0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::int32_t t = order[k];
    if (t >= 0 && static_cast<std::size_t>(t) < triangles.size()) {
      // Positions count from 1, so the initial 0 still marks a triangle that the order does not
      // name.
      index.position_[static_cast<std::size_t>(t)] = static_cast<std::int32_t>(k + 1);
    }
  }

  std::vector<Box> boxes(triangles.size());
  bool any = false;
  // Starts inside out, so the first box replaces all four limits.
  Box all{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
          std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    if (!triangles[t].HasPlane) continue;
    boxes[t] = WidenedBox(triangles[t]);
    all = {std::min(all.min_x, boxes[t].min_x), std::min(all.min_y, boxes[t].min_y),
           std::max(all.max_x, boxes[t].max_x), std::max(all.max_y, boxes[t].max_y)};
    any = true;
  }
  index.built_ = true;
  if (!any) return index;  // no triangle can enclose a point

  const double width = all.max_x - all.min_x;
  const double height = all.max_y - all.min_y;
  const auto count = static_cast<double>(triangles.size());
  // Aims at about one cell per triangle: 10000 triangles over 1000 x 1000 give a cell of 10 and
  // 101 x 101 cells.
  double cell = std::sqrt(width * height / count);
  // The negated test also catches NaN; an area that overflows or shrinks to zero falls back to the
  // longer side, then to 1.
  if (!(cell > 0.0) || !std::isfinite(cell)) cell = std::max(width, height) / count;
  if (!(cell > 0.0) || !std::isfinite(cell)) cell = 1.0;
  index.x0_ = all.min_x;
  index.y0_ = all.min_y;

  const std::size_t most_entries = kEntriesPerTriangle * triangles.size() + kSpareEntries;
  const auto cell_of = [&](double v, double origin) {
    return static_cast<std::int64_t>(std::floor((v - origin) / cell));
  };
  for (;;) {
    const double columns = std::floor(width / cell) + 1.0;
    const double rows = std::floor(height / cell) + 1.0;
    // Checked as doubles, before any cast to an integer could overflow.
    if (!(columns <= static_cast<double>(kMaxEdgeCells) && rows <= static_cast<double>(kMaxEdgeCells))) {
      cell *= 2.0;
      continue;
    }
    index.columns_ = cell_of(all.max_x, all.min_x) + 1;
    index.rows_ = cell_of(all.max_y, all.min_y) + 1;
    std::size_t entries = 0;
    for (std::size_t t = 0; t < triangles.size() && entries <= most_entries; ++t) {
      if (!triangles[t].HasPlane) continue;
      const Box& b = boxes[t];
      entries += static_cast<std::size_t>((cell_of(b.max_x, all.min_x) - cell_of(b.min_x, all.min_x) + 1) *
                                          (cell_of(b.max_y, all.min_y) - cell_of(b.min_y, all.min_y) + 1));
    }
    // A single cell lists each triangle at most once, so further doubling could not shorten the
    // lists.
    if (entries <= most_entries || (index.columns_ == 1 && index.rows_ == 1)) break;
    cell *= 2.0;
  }
  index.cell_ = cell;

  const auto cells = static_cast<std::size_t>(index.columns_ * index.rows_);
  std::vector<std::uint32_t> start(cells + 1, 0);
  const auto for_cells = [&](const Box& b, auto visit) {
    const std::int64_t c0 = std::max<std::int64_t>(0, cell_of(b.min_x, all.min_x));
    const std::int64_t c1 = std::min(index.columns_ - 1, cell_of(b.max_x, all.min_x));
    const std::int64_t r0 = std::max<std::int64_t>(0, cell_of(b.min_y, all.min_y));
    const std::int64_t r1 = std::min(index.rows_ - 1, cell_of(b.max_y, all.min_y));
    for (std::int64_t r = r0; r <= r1; ++r) {
      for (std::int64_t c = c0; c <= c1; ++c) visit(static_cast<std::size_t>(r * index.columns_ + c));
    }
  };
  // Counts go one slot to the right, so the running sum below leaves in start[c] the offset of
  // cell c's first entry: counts 2, 0, 3 become 0, 2, 2, 5.
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    if (triangles[t].HasPlane) for_cells(boxes[t], [&](std::size_t c) { ++start[c + 1]; });
  }
  for (std::size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  index.entries_.resize(start[cells]);
  // A separate write cursor per cell keeps the offsets in start intact. Visiting triangles by
  // rising number keeps each list ascending, which the storage-order search relies on.
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    if (!triangles[t].HasPlane) continue;
    for_cells(boxes[t], [&](std::size_t c) { index.entries_[fill[c]++] = static_cast<std::int32_t>(t); });
  }
  index.cell_start_ = std::move(start);
  return index;
}

std::span<const std::int32_t> TinIndex::Candidates(const photogrammetry::XyRecord& p) const {
  if (cell_start_.empty()) return {};
  const double column = std::floor((p.X - x0_) / cell_);
  const double row = std::floor((p.Y - y0_) / cell_);
  // Compared as doubles before the casts; the negated form also sends NaN coordinates to the empty
  // answer.
  if (!(column >= 0.0 && row >= 0.0 && column < static_cast<double>(columns_) &&
        row < static_cast<double>(rows_))) {
    return {};
  }
  const auto c =
      static_cast<std::size_t>(static_cast<std::int64_t>(row) * columns_ + static_cast<std::int64_t>(column));
  return std::span<const std::int32_t>(entries_).subspan(cell_start_[c], cell_start_[c + 1] - cell_start_[c]);
}

std::int32_t TinIndex::Position(std::int32_t t) const {
  if (t < 0 || static_cast<std::size_t>(t) >= position_.size()) return 0;
  return position_[static_cast<std::size_t>(t)];
}

}  // namespace quorv::heightmodels
