#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The index sort of scores and the greedy clustering of scored points.
namespace quorv::numlib {

// Fills `order` (as long as `values`) with the positions 0..n-1 of `values` in ascending order
// of their values, without moving them: an index quicksort with median-of-three pivots,
// insertion sort for ranges of at most seven and a stack of pending ranges that keeps the
// larger part of each partition. Equal values keep the order these steps give them, which the
// clustering depends on.
void IndexSort(std::span<const float> values, std::span<std::int32_t> order);

inline constexpr std::size_t kMaxClusters = 2000;
inline constexpr int kMaxClusterMembers = 1999;

// The caller's running sums of the clusters, cluster c (from 0) at weight_sums[c],
// coordinate_sums[3c .. 3c + 2] and member_counts[c]; each holds kMaxClusters clusters.
struct ClusterSums {
  std::span<double> weight_sums;
  std::span<double> coordinate_sums;
  std::span<float> member_counts;
};

struct ClusterOutcome {
  std::int32_t count = 0;  // clusters made
  bool overflow = false;   // stopped by a 2001st cluster or a 2000th member
};

// Walks `ascending` (point positions from 0, lightest first) from its end: each point with
// weight at least `least_weight` (a weight that is not a number stops the walk, as the first
// lighter one does) joins the first cluster, in creation order, whose centroid (coordinate sums
// over weight sum at that moment) lies within `radius` in x and in y and strictly nearer than
// `radius` horizontally, adding its weight and weight times X, Y, Z; otherwise it opens a new
// cluster. Z takes no part in the test. A point that would open cluster 2001 or be a cluster's
// 2000th member stops the walk with `overflow`. The member counts of the clusters made are
// written on every path; sums already added stay. `points` holds X, Y, Z of point p at 3p.
ClusterOutcome FindClusters(std::span<const std::int32_t> ascending, std::span<const float> weights,
                            std::span<const double> points, double radius, double least_weight,
                            const ClusterSums& sums);

}  // namespace quorv::numlib
