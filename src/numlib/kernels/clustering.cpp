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

// The clusters' centroids (coordinate sums over weight sum, as the walk divides them) and a grid
// of cells of side R over the points' extent that lists the clusters whose centroid lies in each
// cell. A point can join only a cluster whose centroid lies within R of it in x and y, so only
// the cells around it (one more on each side for rounding) and the clusters whose centroid lies
// outside the grid or is not a number are tested; the first in creation order that passes wins,
// as when every cluster is tested in turn.
class CentroidIndex {
 public:
  CentroidIndex(std::span<const double> points, double radius) : radius_(radius) {
    const std::size_t count = points.size() / 3;
    if (!(radius > 0.0) || !std::isfinite(radius) || count == 0) return;
    double min_x = points[0], max_x = points[0], min_y = points[1], max_y = points[1];
    for (std::size_t p = 0; p < count; ++p) {
      const double x = points[3 * p], y = points[3 * p + 1];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    if (!std::isfinite(min_x) || !std::isfinite(min_y)) return;
    const double columns = std::floor((max_x - min_x) / radius) + 1;
    const double rows = std::floor((max_y - min_y) / radius) + 1;
    // Beyond a few cells a point the grid costs more than it saves: every cluster is tested.
    if (!(columns * rows <= static_cast<double>(count) + 64.0)) return;
    origin_x_ = min_x, origin_y_ = min_y;
    columns_ = static_cast<long long>(columns), rows_ = static_cast<long long>(rows);
    cells_.resize(static_cast<std::size_t>(columns_ * rows_));
  }

  // The first cluster, in creation order, that the point (x, y) joins; kMaxClusters for none.
  std::size_t Find(double x, double y) {
    std::size_t best = kMaxClusters;
    auto test = [&](std::size_t c) {
      if (c >= best) return;
      const double dx = centroid_x_[c] - x, dy = centroid_y_[c] - y;
      if (std::abs(dx) <= radius_ && std::abs(dy) <= radius_ && std::sqrt(dx * dx + dy * dy) < radius_)
        best = c;
    };
    if (cells_.empty()) {
      for (std::size_t c = 0; c < centroid_x_.size() && best == kMaxClusters; ++c) test(c);
      return best;
    }
    for (const std::size_t c : stray_) test(c);
    if (!std::isfinite(x) || !std::isfinite(y)) return best;
    const long long first_column = std::max(Column(x - radius_) - 1, 0LL);
    const long long last_column = std::min(Column(x + radius_) + 1, columns_ - 1);
    const long long first_row = std::max(Row(y - radius_) - 1, 0LL);
    const long long last_row = std::min(Row(y + radius_) + 1, rows_ - 1);
    for (long long row = first_row; row <= last_row; ++row) {
      for (long long column = first_column; column <= last_column; ++column) {
        for (const std::size_t c : cells_[static_cast<std::size_t>(row * columns_ + column)]) test(c);
      }
    }
    return best;
  }

  // Cluster c (a new one is the next number) now has these sums.
  void Update(std::size_t c, double weight_sum, double sum_x, double sum_y) {
    if (c == centroid_x_.size()) {
      centroid_x_.push_back(0), centroid_y_.push_back(0), place_.push_back(kUnplaced);
    }
    centroid_x_[c] = sum_x / weight_sum;
    centroid_y_[c] = sum_y / weight_sum;
    if (cells_.empty()) return;
    const std::size_t place = Place(centroid_x_[c], centroid_y_[c]);
    if (place == place_[c]) return;
    if (place_[c] != kUnplaced) {
      std::vector<std::size_t>& old_list = place_[c] == kNowhere ? stray_ : cells_[place_[c]];
      old_list.erase(std::find(old_list.begin(), old_list.end(), c));
    }
    (place == kNowhere ? stray_ : cells_[place]).push_back(c);
    place_[c] = place;
  }

 private:
  static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);  // listed as a stray
  static constexpr std::size_t kUnplaced = static_cast<std::size_t>(-2);

  // Cells counted from the grid's origin; far outside values are cut to a cell off the grid.
  long long Column(double x) const { return Cut(std::floor((x - origin_x_) / radius_)); }
  long long Row(double y) const { return Cut(std::floor((y - origin_y_) / radius_)); }
  static long long Cut(double cell) { return static_cast<long long>(std::clamp(cell, -2.0, 1e15)); }

  std::size_t Place(double x, double y) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return kNowhere;
    const long long column = Column(x), row = Row(y);
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return kNowhere;
    return static_cast<std::size_t>(row * columns_ + column);
  }

  double radius_;
  double origin_x_ = 0, origin_y_ = 0;
  long long columns_ = 0, rows_ = 0;
  std::vector<std::vector<std::size_t>> cells_;
  std::vector<std::size_t> stray_;
  std::vector<double> centroid_x_, centroid_y_;
  std::vector<std::size_t> place_;
};

}  // namespace

ClusterOutcome FindClusters(std::span<const std::int32_t> ascending, std::span<const float> weights,
                            std::span<const double> points, double radius, double least_weight,
                            const ClusterSums& sums) {
  ClusterOutcome outcome;
  std::array<int, kMaxClusters> members{};
  auto finish = [&](bool overflow) {
    for (std::size_t c = 0; c < static_cast<std::size_t>(outcome.count); ++c) {
      sums.member_counts[c] = static_cast<float>(members[c]);
    }
    outcome.overflow = overflow;
    return outcome;
  };
  CentroidIndex centroids(points, radius);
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
