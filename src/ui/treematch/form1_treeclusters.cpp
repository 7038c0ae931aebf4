// The tree-top chain from the search mesh on: "Create XYZ-point set", "Compute
// Back-projections" and "Find clusters", which also fills the results window's tables.
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QString>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/refusal.h"
#include "common/text_items.h"
#include "heightmodels/raster_model.h"
#include "session/session.h"
#include "treematch/cluster_run.h"
#include "treematch/clusters.h"
#include "treematch/marks.h"
#include "treematch/mesh.h"
#include "treematch/search.h"
#include "treematch/state.h"
#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"
#include "ui/treematch/tree_top_matching.h"
#include "viewer/jet_color_map.h"

namespace quorv::ui::treematch {
namespace {

constexpr const char* kPlotTreesTitle = "Trees of the plot";
constexpr const char* kPlotTreesFilter = "Tree data files (*.bin)|*.bin|3D-data files (*.txt)|*.txt";

// The plot's field trees for the results window, from the file the operator picks; without them
// (the dialog cancelled, or the file unreadable and said so) the clusters stand alone.
std::vector<quorv::viewer::FieldTreeRecord> AskPlotTrees(
    common::UiServices& ui, const quorv::heightmodels::RasterHeightModels& models) {
  // Cancelling and a failed read both end in an empty list, which Find_clusters_Click passes on to
  // MatchTreesToClusters as it stands, so the caller has no error case to handle.
  const std::optional<std::filesystem::path> file = ui.OpenFile(kPlotTreesTitle, kPlotTreesFilter);
  if (!file) return {};
  // Only an InputError becomes a message here; other exceptions travel on to the caller.
  try {
    return quorv::treematch::ReadPlotTrees(*file, models);
  } catch (const common::InputError& error) {
    ui.Message(error.what());
    return {};
  }
}

}  // namespace
}  // namespace quorv::ui::treematch

