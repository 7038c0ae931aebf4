#include "kernels/clustering.h"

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
  for (std::size_t k = ascending.size(); k-- > 0;) {
    const auto p = static_cast<std::size_t>(ascending[k]);
    const float w = weights[p];
    if (!(w >= least_weight)) break;
    const double x = points[3 * p], y = points[3 * p + 1], z = points[3 * p + 2];
    std::size_t joined = kMaxClusters;
    for (std::size_t c = 0; c < static_cast<std::size_t>(outcome.count); ++c) {
      const double dx = sums.coordinate_sums[3 * c] / sums.weight_sums[c] - x;
      const double dy = sums.coordinate_sums[3 * c + 1] / sums.weight_sums[c] - y;
      if (std::abs(dx) <= radius && std::abs(dy) <= radius && std::sqrt(dx * dx + dy * dy) < radius) {
        joined = c;
        break;
      }
    }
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
  }
  return finish(false);
}

}  // namespace quorv::numlib
