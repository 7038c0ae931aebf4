// The tree-top chain from the search mesh to the results window, in the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/paths.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/camera_model.h"
#include "support/raster_files.h"
#include "treematch/results.h"
#include "ui/treematch/form6.h"
#include "ui/window_fixture.h"
#include "viewer/field_plot.h"

namespace quorv::shell {
namespace {

constexpr photogrammetry::XyzRecord kTop1{1000.0, 2000.0, 170.0};
constexpr photogrammetry::XyzRecord kTop2{1003.0, 2001.5, 168.0};

// Two images 300 m above a flat ground of 150 m (5 px per metre there), 30 m apart; a DEM of
// 150 m and a CHM of 170 m; the plot (r = 5 m) about the first tree top.
class TreeClusterWindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    AddImageAt(11, 1000.0, 2000.0);
    AddImageAt(12, 1030.0, 2000.0);
    form().Check1[0]->setChecked(true);
    form().Check1[1]->setChecked(true);
    heightmodels::InstallRasterDem(
        session().height_models,
        heightmodels::ReadRasterModel(test::WriteRasterModel("dem", 1, 1, "1000", "2500", "1000", {150.0f}),
                                      0.0f));
    heightmodels::InstallRasterChm(
        session().height_models,
        heightmodels::ReadRasterModel(test::WriteRasterModel("chm", 1, 1, "1000", "2500", "1000", {170.0f}),
                                      0.0f));
    treematch::State& tm = session().tree_match;
    tm.PlotCentre = {"T1  ", 0.0, 1000.0, 2000.0, 170.0};
    tm.PlotRadius = 5.0;
    tm.PatchExtent = 17.5;
    session().solution.SolutionXYZ = {1000.0, 2000.0, 167.26};
    form().Text3->setText("1.5");
    std::string ramp;
    for (int k = 1; k <= 64; ++k) ramp += std::to_string(4 * k - 1) + ",0,0\r\n";
    root.Write("c/data/JetColorMAP.csv", ramp);
    ui->messages.clear();
    ui->dialog_titles.clear();
  }

  // Each image's correlation image: 0.9 in the 3 x 3 cells about each tree top, 0 elsewhere.
  void FillCorrelationImages() {
    for (int i = 0; i < 2; ++i) {
      const auto slot = static_cast<std::size_t>(i);
      const photogrammetry::ImageRecord& image = session().images.ImageRecords[slot];
      std::vector<double> cells(static_cast<std::size_t>(treematch::CorrStore::kSide) *
                                treematch::CorrStore::kSide);
      for (const photogrammetry::XyzRecord& top : {kTop1, kTop2}) {
        const auto pixel = photogrammetry::ProjectToPixel(image, session().images.RotationMatrices[slot],
                                                          top.X, top.Y, top.Z);
        const int column = static_cast<int>(std::floor(pixel->X + 0.5));
        const int row = static_cast<int>(std::floor(image.FullHeight - 1 - pixel->Y + 0.5));
        for (int r = row - 1; r <= row + 1; ++r) {
          for (int c = column - 1; c <= column + 1; ++c) {
            cells[static_cast<std::size_t>(r) * treematch::CorrStore::kSide + static_cast<std::size_t>(c)] =
                0.9;
          }
        }
      }
      ASSERT_TRUE(session().tree_match.corr_store.Fill(i, image, treematch::CorrStore::kSide,
                                                       treematch::CorrStore::kSide, cells, 0.0, 0.0));
    }
  }

  std::filesystem::path WriteTrees() {
    viewer::BinaryTreeData data;
    auto tree = [](double X, double Y, double h, std::int32_t c3 = 0) {
      viewer::FieldTreeRecord record;
      record.X = X;
      record.Y = Y;
      record.Zbase = record.Zground = 150.0;
      record.Ztop = 150.0 + h;
      record.h = h;
      record.d = 15.0 * h;
      record.c3 = c3;
      return record;
    };
    data.records = {tree(kTop1.X, kTop1.Y, 20.0), tree(kTop2.X, kTop2.Y, 18.0), tree(998.0, 2003.0, 12.0),
                    tree(1001.0, 1997.0, 25.0, -1), tree(1010.0, 2000.0, 22.0)};
    const std::filesystem::path file = root.Path() / "c" / "data" / "plot.bin";
    EXPECT_TRUE(viewer::WriteBinaryTreeFile(file, data));
    return file;
  }