namespace quorv::shell {

using ui::treematch::AskPlotTrees;
using ui::treematch::ReadParameterBox;

// Builds the search mesh around the plot centre. The three boxes are read before the session is
// touched, so a refused box leaves the state as it was. A refusal by BuildSearchMesh comes later:
// the tree height and the run's parameters are then already recorded, while the previous
// SearchMesh and its generation stay.
void Form1::Create_XYZ_Point_Set_Click() {
  treematch::State& tm = session_.tree_match;
  // The absolute values are compared, so X = -250 passes, while X = 0.4 or X = -0.5 is refused
  // whatever Y holds.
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
  // The solution's height above the raster DEM at the same X and Y: Z = 212.5 over a DEM height of
  // 190.0 gives 22.5, the figure the status line shows at the end.
  tm.TreeHeightAtSolution =
      solution.Z - heightmodels::GetRasterDemZ(session_.height_models, solution.X, solution.Y);
  tm.MatchRun.TreeHeight = tm.TreeHeightAtSolution;
  tm.MatchRun.fHDOM = *fHDOM;
  tm.MeshBottomFraction = tm.MatchRun.Hlow = *Hlow;
  tm.MatchRun.Mesh = *mesh_step;

  treematch::MeshRequest request;
  request.Xc = tm.PlotCentre.X;
  request.Yc = tm.PlotCentre.Y;
  // The mesh is square in plan, and one step serves all three axes. Its width comes from
  // PatchExtent, which Compute_Correlation_Images_Click derives from the plot radius, so a changed
  // radius box has no effect here until that command has run again.
  request.width_x = request.width_y = treematch::MeshWidth(tm.PatchExtent);
  request.fHDOM = *fHDOM;
  request.Hlow = *Hlow;
  request.step_x = request.step_y = request.step_z = *mesh_step;
  request.rotation = tm.PlotCentre.Rotation;
  Label10->setText("Computing 3D-pointmesh...");
  // The lambda limits the long work to the computation, so it has ended before the label or a
  // message reports the outcome. Paints are let through first so that the label's text appears
  // before the computation holds up the window.
  common::OrRefusal<std::vector<photogrammetry::XyzRecord>> built = [&] {
    LongWork work(runner_);
    runner_.LetPaintsThrough();
    return treematch::BuildSearchMesh(session_.height_models, request);
  }();
  if (!built) {
    Label10->setText("No 3D-pointmesh");
    ui_.Message(built.reason());
    return;
  }
  treematch::SearchState& search = tm.search;
  search.SearchMesh = std::move(built).value();
  // The counter rises with each replaced mesh, so a generation number noted for an earlier mesh no
  // longer equals the current one.
  ++search.MeshGeneration;
  Label10->setText(
      Text("3D-pointmesh computed, meanheight: " + common::FormatPattern(tm.TreeHeightAtSolution, "#.# m")));
}

// Scores the search mesh in the ticked views. BackProjectionRefusal checks the images, the
// selection, the correlation store and the mesh together before MatchRun is written, so a refusal
// changes nothing.
void Form1::Compute_Back_Projections_Click() {
  treematch::State& tm = session_.tree_match;
  const photogrammetry::ImageSet& images = session_.images;
  std::vector<int> selected;
  for (int i = 0; i < std::min<int>(images.ImageCount, kMaxViews); ++i) {
    if (Check1[i]->isChecked()) selected.push_back(i);
  }
  if (const std::optional<common::Refusal> refusal =
          treematch::BackProjectionRefusal(images, selected, tm.corr_store, tm.search)) {
    ui_.Message(refusal->reason);
    return;
  }
  tm.MatchRun.SelectedImageCount = static_cast<std::int16_t>(selected.size());
  // The rows are packed: with images 0, 2 and 3 ticked, ImageRows[1] holds image 2. Row m belongs
  // to selected[m], not to image m, and only the first SelectedImageCount rows are written here.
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

// Groups the scored mesh points into clusters, marks their centroids and pairs them with the
// plot's field trees. The boxes and the refusal come before any drawing, so a refused run leaves
// the views and the results as they were.
void Form1::Find_clusters_Click() {
  treematch::State& tm = session_.tree_match;
  const std::optional<double> xy_tolerance = ReadParameterBox(*this, treematch::Parameter::XYt);
  if (!xy_tolerance) return;
  const std::optional<double> least_score = ReadParameterBox(*this, treematch::Parameter::Rl);
  if (!least_score) return;
  if (const std::optional<common::Refusal> refusal = treematch::ClusteringRefusal(tm.search, tm.corr_store)) {
    ui_.Message(refusal->reason);
    return;
  }
  // The radius is the one recorded in the state, not the present text of its box; the same circle
  // later goes into the matching with the field trees.
  const treematch::PlotCircle plot{tm.PlotCentre.X, tm.PlotCentre.Y, tm.PlotRadius};
  DrawOnTiles(treematch::PlotCircleOps(session_.images, session_.view,
                                       {tm.PlotCentre.X, tm.PlotCentre.Y, tm.PlotCentre.Z}, tm.PlotRadius));
  treematch::ClusterReport report;
  {
    LongWork work(runner_);
    report = treematch::FindClusters(tm, calc_, session_.random, session_.DataDirectory, *xy_tolerance,
                                     *least_score);
  }
  Label10->setText(Text("Found " + Decimal(tm.search.ClusterCount) + " clusters"));
  runner_.LetPaintsThrough();
  // A negative count stands for too many candidates. The text set just above is then replaced, no
  // centroid is marked, no tree file is asked for and this handler assigns no new results.
  if (tm.search.ClusterCount < 0) {
    Label10->setText("Clustering stopped: too many candidates");
    return;
  }
  DrawOnTiles(treematch::CentroidMarkOps(session_.images, session_.view, report.centroids));
  QFont font = Label10->font();
  font.setPointSize(8);
  Label10->setFont(font);
  Label10->setText(Text("Fd " + Decimal(tm.search.ClusterCount) + " cs, " + Decimal(report.in_plot) +
                        " in plot r=" + common::FormatPattern(tm.PlotRadius, "#.0")));
  // The failure is told but does not stop the run, because the matching below works from the
  // centroids in memory.
  if (!report.node_file_written) {
    ui_.Message(std::string("The cluster file ") + treematch::kClusterNodeFile + " could not be written.");
  }
  const std::vector<viewer::FieldTreeRecord> trees = AskPlotTrees(ui_, session_.height_models);
  // The results window holds a pointer to these results, so a window already open shows the new
  // ones at its next "Show Results".
  tm.search.results = treematch::MatchTreesToClusters(report.centroids, trees, plot, *xy_tolerance);
}

}  // namespace quorv::shell
