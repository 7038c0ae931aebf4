// End to end on the small sample scene: the whole tree-top chain, from the height models to the results
// window, against the scene's field plot.
#include <gtest/gtest.h>
#include <QAction>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "e2e/scene_fixture.h"
#include "heightmodels/raster_model.h"
#include "scene/scene.h"
#include "treematch/results.h"
#include "ui/treematch/form6.h"

namespace quorv::shell {
namespace {

double Median(std::vector<double> values) {
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  const std::size_t m = values.size() / 2;
  return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2;
}

// The clusters judged against the scene's truth alone: the tree tops and the plot circle.
struct TreeTopFigures {
  int plot_trees = 0;
  int trees_found = 0;
  int false_clusters = 0;
  double median_horizontal = 0.0;
  double median_vertical = 0.0;
};

TreeTopFigures JudgeClusters(const scene::SceneTruth& truth,
                             const std::vector<treematch::MatchedClusterRecord>& clusters) {
  const auto in_plot = [&truth](double X, double Y) {
    return std::hypot(X - truth.plot_centre.X, Y - truth.plot_centre.Y) <= scene::kFieldPlotRadius;
  };
  TreeTopFigures figures;
  std::vector<double> horizontal, vertical;
  for (const scene::TruthPoint& top : truth.tree_tops) {
    if (!in_plot(top.X, top.Y)) continue;
    ++figures.plot_trees;
    const treematch::MatchedClusterRecord* nearest = nullptr;
    double distance = INFINITY;
    for (const treematch::MatchedClusterRecord& cluster : clusters) {
      const double d = std::hypot(cluster.X - top.X, cluster.Y - top.Y);
      if (d < distance) {
        distance = d;
        nearest = &cluster;
      }
    }
    if (nearest == nullptr || distance > scene::kTreeTopFoundDistance) continue;
    ++figures.trees_found;
    horizontal.push_back(distance);
    vertical.push_back(std::abs(nearest->Z - top.Z));
  }
  for (const treematch::MatchedClusterRecord& cluster : clusters) {
    if (!in_plot(cluster.X, cluster.Y)) continue;
    const bool near_a_top = std::any_of(truth.tree_tops.begin(), truth.tree_tops.end(), [&](const auto& top) {
      return std::hypot(cluster.X - top.X, cluster.Y - top.Y) <= scene::kTreeTopFoundDistance;
    });
    figures.false_clusters += near_a_top ? 0 : 1;
  }
  figures.median_horizontal = Median(horizontal);
  figures.median_vertical = Median(vertical);
  return figures;
}

class SceneTreeTopsTest : public test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    truth = MakeSmallScene();
    AddImagesFromMenu(truth.header_files);
    SetClientSize(1016, 619);
    LoadDemFromMenu(truth.dem_header);
    ui->files.push_back(truth.chm_header);
    form().MenuAction("Add_Raster_CHM")->trigger();
    ASSERT_TRUE(session().height_models.RasterDemLoaded);
    ASSERT_TRUE(session().height_models.RasterChmLoaded);
    ui->messages.clear();
  }
  void Expect(const char* step) {
    for (const auto& shown : ui->messages) ADD_FAILURE() << step << ": " << shown.text;
    ui->messages.clear();
  }

  void FindClusters(const std::string& score_limit) {
    form().Text3->setText(QString::fromStdString(score_limit));
    ui->files.push_back(truth.field_plot_file.parent_path() / "fieldplot.bin");
    form().MenuAction("Find_clusters")->trigger();
    Expect("clusters");
  }

  scene::SceneTruth truth;
};

TEST_F(SceneTreeTopsTest, TheChainFindsTheTallTreesOfThePlot) {
  // The plot centre on the ground at the scene centre; templates at the template tree.
  const scene::TruthPoint& centre = truth.plot_centre;
  SetSolution(centre.X, centre.Y, centre.Z);
  form().Read_plot_center_data_Click();
  Expect("plot centre");
  const scene::TruthPoint& top = truth.solution_point;
  SetSolution(top.X, top.Y, top.Z);
  form().Capture_templates_Click();
  ui->messages.clear();  // the images without an observation
  SetSolution(centre.X, centre.Y, centre.Z);
  form().Compute_Correlation_Images_Click();
  ui->messages.clear();  // the library's note on flat windows
  form().MenuAction("Create_XYZ_Point_Set")->trigger();
  Expect("mesh");
  form().MenuAction("Compute_Back_Projections")->trigger();
  Expect("back-projections");
  // The score limits of the README's table, the README's own among them, each judged against the
  // truth with a margin: two trees, three false clusters, 0.1 m on either median.
  for (const scene::ScoreLimitFigures& measured : scene::kSmallSceneScoreLimits) {
    const std::string limit = common::FormatGeneral(measured.score_limit);
    SCOPED_TRACE("Rl " + limit);
    FindClusters(limit);
    const treematch::MatchResults& results = session().tree_match.search.results;
    const TreeTopFigures figures = JudgeClusters(truth, results.MatchedClusters);
    std::printf(
        "tree tops at Rl %.2f: %d of %d found, %d false clusters in the plot, median errors %.2f m "
        "horizontal, %.2f m vertical\n",
        measured.score_limit, figures.trees_found, figures.plot_trees, figures.false_clusters,
        figures.median_horizontal, figures.median_vertical);
    EXPECT_EQ(figures.plot_trees, scene::kSmallSceneFieldPlotTrees);
    EXPECT_GE(figures.trees_found, measured.trees_found - 2);
    EXPECT_LE(figures.false_clusters, measured.false_clusters + 3);
    EXPECT_LE(figures.median_horizontal, measured.median_horizontal + 0.1);
    EXPECT_LE(figures.median_vertical, measured.median_vertical + 0.1);
    // The program pairs field-plot trees with the same clusters within the same distance; the
    // field plot holds a sapling beside the truth's trees.
    const int pairs = treematch::MatchedPairCount(results.MatchedTrees);
    EXPECT_GE(pairs, figures.trees_found);
    EXPECT_LE(pairs, figures.trees_found + 1);
  }

  // The README's run, in the results window.
  FindClusters(common::FormatGeneral(scene::kReadmeScoreLimit));
  form().MenuAction("Show_Results_Window")->trigger();
  ASSERT_NE(form().ResultsWindow(), nullptr);
  form().ResultsWindow()->findChild<QAction*>("Show_Results")->trigger();
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_FALSE(form().ResultsWindow()->Picture1[0]->Picture().isNull());
  form().ResultsWindow()->close();
}

}  // namespace
}  // namespace quorv::shell
