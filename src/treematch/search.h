#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/refusal.h"
#include "photogrammetry/image_set.h"
#include "treematch/clusters.h"
#include "treematch/corr_store.h"
#include "treematch/search_state.h"

// The scoring and clustering steps of the tree-top chain over the search mesh.
namespace quorv::treematch {

// Why the mesh cannot be scored from the selected images (their indices, increasing): fewer
// than two, no mesh, or an image whose correlation slot was not computed for it (the message
// names the image). No value when it can.
std::optional<common::Refusal> BackProjectionRefusal(const photogrammetry::ImageSet& images,
                                                     std::span<const int> selected, const CorrStore& store,
                                                     const SearchState& search);

// The back-projection window of slot i: 1201 rows, the patch's first column, the upward row
// of its first row ((FullHeight - 1) - its row from the top), 1201 columns.
std::array<double, 4> BackProjectionWindow(const CorrSlot& slot, const photogrammetry::ImageRecord& image);

// Scores every mesh point from the selected images' correlation slots through the library
// (one call per image) and sorts them: Corr3D[k] = the geometric mean of (rho + 1) of mesh
// point k - 1, SortIndex their ascending order, MeshPointCount the mesh's size, and the mesh
// and slot generations they came from. Call only when BackProjectionRefusal has none.
void ComputeBackProjections(SearchState& search, const photogrammetry::ImageSet& images,
                            std::span<const int> selected, const CorrStore& store,
                            calc::CalcLibrary& library);

// Why the scores cannot be clustered: none, or scores of another mesh or of correlation images
// computed again since. No value when they can.
std::optional<common::Refusal> ClusteringRefusal(const SearchState& search, const CorrStore& store);

// The library's clustering of the scored mesh: fresh cluster arrays, the parameter block and
// the two zero-terminated names handed over. Sets ClusterCount (the result to the nearest
// whole number; -1 after an overflow) and the member counts, and returns the centroids of the
// clusters made (zero-weight clusters skipped; none after an overflow).
std::vector<ClusterCentroid> RunClustering(SearchState& search, calc::CalcLibrary& library,
                                           double xy_tolerance, double least_score,
                                           const std::string& vis_trees_name,
                                           const std::string& results_name);

// The node file's line of a cluster: "k,X,Y,Z" in the general number form.
std::string ClusterNodeLine(const ClusterCentroid& cluster);

}  // namespace quorv::treematch
