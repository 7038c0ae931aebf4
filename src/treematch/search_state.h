#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "photogrammetry/image_record.h"
#include "photogrammetry/records.h"
#include "treematch/results.h"

namespace quorv::treematch {

// The last clustering's arrays: cluster k (1 .. 2000) at element k, element 0 unused.
inline constexpr std::size_t kClusterEntries = 2001;
inline constexpr std::size_t kClusterParameterCount = 18;

// The search part of the tree-top chain: the mesh, its scores, the clusters and the results
// tables, each kept until its command runs again.
struct SearchState {
  // The candidate tree tops, x outermost, then y, then height.
  std::vector<photogrammetry::XyzRecord> SearchMesh;
  // Each mesh made takes the next number (0: none yet).
  std::uint64_t MeshGeneration = 0;

  // Scores: Corr3D[k] of mesh point k - 1 (element 0 is 0); SortIndex[1 .. N] the point numbers
  // in ascending order of score.
  std::vector<float> Corr3D;
  std::vector<std::int32_t> SortIndex;
  std::int32_t MeshPointCount = 0;
  // What the scores were computed from: the mesh's number, and per image slot the generation
  // of its correlation image (0 for a slot not used).
  std::uint64_t ScoredMeshGeneration = 0;
  std::array<std::uint64_t, photogrammetry::kMaxViews> ScoredSlotGenerations{};

  // Clusters of the last run (ClusterSum X, Y, Z of cluster k at 3k .. 3k + 2).
  std::vector<double> ClusterSum;
  std::vector<double> ClusterWeight;
  std::vector<float> ClusterStats;  // member counts
  int ClusterCount = 0;             // -1 after an overflow
  std::array<double, kClusterParameterCount> ClusterParameters{};

  // The results window's tables.
  MatchResults results;
};

}  // namespace quorv::treematch