  int CountColour(int view, QColor colour) {
    const QImage overlay = form().Picture1[view]->Overlay();
    int count = 0;
    for (int y = 0; y < overlay.height(); ++y) {
      for (int x = 0; x < overlay.width(); ++x) count += overlay.pixelColor(x, y) == colour ? 1 : 0;
    }
    return count;
  }

  treematch::State& Tm() { return session().tree_match; }
};

TEST_F(TreeClusterWindowTest, TheChainFindsBothTreeTopsAndMatchesThemWithTheirTrees) {
  FillCorrelationImages();
  form().MenuAction("Create_XYZ_Point_Set")->trigger();
  ASSERT_TRUE(ui->messages.empty()) << ui->messages[0].text;
  // W = nearest(0.65 * 17.5) = 11: 23 x 23 positions of 19 heights (163.8 .. 172.8).
  EXPECT_EQ(Tm().search.SearchMesh.size(), 23u * 23u * 19u);
  EXPECT_EQ(Status(), "3D-pointmesh computed, meanheight: 17.3 m");
  EXPECT_NEAR(Tm().MatchRun.TreeHeight, 17.26, 1e-9);

  form().MenuAction("Compute_Back_Projections")->trigger();
  ASSERT_TRUE(ui->messages.empty()) << ui->messages[0].text;
  EXPECT_EQ(Status(), "3D-correlation computed and sorted, ready for tree top extraction");
  EXPECT_EQ(Tm().MatchRun.SelectedImageCount, 2);
  EXPECT_EQ(Tm().MatchRun.ImageRows[1].ImageId, 12);
  const std::vector<float>& scores = Tm().search.Corr3D;
  EXPECT_FLOAT_EQ(*std::max_element(scores.begin(), scores.end()), 1.9f);
  // Points scored 1.9 are marked in ramp entry 56 (v = 223.1), which the test's ramp makes
  // (223, 0, 0); those scored 1.38 (one image) in entry 14 (55, 0, 0).
  EXPECT_GT(CountColour(1, QColor(223, 0, 0)), 0);
  EXPECT_GT(CountColour(0, QColor(55, 0, 0)), 0);

  ui->files.push_back(WriteTrees());
  form().MenuAction("Find_clusters")->trigger();
  ASSERT_TRUE(ui->messages.empty()) << ui->messages[0].text;
  EXPECT_EQ(Status(), "Fd 2 cs, 2 in plot r=5.0");
  EXPECT_EQ(Tm().search.ClusterCount, 2);
  EXPECT_EQ(Tm().MatchRun.Rl, 1.5);
  EXPECT_EQ(Tm().MatchRun.TreeFileName, "81472369");
  EXPECT_EQ(Tm().MatchRun.RunDate.size(), 10u);
  EXPECT_EQ(Tm().search.ClusterParameters[4], 1.3);
  EXPECT_EQ(Tm().search.ClusterParameters[6], 2.0);
  EXPECT_TRUE(std::filesystem::exists(common::MapPath("c:\\data\\MKres.bin")));
  const std::string nodes = test::TempRoot::Read(common::MapPath("c:\\data\\testi_89_manual2.nod"));
  EXPECT_EQ(nodes.rfind("1,", 0), 0u);
  EXPECT_EQ(std::count(nodes.begin(), nodes.end(), '\n'), 2);
  // The plot circle and the centroids' white blocks in the views.
  EXPECT_GT(CountColour(0, QColor(0, 255, 255)), 20);
  EXPECT_GE(CountColour(1, QColor(255, 255, 255)), 2 * 9);

  // The trees within the plot; the two tops matched; the one without a cluster is not, nor the
  // excluded one.
  const treematch::MatchResults& results = Tm().search.results;
  ASSERT_EQ(results.MatchedTrees.size(), 4u);
  EXPECT_EQ(treematch::MatchedPairCount(results.MatchedTrees), 2);
  for (std::size_t t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    const treematch::MatchedTreeRecord& tree = results.MatchedTrees[t];
    ASSERT_TRUE(tree.Matched);
    EXPECT_NEAR(tree.RefX, tree.X, 0.3);
    EXPECT_NEAR(tree.RefY, tree.Y, 0.3);
    EXPECT_NEAR(tree.RefZ, tree.Z, 1.5);
  }
  EXPECT_FALSE(results.MatchedTrees[2].Matched);
  EXPECT_FALSE(results.MatchedTrees[3].Included);
  ASSERT_EQ(results.MatchedClusters.size(), 2u);
  EXPECT_TRUE(results.MatchedClusters[0].Matched && results.MatchedClusters[1].Matched);

  // The results window draws them.
  form().Show_Results_Window_Click();
  ui::treematch::Form6* window = form().ResultsWindow();
  ASSERT_NE(window, nullptr);
  window->Show_Results_Click();
  const QImage& panel1 = window->Picture1[1]->Picture();
  // The tree without a match, 3 m north-west of centre... a red dot in panel 1.
  const double v = window->Layout().S / 12.0, c = window->Layout().S / 2.0 - 1;
  EXPECT_EQ(
      panel1.pixelColor(static_cast<int>(std::lround(c - 2 * v)), static_cast<int>(std::lround(c - 3 * v))),
      QColor(255, 0, 0));
  window->close();
}

