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

#include "e2e/scene_fixture.h"
#include "heightmodels/raster_model.h"
#include "scene/scene.h"
#include "treematch/results.h"
#include "ui/treematch/form6.h"

namespace quorv::shell {
namespace {

// The score limit the scene's README gives.
constexpr const char* kSceneRl = "1.3";

double Median(std::vector<double> values) {
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  const std::size_t m = values.size() / 2;
  return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2;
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
  form().Text3->setText(kSceneRl);
  ui->files.push_back(truth.field_plot_file.parent_path() / "fieldplot.bin");
  form().MenuAction("Find_clusters")->trigger();
  Expect("clusters");
  const treematch::MatchResults& results = session().tree_match.search.results;
  ASSERT_FALSE(results.MatchedClusters.empty());
  ASSERT_FALSE(results.MatchedTrees.empty());

  // How near the clusters come to the trees.
  int tall = 0, tall_found = 0, found = 0;
  for (const treematch::MatchedTreeRecord& tree : results.MatchedTrees) {
    if (!tree.Included) continue;
    double nearest = INFINITY;
    for (const treematch::MatchedClusterRecord& cluster : results.MatchedClusters) {
      nearest = std::min(nearest, std::hypot(cluster.X - tree.X, cluster.Y - tree.Y));
    }
    const bool near = nearest <= 1.5;
    found += near ? 1 : 0;
    if (tree.Height > 5.0) {
      ++tall;
      tall_found += near ? 1 : 0;
    }
  }
  std::vector<double> xy, z;
  for (const treematch::MatchedTreeRecord& tree : results.MatchedTrees) {
    if (!tree.Matched || !tree.Included) continue;
    xy.push_back(std::hypot(tree.X - tree.RefX, tree.Y - tree.RefY));
    z.push_back(std::abs(tree.Z - tree.RefZ));
  }
  const auto false_clusters =
      std::count_if(results.MatchedClusters.begin(), results.MatchedClusters.end(),
                    [](const treematch::MatchedClusterRecord& c) { return c.Included && !c.Matched; });
  const int pairs = treematch::MatchedPairCount(results.MatchedTrees);
  std::printf(
      "tree tops: %d of %d included trees taller than 5 m (%d in all) have a centroid within 1.5 m; %d "
      "pairs; %d false clusters in the plot; median XY %.2f m, median Z %.2f m\n",
      tall_found, tall, found, pairs, static_cast<int>(false_clusters), Median(xy), Median(z));
  EXPECT_GT(2 * tall_found, tall);
  EXPECT_LE(pairs, found);

  form().MenuAction("Show_Results_Window")->trigger();
  ASSERT_NE(form().ResultsWindow(), nullptr);
  form().ResultsWindow()->findChild<QAction*>("Show_Results")->trigger();
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_FALSE(form().ResultsWindow()->Picture1[0]->Picture().isNull());
  form().ResultsWindow()->close();
}

}  // namespace
}  // namespace quorv::shell
