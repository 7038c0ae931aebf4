/*
 * Scores the points of a search mesh against the correlation images of the selected images and
 * groups the scored points into clusters. ComputeBackProjections fills the scores and their sort
 * index in SearchState, and RunClustering reads them from there, so the order is fixed:
 * BackProjectionRefusal, ComputeBackProjections, ClusteringRefusal, RunClustering. The two refusal
 * functions change nothing; they compare generation numbers and orientations to detect inputs that
 * have changed in the meantime. The heavy numerical work is done by CalcLibrary through raw
 * pointers, so array sizes and index bases must match on both sides.
 */
#include "treematch/search.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/conversions.h"
#include "common/number_format.h"
#include "treematch/mesh.h"

namespace quorv::treematch {

namespace {

// MeshCoordinates hands the records to the library as one flat array of doubles; padding or a
// further field would shift every point after the first.
static_assert(sizeof(photogrammetry::XyzRecord) == 3 * sizeof(double),
              "mesh points are three packed doubles");

// The pointer refers to the vector's own storage and is valid only until the mesh is resized or
// replaced.
const double* MeshCoordinates(const std::vector<photogrammetry::XyzRecord>& mesh) {
  return reinterpret_cast<const double*>(mesh.data());
}

}  // namespace

std::optional<common::Refusal> BackProjectionRefusal(const photogrammetry::ImageSet& images,
                                                     std::span<const int> selected, const CorrStore& store,
                                                     const SearchState& search) {
  if (selected.size() < 2)
    return common::Refusal{"Select at least two images (with their correlation images) to score the mesh"};
  if (search.SearchMesh.empty()) return common::Refusal{"No XYZ-point set: create it first"};
  for (const int i : selected) {
    // An index outside the image list throws here instead of yielding a refusal.
    const photogrammetry::ImageRecord& image = images.ImageRecords.at(static_cast<std::size_t>(i));
    const CorrSlot& slot = store.Slot(i);
    // Slots are found by list position, so a filled slot may belong to another image that held the
    // position earlier. The orientation must match as well, because cells computed under an older
    // one would be sampled at the wrong places.
    if (!slot.Filled || slot.ImageId != image.ImageId || !(slot.Orientation == OrientationOf(image))) {
      return common::Refusal{"Image " + common::FormatGeneral(image.ImageId) +
                             " has no correlation image of its own: compute the correlation images first"};
    }
  }
  return std::nullopt;
}

std::array<double, 4> BackProjectionWindow(const CorrSlot& slot, const photogrammetry::ImageRecord& image) {
  // The row offset is turned round to count from the opposite edge of the image: with FullHeight
  // 1000 and RowOffset 200 the third value is 999 - 200 = 799.
  return {static_cast<double>(CorrStore::kSide), slot.ColumnOffset, (image.FullHeight - 1.0) - slot.RowOffset,
          static_cast<double>(CorrStore::kSide)};
}

void ComputeBackProjections(SearchState& search, const photogrammetry::ImageSet& images,
                            std::span<const int> selected, const CorrStore& store,
                            calc::CalcLibrary& library) {
  const std::size_t n = search.SearchMesh.size();
  const auto count = static_cast<std::int32_t>(n);
  // Scores count from 1 and element 0 is unused, hence n + 1 entries, while product and rho count
  // from 0.
  std::vector<float> corr(n + 1, 0.0f);
  std::vector<float> product(n, 0.0f);
  // Slots that are not selected keep 0, which ClusteringRefusal takes as "not used".
  search.ScoredSlotGenerations = {};
  for (std::size_t m = 0; m < selected.size(); ++m) {
    const int i = selected[m];
    const photogrammetry::ImageRecord& image = images.ImageRecords.at(static_cast<std::size_t>(i));
    const CorrSlot& slot = store.Slot(i);
    // A0 and B0 close their triples, so the array does not follow the index order.
    const double io[6] = {image.A1, image.A2, image.A0, image.B1, image.B2, image.B0};
    const double eo[7] = {image.Omega, image.Phi, image.Kappa,         image.X0,
                          image.Y0,    image.Z0,  image.CameraConstant};
    const std::array<double, 4> window = BackProjectionWindow(slot, image);
    library.ComputeBkProj(i, count, io, eo, window.data(), corr.data() + 1,
                          MeshCoordinates(search.SearchMesh), store.Cells().data());
    const std::span<const float> rho(corr.data() + 1, n);
    // The first image sets the product and each later one multiplies into it, so a point's score
    // depends on all selected images together.
    if (m == 0) {
      StartScoreProduct(rho, product);
    } else {
      MultiplyScoreProduct(rho, product);
    }
    // Cleared so that no value of this image can remain in the buffer for the next one.
    std::fill(corr.begin(), corr.end(), 0.0f);
    search.ScoredSlotGenerations[static_cast<std::size_t>(i)] = slot.Generation;
  }
  const int images_used = static_cast<int>(selected.size());
  for (std::size_t k = 0; k < n; ++k) corr[k + 1] = ScoreFromProduct(product[k], images_used);
  // After the move the local vector must not be used; the sort below reads the scores from the
  // search state.
  search.Corr3D = std::move(corr);
  search.SortIndex.assign(n + 1, 0);
  search.MeshPointCount = count;
  library.Indexx(count, search.Corr3D.data(), search.SortIndex.data());
  // Set last, once scores and sort index are both in place, to tie them to this mesh.
  search.ScoredMeshGeneration = search.MeshGeneration;
}

std::optional<common::Refusal> ClusteringRefusal(const SearchState& search, const CorrStore& store) {
  // Generation 0 stands for "never scored". The size checks also catch a mesh whose point count no
  // longer fits the scores.
  const bool scored =
      search.ScoredMeshGeneration != 0 && search.ScoredMeshGeneration == search.MeshGeneration &&
      search.Corr3D.size() == search.SearchMesh.size() + 1 && search.SortIndex.size() == search.Corr3D.size();
  if (!scored)
    return common::Refusal{"No scores of the current XYZ-point set: compute the back-projections first"};
  for (int i = 0; i < CorrStore::kSlots; ++i) {
    const std::uint64_t used = search.ScoredSlotGenerations[static_cast<std::size_t>(i)];
    // A slot scored at generation 5 and now at 6 has been refilled, so its share in the scores is
    // out of date.
    if (used != 0 && store.Slot(i).Generation != used) {
      return common::Refusal{
          "The correlation images changed after the back-projections: compute the back-projections again"};
    }
  }
  return std::nullopt;
}

std::vector<ClusterCentroid> RunClustering(SearchState& search, calc::CalcLibrary& library,
                                           double xy_tolerance, double least_score,
                                           const std::string& vis_trees_name,
                                           const std::string& results_name) {
  // Zeroed on each run so that sums and weights of an earlier clustering do not add to this one.
  search.ClusterSum.assign(3 * kClusterEntries, 0.0);
  search.ClusterWeight.assign(kClusterEntries, 0.0);
  search.ClusterStats.assign(kClusterEntries, 0.0f);
  std::vector<float> counts(kClusterEntries + 1, 0.0f);
  std::int32_t scratch = 0;
  const double result = library.FindClusters(
      search.MeshPointCount, xy_tolerance, least_score, search.ClusterParameters.data(),
      search.SortIndex.data(), search.Corr3D.data(), &scratch, MeshCoordinates(search.SearchMesh),
      search.ClusterWeight.data(), search.ClusterSum.data(), counts.data(), vis_trees_name.c_str(),
      results_name.c_str());
  const double rounded = common::RoundHalfEven(result);
  // The finite test must precede the cast, since converting NaN to int is undefined. A result of
  // -7 becomes -1 and 2500 becomes 2000.
  search.ClusterCount = std::isfinite(rounded) ? static_cast<int>(std::clamp(rounded, -1.0, 2000.0)) : -1;
  // A negative count means failure and gives an empty list, with ClusterStats left at zero. A
  // count of 0 is a valid result and goes on.
  if (search.ClusterCount < 0) return {};
  // Clusters are numbered from 1, so entry 0 stays unused.
  for (std::size_t k = 1; std::cmp_less_equal(k, search.ClusterCount); ++k)
    search.ClusterStats[k] = counts[k];
  return ClusterCentroids(search.ClusterWeight, search.ClusterSum, search.ClusterCount);
}

// The fields are number, X, Y and Z, without spaces or a line end; the caller has to add the
// latter if it needs one.
std::string ClusterNodeLine(const ClusterCentroid& cluster) {
  return std::to_string(cluster.number) + "," + common::FormatGeneral(cluster.at.X) + "," +
         common::FormatGeneral(cluster.at.Y) + "," + common::FormatGeneral(cluster.at.Z);
}

}  // namespace quorv::treematch
