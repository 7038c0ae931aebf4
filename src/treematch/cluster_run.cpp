/*
 * Runs one clustering of the tree-top search, from its settings to its output files. FindClusters
 * stores the tolerance and score limit in the shared State, rebuilds the parameter block from it,
 * hands the search and two file paths to RunClustering, and then reads search.ClusterCount to
 * choose between the overflow path and the normal one. The block has to be filled before
 * RunClustering; the centroids that come back feed the node file, the in-plot count and the
 * report.
 */
#include "treematch/cluster_run.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "treematch/search.h"

namespace quorv::treematch {
namespace {

// The local date and time as text, ten and eight characters.
std::pair<std::string, std::string> DateAndTime() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  char time[16];
  std::strftime(date, sizeof date, "%d.%m.%Y", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  return {date, time};
}

// A path that cannot be mapped, or a lookup that ends in an error, counts as no file: the
// error_code overload returns false instead of throwing.
bool ProgramFileExists(const std::string& program_path) {
  const std::optional<std::filesystem::path> file = common::TryMapPath(program_path);
  std::error_code error;
  return file && std::filesystem::exists(*file, error);
}

}  // namespace

ClusterFiles ClusterFilesIn(const std::string& data_directory) {
  return {data_directory + "\\MK_vis_trees.bin", data_directory + "\\MKres.bin"};
}

// The library reads these by position, and std::array fills absent trailing values with zeros, so
// dropping an entry would still compile but shift the ones after it.
std::array<double, kClusterParameterCount> ClusterParameterBlock(const State& state) {
  const PlotCentreRecord& centre = state.PlotCentre;
  const MatchRunRecord& run = state.MatchRun;
  return {centre.X,
          centre.Y,
          centre.Z,
          state.PlotRadius,
          1.3,
          3.0,
          static_cast<double>(run.SelectedImageCount),
          static_cast<double>(run.Reserved),
          run.TreeTopX,
          run.TreeTopY,
          run.TreeTopZ,
          run.Tw,
          run.EZA,
          run.Zd,
          run.fHDOM,
          run.Hlow,
          run.Mesh,
          run.TreeHeight};
}

ClusterReport FindClusters(State& state, calc::CalcLibrary& library, common::RandomSource& random,
                           const std::string& data_directory, double xy_tolerance, double least_score) {
  SearchState& search = state.search;
  state.ClusterXYTolerance = state.MatchRun.XYt = xy_tolerance;
  state.ClusterScoreLimit = state.MatchRun.Rl = least_score;
  std::tie(state.MatchRun.RunDate, state.MatchRun.RunTime) = DateAndTime();
  search.ClusterParameters = ClusterParameterBlock(state);
  const ClusterFiles files = ClusterFilesIn(data_directory);
  if (const std::optional<std::filesystem::path> results = common::TryMapPath(files.results)) {
    std::error_code error;
    // Only a missing file is created, with no lines; an existing one is left as it is here.
    if (!std::filesystem::exists(*results, error)) common::WriteTextLines(*results, {});
  }

  ClusterReport report;
  std::vector<ClusterCentroid> centroids =
      RunClustering(search, library, xy_tolerance, least_score, files.vis_trees, files.results);
  // Returns before a name is drawn, so an overflow does not advance `random`; the node file is
  // emptied so that an earlier run's centroids cannot pass for this one's.
  if (search.ClusterCount < 0) {
    search.results = {};
    common::WriteTextLines(common::MapPath(kClusterNodeFile), {});
    return report;
  }
  std::vector<std::string> lines;
  const PlotCircle plot{state.PlotCentre.X, state.PlotCentre.Y, state.PlotRadius};
  for (const ClusterCentroid& cluster : centroids) {
    lines.push_back(ClusterNodeLine(cluster));
    if (InsidePlot(plot, cluster.at.X, cluster.at.Y)) ++report.in_plot;
  }
  report.node_file_written = !common::WriteTextLines(common::MapPath(kClusterNodeFile), lines);
  report.centroids = std::move(centroids);

  report.tree_file_name = FreeEightDigitName(
      random, [](const std::string& candidate) { return ProgramFileExists(TreeFilePath(candidate)); });
  state.MatchRun.TreeFileName = report.tree_file_name;
  WriteTreeFileStub(report.tree_file_name, 0.0);
  return report;
}

}  // namespace quorv::treematch
