#include "kernels/clustering.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// The clusters' centroids (coordinate sums over weight sum, as the walk divides them), cached
// until the cluster changes and filed by square cells of side 2R. A point can join only a
// cluster whose centroid lies within R of it in x and in y: in the two cells along each axis
// from the cell of its lower bounds (three when the rounding margin reaches a third). So each
// block of 2 x 2 cells lists the clusters whose centroid lies in it, and a cluster is listed in
// the four blocks that hold its cell; the blocks are folded onto a fixed table of buckets, so
// that neither the points' extent nor a pass over them is needed. Lists are kept in ascending
// order: the first cluster of a list that passes is the lowest number there that passes, and the
// lowest over the point's lists is the first in creation order that passes, as when every
// cluster is tested in turn. A centroid or a point that is not finite can never pass the test
// and is not filed.
class CentroidIndex {
 public:
  explicit CentroidIndex(double radius) : radius_(radius) {
    scale_ = 1.0 / (2.0 * radius);
    // A radius that is not positive (or not a number) lets nothing join; one so large or small
    // that the cells cannot be sized leaves every cluster to be tested in turn.
    joins_ = radius > 0.0;
    filed_ = joins_ && std::isfinite(2.0 * radius) && std::isfinite(scale_) && scale_ > 0.0;
    if (filed_) head_.fill(kNone);
    squares_ = radius >= 0x1p-400 && radius <= 0x1p400;
    if (squares_) rim_ = RimOfRadius(radius);
  }

  // The first cluster, in creation order, that the point (x, y) joins; kMaxClusters for none.
  std::size_t Find(double x, double y) const {
    std::size_t best = kMaxClusters;
    if (!joins_) return best;
    if (!filed_) {
      for (std::size_t c = 0; c < count_; ++c) {
        if (Passes(c, x, y)) return c;
      }
      return best;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) return best;
    // The cells of every centroid that can pass: the test allows |dx| up to R and the rounding
    // of dx, and a cell number never falls as its coordinate grows, so the cells of the bounds
    // widened by far more than any rounding hold all of them. A block covers two cells along
    // each axis; a third needs the next block too.
    const double margin_x = radius_ + 1e-9 * (std::abs(x) + radius_);
    const double margin_y = radius_ + 1e-9 * (std::abs(y) + radius_);
    const std::int64_t first_column = Cell(x - margin_x), first_row = Cell(y - margin_y);
    const std::int64_t columns = std::clamp<std::int64_t>(Cell(x + margin_x) - first_column, 1, kFold);
    const std::int64_t rows = std::clamp<std::int64_t>(Cell(y + margin_y) - first_row, 1, kFold);
    for (std::int64_t row = 0; row < rows; ++row) {
      for (std::int64_t column = 0; column < columns; ++column) {
        Scan(head_[Fold(first_row + row) * kFold + Fold(first_column + column)], x, y, best);
      }
    }
    return best;
  }

  // Cluster c (a new one is the next number) now has these sums.
  void Update(std::size_t c, double weight_sum, double sum_x, double sum_y) {
    if (c == count_) cell_[count_++] = kUnfiled;
    centroid_x_[c] = sum_x / weight_sum;
    centroid_y_[c] = sum_y / weight_sum;
    if (!filed_) return;
    std::size_t cell = kUnfiled;
    if (std::isfinite(centroid_x_[c]) && std::isfinite(centroid_y_[c])) {
      cell = Fold(Cell(centroid_y_[c])) * kFold + Fold(Cell(centroid_x_[c]));
    }
    if (cell == cell_[c]) return;
    if (cell_[c] != kUnfiled) {
      for (std::size_t node = kBlocks * c; node < kBlocks * (c + 1); ++node) {
        const std::int16_t before = previous_[node], after = next_[node];
        (before == kNone ? head_[Block(cell_[c], node)] : next_[static_cast<std::size_t>(before)]) = after;
        if (after != kNone) previous_[static_cast<std::size_t>(after)] = before;
      }
    }
    cell_[c] = cell;
    if (cell == kUnfiled) return;
    for (std::size_t node = kBlocks * c; node < kBlocks * (c + 1); ++node) Insert(node, Block(cell, node));
  }

