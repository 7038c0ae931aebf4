#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/random.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/records.h"
#include "treematch/results.h"
#include "viewer/field_plot.h"

// Tree-top candidates from the clustering, and their match with the plot's field trees.
namespace quorv::treematch {

// One cluster of the run: its number (from 1) and its score-weighted centroid.
struct ClusterCentroid {
  int number = 0;
  photogrammetry::XyzRecord at;
};

// The centroids of clusters 1 .. count from the library's sums: cluster c's weight at
// weight_sums[c], its weighted X, Y, Z at coordinate_sums[3c .. 3c + 2]. A cluster whose weight
// is not above 0 has no centroid and is skipped. count is bounded by the arrays.
std::vector<ClusterCentroid> ClusterCentroids(std::span<const double> weight_sums,
                                              std::span<const double> coordinate_sums, int count);

// Whether (X, Y) lies within (at most) the plot circle's radius of its centre.
bool InsidePlot(const PlotCircle& plot, double X, double Y);

// The plot's field trees, read whole: a BinaryTreeFile when the name ends in ".bin" (in any
// case), else a FieldPlotTreeFile brought into map coordinates, each tree's ground height taken
// from the raster DEM. Throws common::InputError with the reader's message.
std::vector<viewer::FieldTreeRecord> ReadPlotTrees(const std::filesystem::path& file,
                                                   const heightmodels::RasterHeightModels& models);

// The results tables of a run:
// - MatchedClusters: every centroid, Included when it lies within the plot circle;
// - MatchedTrees: the trees within the plot circle (Z the top, ElevationA the field's ground
//   height, ElevationB the DEM's), Included unless c3 is negative;
// - included trees, tallest first (file order on equal heights), each take the nearest
//   cluster not yet taken, included or not, at a horizontal distance of at most
//   `xy_tolerance` (the lower number on equal distances); both are marked Matched and the
//   tree's RefX, RefY, RefZ get the centroid.
MatchResults MatchTreesToClusters(std::span<const ClusterCentroid> clusters,
                                  std::span<const viewer::FieldTreeRecord> trees, const PlotCircle& plot,
                                  double xy_tolerance);

// ---------------------------------------------------------------------------------------------
// Names of tree files.

// Eight digits from the next draw u of the program's sequence: floor(u * 10^8), leading zeros.
std::string MakeRandomEightDigitName(common::RandomSource& random);

// Draws names until `taken` answers false for one, and returns it.
std::string FreeEightDigitName(common::RandomSource& random,
                               const std::function<bool(const std::string&)>& taken);

// The tree file of a name: "c:\data\<name>.tr".
std::string TreeFilePath(const std::string& name);

// The tree file's writer: it has nothing to write yet.
void WriteTreeFileStub(const std::string& name, double value);

}  // namespace quorv::treematch
