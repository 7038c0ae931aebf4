/*
 * Turns the clustering's sums into centroids, pairs them with the field trees of the plot and
 * makes names for tree files. ClusterCentroids divides the sums by their weights;
 * MatchTreesToClusters takes such centroids and the records ReadPlotTrees gives, and assigns them
 * greedily, with InsidePlot as the test for both. The functions keep no state between calls, but
 * drawing names advances the random source passed in.
 */
#include "treematch/clusters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>

namespace quorv::treematch {

std::vector<ClusterCentroid> ClusterCentroids(std::span<const double> weight_sums,
                                              std::span<const double> coordinate_sums, int count) {
  std::vector<ClusterCentroid> centroids;
  // Entry 0 of the sums is not used. std::cmp_less_equal compares by value, so a count of -1 gives
  // no centroids, where a plain comparison would turn it into a huge unsigned number.
  for (std::size_t c = 1; std::cmp_less_equal(c, count); ++c) {
    if (c >= weight_sums.size() || 3 * c + 2 >= coordinate_sums.size()) break;
    const double w = weight_sums[c];
    // Skipping keeps the library's numbering: weights 2, 0 and 4 for clusters 1 to 3 give
    // centroids numbered 1 and 3. The negated test also drops a NaN weight.
    if (!(w > 0.0)) continue;
    ClusterCentroid centroid;
    centroid.number = static_cast<int>(c);
    centroid.at = {coordinate_sums[3 * c] / w, coordinate_sums[3 * c + 1] / w,
                   coordinate_sums[3 * c + 2] / w};
    centroids.push_back(centroid);
  }
  return centroids;
}

bool InsidePlot(const PlotCircle& plot, double X, double Y) {
  return std::hypot(X - plot.X, Y - plot.Y) <= plot.radius;
}

std::vector<viewer::FieldTreeRecord> ReadPlotTrees(const std::filesystem::path& file,
                                                   const heightmodels::RasterHeightModels& models) {
  std::string extension = file.extension().string();
  // std::tolower is undefined for most negative values, which a plain char can hold, hence the
  // unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  if (extension == ".bin") return viewer::ReadBinaryTreeFile(file).records;
  return viewer::MakeFieldTreeRecords(viewer::ReadFieldPlotTreeFile(file), [&models](double X, double Y) {
    return heightmodels::GetRasterDemZ(models, X, Y);
  });
}

MatchResults MatchTreesToClusters(std::span<const ClusterCentroid> clusters,
                                  std::span<const viewer::FieldTreeRecord> trees, const PlotCircle& plot,
                                  double xy_tolerance) {
  MatchResults results;
  for (const ClusterCentroid& cluster : clusters) {
    MatchedClusterRecord record;
    record.Included = InsidePlot(plot, cluster.at.X, cluster.at.Y);
    record.X = cluster.at.X;
    record.Y = cluster.at.Y;
    record.Z = cluster.at.Z;
    results.MatchedClusters.push_back(record);
  }
  for (const viewer::FieldTreeRecord& tree : trees) {
    if (!InsidePlot(plot, tree.X, tree.Y)) continue;
    MatchedTreeRecord record;
    record.Diameter = tree.d;
    record.Height = tree.h;
    record.X = tree.X;
    record.Y = tree.Y;
    record.Z = tree.Ztop;
    record.ElevationA = tree.Zbase;
    record.ElevationB = tree.Zground;
    record.Included = tree.c3 >= 0;
    results.MatchedTrees.push_back(record);
  }
  // Sorts indices, not records, so MatchedTrees stays in file order while the tallest trees choose
  // first. With a tolerance of 2, a 25 m tree 1.5 from a cluster takes it before a 20 m tree 0.5
  // away, which then needs another cluster.
  std::vector<std::size_t> order(results.MatchedTrees.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return results.MatchedTrees[a].Height > results.MatchedTrees[b].Height;
  });
  for (const std::size_t t : order) {
    MatchedTreeRecord& tree = results.MatchedTrees[t];
    if (!tree.Included) continue;
    std::optional<std::size_t> nearest;
    double nearest_distance = 0.0;
    for (std::size_t c = 0; c < clusters.size(); ++c) {
      // MatchedClusters was filled one for one from `clusters`, so index c means the same cluster
      // in both.
      if (results.MatchedClusters[c].Matched) continue;
      const double distance = std::hypot(clusters[c].at.X - tree.X, clusters[c].at.Y - tree.Y);
      if (!(distance <= xy_tolerance)) continue;
      // Clusters come in their numbers' order: only a strictly nearer one replaces.
      if (!nearest || distance < nearest_distance) {
        nearest = c;
        nearest_distance = distance;
      }
    }
    if (!nearest) continue;
    const ClusterCentroid& cluster = clusters[*nearest];
    results.MatchedClusters[*nearest].Matched = true;
    tree.Matched = true;
    tree.RefX = cluster.at.X;
    tree.RefY = cluster.at.Y;
    tree.RefZ = cluster.at.Z;
  }
  return results;
}

// A draw of 0.0009765625 gives 97656.25, floored to 97656 and padded to 00097656. The min keeps
// the unsigned subtraction from wrapping should the text exceed eight digits.
std::string MakeRandomEightDigitName(common::RandomSource& random) {
  const auto value = static_cast<std::uint32_t>(std::floor(random.Uniform() * 1e8));
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const std::string text(digits, end);
  return std::string(8 - std::min<std::size_t>(8, text.size()), '0') + text;
}

std::string FreeEightDigitName(common::RandomSource& random,
                               const std::function<bool(const std::string&)>& taken) {
  for (;;) {
    std::string name = MakeRandomEightDigitName(random);
    if (!taken(name)) return name;
  }
}

std::string TreeFilePath(const std::string& name) { return "c:\\data\\" + name + ".tr"; }

void WriteTreeFileStub(const std::string& /*name*/, double /*value*/) {}

}  // namespace quorv::treematch