 private:
  static constexpr std::size_t kFold = 32;   // cells along each axis (a power of two)
  static constexpr std::size_t kBlocks = 4;  // blocks that hold a cell: a cluster's list nodes
  static constexpr std::int16_t kNone = -1;
  // List nodes are numbered in 16 bits.
  static_assert(kBlocks * kMaxClusters <= 32767, "a cluster's list nodes need 16-bit numbers");
  static constexpr std::size_t kUnfiled = kFold * kFold;

  // The bucket of the block that starts at the (folded) cell, or one cell before it in x
  // (node bit 0) and in y (node bit 1): the block of list node `node` of a cluster in `cell`.
  static std::size_t Block(std::size_t cell, std::size_t node) {
    const std::size_t column = (cell - (node & 1)) & (kFold - 1);
    const std::size_t row = (cell / kFold - (node >> 1 & 1)) & (kFold - 1);
    return row * kFold + column;
  }

  // Links a cluster's list node into a bucket's list, in ascending order of clusters.
  void Insert(std::size_t node, std::size_t bucket) {
    const auto self = static_cast<std::int16_t>(node);
    std::int16_t before = kNone, after = head_[bucket];
    while (after != kNone && static_cast<std::size_t>(after) / kBlocks < node / kBlocks) {
      before = after;
      after = next_[static_cast<std::size_t>(after)];
    }
    previous_[node] = before;
    next_[node] = after;
    if (after != kNone) previous_[static_cast<std::size_t>(after)] = self;
    (before == kNone ? head_[bucket] : next_[static_cast<std::size_t>(before)]) = self;
  }

  // Lowers `best` to the first cluster of a list, below `best`, that the point joins.
  void Scan(std::int16_t node, double x, double y, std::size_t& best) const {
    for (; node != kNone; node = next_[static_cast<std::size_t>(node)]) {
      const std::size_t cluster = static_cast<std::size_t>(node) / kBlocks;
      if (cluster >= best) return;
      if (Passes(cluster, x, y)) {
        best = cluster;
        return;
      }
    }
  }

  bool Passes(std::size_t c, double x, double y) const {
    const double dx = centroid_x_[c] - x, dy = centroid_y_[c] - y;
    const bool box = (std::abs(dx) <= radius_) & (std::abs(dy) <= radius_);
    // On the square the three tests take one branch, which the walk cannot foretell.
    if (squares_) return box & (dx * dx + dy * dy <= rim_);
    return box && std::sqrt(dx * dx + dy * dy) < radius_;
  }

  // The cell of a coordinate, far values cut to a limit (which keeps the order of cells).
  std::int64_t Cell(double v) const {
    constexpr double kLimit = 0x1p60;
    const double cells = std::min(std::max(v * scale_, -kLimit), kLimit);
    const auto cell = static_cast<std::int64_t>(cells);  // towards zero: one less below zero
    return cell - static_cast<std::int64_t>(static_cast<double>(cell) > cells);
  }
  static std::size_t Fold(std::int64_t cell) { return static_cast<std::size_t>(cell) & (kFold - 1); }

  double radius_;
  double scale_;  // cells per unit length
  bool joins_;
  bool filed_;
  bool squares_;  // the root test is made on the square against rim_
  double rim_ = 0;
  std::size_t count_ = 0;
  std::array<std::int16_t, kFold * kFold> head_;
  // Per cluster: centroid and (folded) cell; per list node: its neighbours in its list.
  std::array<double, kMaxClusters> centroid_x_, centroid_y_;
  std::array<std::size_t, kMaxClusters> cell_;
  std::array<std::int16_t, kBlocks * kMaxClusters> next_, previous_;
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
