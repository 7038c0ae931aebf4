#include "kernels/clustering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

namespace quorv::numlib {

void IndexSort(std::span<const float> values, std::span<std::int32_t> order) {
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  for (std::ptrdiff_t j = 0; j < n; ++j) order[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(j);
  auto index = [&order](std::ptrdiff_t i) -> std::int32_t& { return order[static_cast<std::size_t>(i)]; };
  auto value = [&](std::ptrdiff_t i) { return values[static_cast<std::size_t>(index(i))]; };
  // Ranges waiting, as (left, right). Each range worked on next is at most half of the one it
  // came from, so the stack never holds more entries than the bits of n.
  std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> pending;
  std::ptrdiff_t l = 0, r = n - 1;
  for (;;) {
    if (r - l < 7) {
      for (std::ptrdiff_t j = l + 1; j <= r; ++j) {
        const std::int32_t t = index(j);
        const float a = values[static_cast<std::size_t>(t)];
        std::ptrdiff_t i = j - 1;
        for (; i >= l; --i) {
          if (!(value(i) > a)) break;
          index(i + 1) = index(i);
        }
        index(i + 1) = t;
      }
      if (pending.empty()) return;
      std::tie(l, r) = pending.back();
      pending.pop_back();
      continue;
    }
    const std::ptrdiff_t k = (l + r) / 2;
    std::swap(index(k), index(l + 1));
    if (value(l + 1) > value(r)) std::swap(index(l + 1), index(r));
    if (value(l) > value(r)) std::swap(index(l), index(r));
    if (value(l + 1) > value(l)) std::swap(index(l + 1), index(l));
    const std::int32_t pivot = index(l);
    const float a = values[static_cast<std::size_t>(pivot)];
    std::ptrdiff_t i = l + 1, j = r;
    for (;;) {
      // The scans cannot leave l + 1 .. r (the median of three guards both ends); the bounds
      // are tested all the same.
      do ++i;
      while (i < r && value(i) < a);
      do --j;
      while (j > l + 1 && value(j) > a);
      if (j < i) break;
      std::swap(index(i), index(j));
    }
    index(l) = index(j);
    index(j) = pivot;
    if (r - i + 1 >= j - l) {
      pending.emplace_back(i, r);
      r = j - 1;
    } else {
      pending.emplace_back(l, j - 1);
      l = i;
    }
  }
}

namespace {

// The largest square whose root is below `radius`, for a radius whose square is far from both
// ends of the doubles. The root is rounded correctly and never falls as its argument grows, so
// sqrt(s) < radius holds for exactly the squares s up to this one (a sum that is not a number
// passes neither test).
double RimOfRadius(double radius) {
  double rim = radius * radius;
  while (!(std::sqrt(rim) < radius)) rim = std::nextafter(rim, 0.0);
  while (std::sqrt(std::nextafter(rim, HUGE_VAL)) < radius) rim = std::nextafter(rim, HUGE_VAL);
  return rim;
}

// The clusters' centroids (coordinate sums over weight sum, as the walk divides them), kept as
// each cluster changes. While the clusters are few, a point is tested against all of them in
// creation order. Beyond that they are filed by square cells of side 2R: a point
// can join only a cluster whose centroid lies within R of it in x and in y, that is in the two
// cells along each axis from the cell of its lower bounds (three when the rounding margin reaches
// a third). So each block of 2 x 2 cells lists the clusters whose centroid lies in it, and a
// cluster is listed in the four blocks that hold its cell; the blocks are folded onto a fixed
// table of buckets, so that neither the points' extent nor a pass over them is needed. Lists are
// kept in ascending order: the first cluster of a list that passes is the lowest number there
// that passes, and the lowest over the point's lists is the first in creation order that passes,
// as when every cluster is tested in turn. A centroid or a point that is not finite can never
// pass the test and is not filed. Without memory for the lists every cluster is tested in turn.
class CentroidIndex {
 public:
  explicit CentroidIndex(double radius) : radius_(radius) {
    scale_ = 1.0 / (2.0 * radius);
    // A radius that is not positive (or not a number) lets nothing join; one so large or small
    // that the cells cannot be sized leaves every cluster to be tested in turn.
    joins_ = radius > 0.0;
    fileable_ = joins_ && std::isfinite(2.0 * radius) && std::isfinite(scale_) && scale_ > 0.0;
    squares_ = radius >= 0x1p-400 && radius <= 0x1p400;
    if (squares_) rim_ = RimOfRadius(radius);
  }

  // The first cluster, in creation order, that the point (x, y) joins; kMaxClusters for none.
  std::size_t Find(double x, double y) {
    std::size_t best = kMaxClusters;
    if (!joins_) return best;
    // Stacked points: a point where the last one stood fails every cluster before the one that
    // one joined, which alone has changed since.
    if (x == last_x_ && y == last_y_ && last_ < count_ && Passes(last_, x, y)) return last_;
    last_x_ = x;
    last_y_ = y;
    last_ = kMaxClusters;
    if (!filing_) return FindInTurn(x, y);
    if (!std::isfinite(x) || !std::isfinite(y)) return best;
    // The cells of every centroid that can pass: the test allows |dx| up to R and the rounding
    // of dx, and a cell number never falls as its coordinate grows, so the cells of the bounds
    // widened by far more than any rounding hold all of them. A block covers two cells along
    // each axis; a third needs the next block too.
    const double margin_x = radius_ + 1e-9 * (std::abs(x) + radius_);
    const double margin_y = radius_ + 1e-9 * (std::abs(y) + radius_);
    const std::int64_t first_column = Cell(x - margin_x), first_row = Cell(y - margin_y);
    const std::int64_t columns = Cells(x + margin_x, first_column);
    const std::int64_t rows = Cells(y + margin_y, first_row);
    for (std::int64_t row = 0; row < rows; ++row) {
      for (std::int64_t column = 0; column < columns; ++column) {
        Scan(filing_->lists[Fold(first_row + row) * kFold + Fold(first_column + column)], x, y, best);
      }
    }
    return best;
  }

  // Cluster c (a new one is the next number) now has these sums.
  void Update(std::size_t c, double weight_sum, double sum_x, double sum_y) {
    const bool opened = c == count_;
    if (opened) ++count_;
    last_ = c;
    centroid_x_[c] = sum_x / weight_sum;
    centroid_y_[c] = sum_y / weight_sum;
    if (!filing_) {
      if (opened && count_ > kInTurn && fileable_) StartFiling();
      return;
    }
    Filing& filing = *filing_;
    // Mostly the centroid stays in its cell, told without finding the cell.
    const double column = CellUnits(centroid_x_[c]), row = CellUnits(centroid_y_[c]);
    if (!opened && column >= filing.column[c] && column < filing.column[c] + 1.0 && row >= filing.row[c] &&
        row < filing.row[c] + 1.0)
      return;
    FileAgain(c, opened);
  }

 private:
  // Files cluster c by its centroid, now in a new cell or opened; out of line, as it is seldom run.
  __attribute__((noinline)) void FileAgain(std::size_t c, bool opened) {
    Filing& filing = *filing_;
    if (opened) filing.cell[c] = kUnfiled;
    const std::uint16_t cell = CellOf(c);
    const bool found = cell != kUnfiled;
    filing.column[c] =
        found ? static_cast<double>(Cell(centroid_x_[c])) : std::numeric_limits<double>::quiet_NaN();
    filing.row[c] =
        found ? static_cast<double>(Cell(centroid_y_[c])) : std::numeric_limits<double>::quiet_NaN();
    if (cell == filing.cell[c]) return;
    try {
      Refile(c, cell);
    } catch (const std::bad_alloc&) {
      filing_.reset();
    }
  }

 private:
  static constexpr std::size_t kFold = 32;    // cells along each axis (a power of two)
  static constexpr std::size_t kBlocks = 4;   // blocks that hold a cell
  static constexpr std::size_t kInTurn = 48;  // clusters tested in turn before they are filed
  static constexpr std::uint16_t kUnfiled = kFold * kFold;

  struct Filing {
    std::array<std::vector<std::uint16_t>, kFold * kFold> lists;
    std::array<std::uint16_t, kMaxClusters> cell;
    // The cell each filed centroid lies in, unfolded (not a number where none was found yet).
    std::array<double, kMaxClusters> column, row;
  };

  // The bucket of the block that starts at the (folded) cell, or one cell before it in x
  // (block bit 0) and in y (block bit 1).
  static std::size_t Block(std::size_t cell, std::size_t block) {
    const std::size_t column = (cell - (block & 1)) & (kFold - 1);
    const std::size_t row = (cell / kFold - (block >> 1 & 1)) & (kFold - 1);
    return row * kFold + column;
  }

  std::uint16_t CellOf(std::size_t c) const {
    if (!std::isfinite(centroid_x_[c]) || !std::isfinite(centroid_y_[c])) return kUnfiled;
    return static_cast<std::uint16_t>(Fold(Cell(centroid_y_[c])) * kFold + Fold(Cell(centroid_x_[c])));
  }

  // Files every cluster made so far; without memory, they stay tested in turn.
  void StartFiling() {
    try {
      filing_ = std::make_unique<Filing>();
      filing_->column.fill(std::numeric_limits<double>::quiet_NaN());
      filing_->row.fill(std::numeric_limits<double>::quiet_NaN());
      for (std::size_t c = 0; c < count_; ++c) {
        filing_->cell[c] = kUnfiled;
        Refile(c, CellOf(c));
      }
    } catch (const std::bad_alloc&) {
      filing_.reset();
    }
  }

  // Moves cluster c from the lists of its cell to those of `cell`, each kept ascending.
  void Refile(std::size_t c, std::uint16_t cell) {
    Filing& filing = *filing_;
    const auto self = static_cast<std::uint16_t>(c);
    if (cell != kUnfiled) {
      for (std::size_t block = 0; block < kBlocks; ++block) {
        // Grown by half again, not by one: reserve gives exactly what it is asked.
        std::vector<std::uint16_t>& list = filing.lists[Block(cell, block)];
        if (list.size() == list.capacity()) list.reserve(list.size() + list.size() / 2 + 8);
      }
    }
    const std::uint16_t old = filing.cell[c];
    if (old != kUnfiled) {
      for (std::size_t block = 0; block < kBlocks; ++block) {
        std::vector<std::uint16_t>& list = filing.lists[Block(old, block)];
        list.erase(std::lower_bound(list.begin(), list.end(), self));
      }
    }
    filing.cell[c] = cell;
    if (cell == kUnfiled) return;
    for (std::size_t block = 0; block < kBlocks; ++block) {
      std::vector<std::uint16_t>& list = filing.lists[Block(cell, block)];
      // Reserved above: the insertion cannot fail.
      list.insert(std::lower_bound(list.begin(), list.end(), self), self);
    }
  }

  // Every cluster in creation order. The box in x, which most clusters miss, is tested first:
  // the branch it takes is easily foretold.
  std::size_t FindInTurn(double x, double y) const {
    for (std::size_t c = 0; c < count_; ++c) {
      const double dx = centroid_x_[c] - x;
      if (std::abs(dx) <= radius_ && Passes(c, x, y)) return c;
    }
    return kMaxClusters;
  }

  // Lowers `best` to the first cluster of a list, below `best`, that the point joins: four at a
  // time, so that the walk meets few branches it cannot foretell.
  void Scan(const std::vector<std::uint16_t>& list, double x, double y, std::size_t& best) const {
    const std::uint16_t* ids = list.data();
    const std::size_t n = list.size();
    std::size_t k = 0;
    if (squares_) {
      for (; k + 4 <= n && ids[k] < best; k += 4) {
        // Sifted by the square alone, as when testing in turn.
        unsigned mask = 0;
        for (unsigned i = 0; i < 4; ++i) mask |= static_cast<unsigned>(SquareWithin(ids[k + i], x, y)) << i;
        for (; mask != 0; mask &= mask - 1) {
          const std::uint16_t candidate = ids[k + static_cast<unsigned>(__builtin_ctz(mask))];
          if (candidate >= best) return;
          if (PassesOnSquare(candidate, x, y)) {
            best = candidate;
            return;
          }
        }
      }
    }
    for (; k < n && ids[k] < best; ++k) {
      if (Passes(ids[k], x, y)) {
        best = ids[k];
        return;
      }
    }
  }

  bool SquareWithin(std::size_t c, double x, double y) const {
    const double dx = centroid_x_[c] - x, dy = centroid_y_[c] - y;
    return dx * dx + dy * dy <= rim_;
  }

  bool PassesOnSquare(std::size_t c, double x, double y) const {
    const double dx = centroid_x_[c] - x, dy = centroid_y_[c] - y;
    return (std::abs(dx) <= radius_) & (std::abs(dy) <= radius_) & (dx * dx + dy * dy <= rim_);
  }

  bool Passes(std::size_t c, double x, double y) const {
    if (squares_) return PassesOnSquare(c, x, y);
    const double dx = centroid_x_[c] - x, dy = centroid_y_[c] - y;
    return std::abs(dx) <= radius_ && std::abs(dy) <= radius_ && std::sqrt(dx * dx + dy * dy) < radius_;
  }

  // A coordinate in cells. The edges are moved off round numbers by an odd fraction of a cell:
  // a mesh of round spacing with a round radius would put the bounds of many points right on an
  // edge (one column in six at a spacing of R / 3), where they reach a third cell and a second
  // block. Any shift gives the same clusters: the cells only choose the lists a point scans.
  double CellUnits(double v) const { return v * scale_ + kShift; }
  static constexpr double kShift = 0.3819660112501051;

  // The cell of a coordinate, far values cut to a limit (which keeps the order of cells).
  std::int64_t Cell(double v) const {
    constexpr double kLimit = 0x1p60;
    const double cells = std::min(std::max(CellUnits(v), -kLimit), kLimit);
    const auto cell = static_cast<std::int64_t>(cells);  // towards zero: one less below zero
    return cell - static_cast<std::int64_t>(static_cast<double>(cell) > cells);
  }
  // The cells from `first` up to the one of the upper bound `v`, at least 1 and at most kFold.
  std::int64_t Cells(double v, std::int64_t first) const {
    // Mostly the bound lies in the next cell, told without finding its cell; the sum is exact
    // where cell numbers are.
    const double cells = CellUnits(v);
    if (std::abs(cells) < 0x1p52 && cells < static_cast<double>(first) + 2.0) return 1;
    return std::clamp<std::int64_t>(Cell(v) - first, 1, kFold);
  }
  static std::size_t Fold(std::int64_t cell) { return static_cast<std::size_t>(cell) & (kFold - 1); }

  double radius_;
  double scale_;  // cells per unit length
  bool joins_;
  bool fileable_;  // the radius allows cells
  bool squares_;   // the root test is made on the square against rim_
  double rim_ = 0;
  std::size_t count_ = 0;
  // The last point found and the cluster it joined.
  double last_x_ = std::numeric_limits<double>::quiet_NaN(), last_y_ = last_x_;
  std::size_t last_ = kMaxClusters;
  std::array<double, kMaxClusters> centroid_x_, centroid_y_;
  std::unique_ptr<Filing> filing_;  // none while the clusters are tested in turn
};

}  // namespace

ClusterOutcome FindClusters(std::span<const std::int32_t> ascending, std::span<const float> weights,
                            std::span<const double> points, double radius, double least_weight,
                            const ClusterSums& sums) {
  ClusterOutcome outcome;
  std::array<int, kMaxClusters> members;  // set as each cluster is opened
  auto finish = [&](bool overflow) {
    for (std::size_t c = 0; c < static_cast<std::size_t>(outcome.count); ++c) {
      sums.member_counts[c] = static_cast<float>(members[c]);
    }
    outcome.overflow = overflow;
    return outcome;
  };
  CentroidIndex centroids(radius);
  constexpr std::size_t kAhead = 16;  // the walk jumps through memory: fetch ahead
  for (std::size_t k = ascending.size(); k-- > 0;) {
    if (k >= kAhead) {
      const auto ahead = static_cast<std::size_t>(ascending[k - kAhead]);
      __builtin_prefetch(weights.data() + ahead);
      __builtin_prefetch(points.data() + 3 * ahead);
    }
    const auto p = static_cast<std::size_t>(ascending[k]);
    const float w = weights[p];
    if (!(w >= least_weight)) break;
    const double x = points[3 * p], y = points[3 * p + 1], z = points[3 * p + 2];
    std::size_t joined = centroids.Find(x, y);
    if (joined == kMaxClusters) {
      if (static_cast<std::size_t>(outcome.count) == kMaxClusters) return finish(true);
      joined = static_cast<std::size_t>(outcome.count++);
      members[joined] = 0;
    } else if (members[joined] >= kMaxClusterMembers) {
      return finish(true);
    }
    const double weight = w;
    members[joined] += 1;
    sums.weight_sums[joined] += weight;
    sums.coordinate_sums[3 * joined] += weight * x;
    sums.coordinate_sums[3 * joined + 1] += weight * y;
    sums.coordinate_sums[3 * joined + 2] += weight * z;
    centroids.Update(joined, sums.weight_sums[joined], sums.coordinate_sums[3 * joined],
                     sums.coordinate_sums[3 * joined + 1]);
  }
  return finish(false);
}

}  // namespace quorv::numlib
