// The tree-top chain from the search mesh on: "Create XYZ-point set", "Compute
// Back-projections" and "Find clusters", which also fills the results window's tables.
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QString>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "heightmodels/raster_model.h"
#include "session/session.h"
#include "treematch/clusters.h"
#include "treematch/marks.h"
#include "treematch/mesh.h"
#include "treematch/search.h"
#include "treematch/state.h"
#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"
#include "ui/treematch/tree_top_matching.h"
#include "viewer/jet_color_map.h"

namespace quorv::shell {
namespace {

constexpr const char* kClusterNodeFile = "c:\\data\\testi_89_manual2.nod";
constexpr const char* kPlotTreesTitle = "Trees of the plot";
constexpr const char* kPlotTreesFilter = "Tree data files (*.bin)|*.bin|3D-data files (*.txt)|*.txt";

// The date and time as text, ten and eight characters.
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

}  // namespace

void Form1::Create_XYZ_Point_Set_Click() {
  treematch::State& tm = session_.tree_match;
  if (std::abs(tm.PlotCentre.X) < 1 || std::abs(tm.PlotCentre.Y) < 1) {
    ui_.Message("Are the plotcenter values ok?");
    return;
  }
  const std::optional<double> fHDOM = ReadParameterBox(*this, treematch::Parameter::fHDOM);
  if (!fHDOM) return;
  const std::optional<double> Hlow = ReadParameterBox(*this, treematch::Parameter::Hlow);
  if (!Hlow) return;
  const std::optional<double> mesh_step = ReadParameterBox(*this, treematch::Parameter::Mesh);
  if (!mesh_step) return;

  const photogrammetry::XyzRecord& solution = session_.solution.SolutionXYZ;
  tm.TreeHeightAtSolution =
      solution.Z - heightmodels::GetRasterDemZ(session_.height_models, solution.X, solution.Y);
  tm.MatchRun.TreeHeight = tm.TreeHeightAtSolution;
  tm.MatchRun.fHDOM = *fHDOM;
  tm.MeshBottomFraction = tm.MatchRun.Hlow = *Hlow;
  tm.MatchRun.Mesh = *mesh_step;

  treematch::MeshRequest request;
  request.Xc = tm.PlotCentre.X;
  request.Yc = tm.PlotCentre.Y;
  request.width_x = request.width_y = treematch::MeshWidth(tm.PatchExtent);
  request.fHDOM = *fHDOM;
  request.Hlow = *Hlow;
  request.step_x = request.step_y = request.step_z = *mesh_step;
  request.rotation = tm.PlotCentre.Rotation;
  Label10->setText("Computing 3D-pointmesh...");
  std::variant<std::vector<photogrammetry::XyzRecord>, treematch::MeshRefusal> built;
  {
    LongWork work(runner_);
    runner_.LetPaintsThrough();
    built = treematch::BuildSearchMesh(session_.height_models, request);
  }
  if (const auto* refusal = std::get_if<treematch::MeshRefusal>(&built)) {
    Label10->setText("No 3D-pointmesh");
    ui_.Message(refusal->message);
    return;
  }
  treematch::SearchState& search = tm.search;
  search.SearchMesh = std::get<std::vector<photogrammetry::XyzRecord>>(std::move(built));
  ++search.MeshGeneration;
  Label10->setText(
      Text("3D-pointmesh computed, meanheight: " + common::FormatPattern(tm.TreeHeightAtSolution, "#.# m")));
}

void Form1::Compute_Back_Projections_Click() {
  treematch::State& tm = session_.tree_match;
  const photogrammetry::ImageSet& images = session_.images;
  std::vector<int> selected;
  for (int i = 0; i < std::min<int>(images.ImageCount, kMaxViews); ++i) {
    if (Check1[i]->isChecked()) selected.push_back(i);
  }
  if (const std::optional<std::string> refusal =
          treematch::BackProjectionRefusal(images, selected, tm.corr_store, tm.search)) {
    ui_.Message(*refusal);
    return;
  }
  tm.MatchRun.SelectedImageCount = static_cast<std::int16_t>(selected.size());
  for (std::size_t m = 0; m < selected.size(); ++m) {
    const photogrammetry::ImageRecord& image = images.ImageRecords[static_cast<std::size_t>(selected[m])];
    tm.MatchRun.ImageRows[m] = {image.ImageId, image.SunAzimuth, image.SunElevation,
                                image.X0,      image.Y0,         image.Z0};
  }
  {
    LongWork work(runner_);
    runner_.LetPaintsThrough();
    treematch::ComputeBackProjections(tm.search, images, selected, tm.corr_store, calc_);
  }
  // The well-scored points in the ramp's colours; the scores stand without the ramp.
  try {
    const viewer::JetColorMap ramp =
        viewer::ReadJetColorMap(common::MapPath(std::string(viewer::kJetColorMapFile)));
    DrawOnTiles(treematch::ScoreMarkOps(images, session_.view, tm.search.SearchMesh, tm.search.Corr3D, ramp));
  } catch (const common::InputError& error) {
    ui_.Message(std::string("The scores are not marked: ") + error.what());
  }
  Label10->setText("3D-correlation computed and sorted, ready for tree top extraction");
}

void Form1::Find_clusters_Click() {
  treematch::State& tm = session_.tree_match;
  treematch::SearchState& search = tm.search;
  const std::optional<double> xy_tolerance = ReadParameterBox(*this, treematch::Parameter::XYt);
  if (!xy_tolerance) return;
  const std::optional<double> least_score = ReadParameterBox(*this, treematch::Parameter::Rl);
  if (!least_score) return;
  if (const std::optional<std::string> refusal = treematch::ClusteringRefusal(search, tm.corr_store)) {
    ui_.Message(*refusal);
    return;
  }
  tm.ClusterXYTolerance = tm.MatchRun.XYt = *xy_tolerance;
  tm.ClusterScoreLimit = tm.MatchRun.Rl = *least_score;
  std::tie(tm.MatchRun.RunDate, tm.MatchRun.RunTime) = DateAndTime();

  const treematch::PlotCentreRecord& centre = tm.PlotCentre;
  DrawOnTiles(treematch::PlotCircleOps(session_.images, session_.view, {centre.X, centre.Y, centre.Z},
                                       tm.PlotRadius));
  const treematch::MatchRunRecord& run = tm.MatchRun;
  search.ClusterParameters = {centre.X,
                              centre.Y,
                              centre.Z,
                              tm.PlotRadius,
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
  const std::string vis_trees = session_.DataDirectory + "\\MK_vis_trees.bin";
  const std::string results_file = session_.DataDirectory + "\\MKres.bin";
  if (const std::optional<std::filesystem::path> file = common::TryMapPath(results_file)) {
    std::error_code error;
    if (!std::filesystem::exists(*file, error)) common::WriteTextFile(*file, {});
  }

  std::vector<treematch::ClusterCentroid> centroids;
  {
    LongWork work(runner_);
    centroids = treematch::RunClustering(search, calc_, *xy_tolerance, *least_score, vis_trees, results_file);
  }
  Label10->setText(Text("Found " + Decimal(search.ClusterCount) + " clusters"));
  runner_.LetPaintsThrough();
  std::vector<std::string> lines;
  int in_plot = 0;
  const treematch::PlotCircle plot{centre.X, centre.Y, tm.PlotRadius};
  if (search.ClusterCount < 0) {
    search.results = {};
    common::WriteTextFile(common::MapPath(kClusterNodeFile), {});
    Label10->setText("Clustering stopped: too many candidates");
    return;
  }
  for (const treematch::ClusterCentroid& cluster : centroids) {
    lines.push_back(treematch::ClusterNodeLine(cluster));
    if (treematch::InsidePlot(plot, cluster.at.X, cluster.at.Y)) ++in_plot;
  }
  DrawOnTiles(treematch::CentroidMarkOps(session_.images, session_.view, centroids));
  const bool written = common::WriteTextFile(common::MapPath(kClusterNodeFile), lines);
  QFont font = Label10->font();
  font.setPointSize(8);
  Label10->setFont(font);
  Label10->setText(Text("Fd " + Decimal(search.ClusterCount) + " cs, " + Decimal(in_plot) +
                        " in plot r=" + common::FormatPattern(tm.PlotRadius, "#.0")));
  if (!written) ui_.Message(std::string("The cluster file ") + kClusterNodeFile + " could not be written.");

  const std::string name = treematch::FreeEightDigitName(session_.random, [](const std::string& candidate) {
    const std::optional<std::filesystem::path> file = common::TryMapPath(treematch::TreeFilePath(candidate));
    std::error_code error;
    return file && std::filesystem::exists(*file, error);
  });
  tm.MatchRun.TreeFileName = name;
  treematch::WriteTreeFileStub(name, 0.0);

  // The plot's field trees for the results window; without them the clusters stand alone.
  std::vector<viewer::FieldTreeRecord> trees;
  if (const std::optional<std::filesystem::path> file = ui_.OpenFile(kPlotTreesTitle, kPlotTreesFilter)) {
    try {
      trees = treematch::ReadPlotTrees(*file, session_.height_models);
    } catch (const common::InputError& error) {
      ui_.Message(error.what());
    }
  }
  search.results = treematch::MatchTreesToClusters(centroids, trees, plot, *xy_tolerance);
}

}  // namespace quorv::shell