TEST_F(TreeClusterWindowTest, RefusalsKeepWhatWasThere) {
  // No scores yet.
  form().Find_clusters_Click();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("back-projections"), std::string::npos);
  // One image ticked.
  form().Check1[1]->setChecked(false);
  form().Compute_Back_Projections_Click();
  ASSERT_EQ(ui->messages.size(), 2u);
  EXPECT_NE(ui->messages[1].text.find("two images"), std::string::npos);
  // A mesh step too small keeps the mesh made before.
  form().Create_XYZ_Point_Set_Click();
  const std::size_t made = Tm().search.SearchMesh.size();
  ASSERT_GT(made, 0u);
  form().Text10->setText("0.04");
  form().Create_XYZ_Point_Set_Click();
  ASSERT_EQ(ui->messages.size(), 3u);
  EXPECT_EQ(Tm().search.SearchMesh.size(), made);
  // The plot centre never read.
  Tm().PlotCentre = {};
  form().Create_XYZ_Point_Set_Click();
  ASSERT_EQ(ui->messages.size(), 4u);
  EXPECT_EQ(ui->messages[3].text, "Are the plotcenter values ok?");
  EXPECT_EQ(Tm().search.SearchMesh.size(), made);
}

// Every point of a large mesh scores 1 without correlation images of note: with Rl 0.3 and a
// small XYt the clustering runs out of clusters; the tables are emptied and the file stays
// empty.
TEST_F(TreeClusterWindowTest, AClusteringOverflowEmptiesTheResults) {
  FillCorrelationImages();
  Tm().PatchExtent = 80.5;  // 105 x 105 positions
  form().Create_XYZ_Point_Set_Click();
  form().Compute_Back_Projections_Click();
  Tm().search.results.MatchedTrees.resize(3);
  form().Text2->setText("0.1");
  form().Text3->setText("0.3");
  form().Find_clusters_Click();
  EXPECT_EQ(Status(), "Clustering stopped: too many candidates");
  EXPECT_EQ(Tm().search.ClusterCount, -1);
  EXPECT_TRUE(Tm().search.results.MatchedTrees.empty());
  EXPECT_TRUE(Tm().search.results.MatchedClusters.empty());
  EXPECT_EQ(test::TempRoot::Read(common::MapPath("c:\\data\\testi_89_manual2.nod")), "");
  ASSERT_FALSE(ui->messages.empty());
  EXPECT_NE(ui->messages[0].text.find("Virhe, liikaa kandeja!"), std::string::npos);
  EXPECT_TRUE(ui->dialog_titles.empty());  // no tree file is asked for
}

TEST_F(TreeClusterWindowTest, ACancelledTreeFileListsTheClustersAlone) {
  FillCorrelationImages();
  form().Create_XYZ_Point_Set_Click();
  form().Compute_Back_Projections_Click();
  form().Find_clusters_Click();
  ASSERT_EQ(ui->dialog_titles.size(), 1u);
  EXPECT_TRUE(Tm().search.results.MatchedTrees.empty());
  ASSERT_EQ(Tm().search.results.MatchedClusters.size(), 2u);
  EXPECT_FALSE(Tm().search.results.MatchedClusters[0].Matched);
  // A malformed file shows the reader's message and does the same.
  const std::filesystem::path broken = root.Write("c/data/broken.bin", std::string(12, '\7'));
  ui->files.push_back(broken);
  form().Find_clusters_Click();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("broken.bin"), std::string::npos);
  EXPECT_TRUE(Tm().search.results.MatchedTrees.empty());
  EXPECT_EQ(Tm().search.results.MatchedClusters.size(), 2u);
}

}  // namespace
}  // namespace quorv::shell
