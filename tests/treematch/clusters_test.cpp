/*
 * Checks the steps from cluster sums and a tree file to the matched tables. Weighted sums become
 * numbered centroids, tree files become field tree records, and the matcher pairs the two inside a
 * plot circle, giving one table of trees and one of clusters. The matching tests build centroids
 * and trees directly, so they depend on neither the sums nor the file reader. The file tests write
 * real files under a temporary root, and the name tests rely on the fixed order of draws from a
 * random source.
 */
#include "treematch/clusters.h"

#include <gtest/gtest.h>

#include <set>

#include "common/errors.h"
#include "support/raster_files.h"
#include "support/temp_root.h"

namespace quorv::treematch {
namespace {

// Each derived value differs from the others, so a swapped column shows up: h = 18 gives d = 180,
// Ztop = 168, Zbase = 150 and Zground = 149.5. A negative c3 marks the tree as excluded from
// matching.
viewer::FieldTreeRecord FieldTree(double X, double Y, double h, std::int32_t c3 = 0) {
  viewer::FieldTreeRecord tree;
  tree.X = X;
  tree.Y = Y;
  tree.h = h;
  tree.d = 10.0 * h;
  tree.Zbase = 150.0;
  tree.Zground = 149.5;
  tree.Ztop = 150.0 + h;
  tree.c3 = c3;
  return tree;
}

// Z plays no part in the distance: a 15 m tree has its top at 165, 5 m below the default 170, and
// still matches under a limit of 1.5.
ClusterCentroid Cluster(int number, double X, double Y, double Z = 170.0) { return {number, {X, Y, Z}}; }

TEST(ClusterCentroidsTest, WeightedSumsOverTheWeightSkippingEmptyClusters) {
  // Clusters 1 to 3 (element 0 unused); cluster 2 has no weight.
  const std::vector<double> weights = {0.0, 2.0, 0.0, 4.0};
  // Three sums per cluster, X, Y and Z, with cluster k starting at element 3k. Each is weight
  // times coordinate, so cluster 1 holds 20, 40, 60 and divides by 2 to give 10, 20, 30.
  const std::vector<double> sums = {0, 0, 0, 2 * 10.0, 2 * 20.0, 2 * 30.0,
                                    0, 0, 0, 4 * 1.0,  4 * 2.0,  4 * 3.0};
  const std::vector<ClusterCentroid> centroids = ClusterCentroids(weights, sums, 3);
  ASSERT_EQ(centroids.size(), 2u);
  EXPECT_EQ(centroids[0].number, 1);
  EXPECT_EQ(centroids[0].at.X, 10.0);
  EXPECT_EQ(centroids[0].at.Z, 30.0);
  // The number stays that of the cluster, not its place in the result: cluster 3 comes second
  // because cluster 2 was skipped.
  EXPECT_EQ(centroids[1].number, 3);
  EXPECT_EQ(centroids[1].at.Y, 2.0);
  // A count beyond the arrays stops at their end; a negative count gives nothing.
  EXPECT_EQ(ClusterCentroids(weights, sums, 2000).size(), 2u);
  EXPECT_TRUE(ClusterCentroids(weights, sums, -1).empty());
}

// The plot: r = 10 around (100, 200); XYt = 1.5.
TEST(MatchTreesTest, TallestTreesTakeTheNearestFreeClusterFirst) {
  const PlotCircle plot{100.0, 200.0, 10.0};
  struct Case {
    const char* what;
    std::vector<ClusterCentroid> clusters;
    std::vector<viewer::FieldTreeRecord> trees;
    std::vector<int> tree_match;  // per listed tree: the cluster's index taken, or -1
  };
  // In the cases about height the cluster lies 1.0 from both trees, so only height or file order
  // can decide. In the nearest-cluster case the distances are 1.0, 0.5 and 0.5, so index 1 wins
  // the tie against index 2. The trees all lie inside the plot, which keeps the result rows in
  // step with tree_match.
  const Case cases[] = {
      {"the taller tree takes the cluster both could take",
       {Cluster(1, 101.0, 200.0)},
       {FieldTree(100.0, 200.0, 12.0), FieldTree(102.0, 200.0, 20.0)},
       {-1, 0}},
      {"on equal heights the tree first in the file",
       {Cluster(1, 101.0, 200.0)},
       {FieldTree(100.0, 200.0, 15.0), FieldTree(102.0, 200.0, 15.0)},
       {0, -1}},
      {"a distance of exactly XYt matches, beyond it does not",
       {Cluster(1, 101.5, 200.0), Cluster(2, 95.0, 201.5001)},
       {FieldTree(100.0, 200.0, 15.0), FieldTree(95.0, 200.0, 14.0)},
       {0, -1}},
      {"the nearest cluster, the lower number on equal distances",
       {Cluster(1, 101.0, 200.0), Cluster(2, 100.0, 200.5), Cluster(3, 100.5, 200.0)},
       {FieldTree(100.0, 200.0, 15.0)},
       {1}},
      {"equal distances: the lower number",
       {Cluster(1, 101.0, 200.0), Cluster(2, 99.0, 200.0)},
       {FieldTree(100.0, 200.0, 15.0)},
       {0}},
      {"an excluded tree takes nothing and leaves the cluster to the next",
       {Cluster(1, 101.0, 200.0)},
       {FieldTree(100.0, 200.0, 30.0, -1), FieldTree(102.0, 200.0, 10.0)},
       {-1, 0}},
      {"a cluster outside the plot can be taken",
       {Cluster(1, 110.5, 200.0)},
       {FieldTree(109.5, 200.0, 15.0)},
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Trees are served tallest first, but the rows come back in the order given, so row t is still
    // tree t.
    const MatchResults results = MatchTreesToClusters(c.clusters, c.trees, plot, 1.5);
    ASSERT_EQ(results.MatchedTrees.size(), c.tree_match.size());
    ASSERT_EQ(results.MatchedClusters.size(), c.clusters.size());
    std::set<int> taken;
    for (std::size_t t = 0; t < c.tree_match.size(); ++t) {
      SCOPED_TRACE(t);
      const MatchedTreeRecord& tree = results.MatchedTrees[t];
      const int k = c.tree_match[t];
      EXPECT_EQ(tree.Matched, k >= 0);
      if (k < 0) continue;
      taken.insert(k);
      const ClusterCentroid& cluster = c.clusters[static_cast<std::size_t>(k)];
      EXPECT_EQ(tree.RefX, cluster.at.X);
      EXPECT_EQ(tree.RefY, cluster.at.Y);
      EXPECT_EQ(tree.RefZ, cluster.at.Z);
    }
    for (std::size_t k = 0; k < c.clusters.size(); ++k) {
      // Checked for every cluster, so one flagged as matched without a tree having taken it fails
      // too.
      EXPECT_EQ(results.MatchedClusters[k].Matched, taken.count(static_cast<int>(k)) == 1) << k;
    }
  }
}

TEST(MatchTreesTest, TheTablesCarryTheTreesAndClustersOfThePlot) {
  const PlotCircle plot{100.0, 200.0, 10.0};
  const std::vector<ClusterCentroid> clusters = {Cluster(1, 110.0, 200.0), Cluster(4, 110.01, 200.0)};
  viewer::FieldTreeRecord edge = FieldTree(100.0, 190.0, 18.0, 2);
  const std::vector<viewer::FieldTreeRecord> trees = {edge, FieldTree(100.0, 189.99, 18.0),
                                                      FieldTree(95.0, 200.0, 7.0, -3)};
  // Nothing can match here, as the closest tree and cluster are over 14 m apart; only the listing
  // and the Included flags are under test.
  const MatchResults results = MatchTreesToClusters(clusters, trees, plot, 0.001);
  // The clusters, included within (at most) r.
  ASSERT_EQ(results.MatchedClusters.size(), 2u);
  EXPECT_TRUE(results.MatchedClusters[0].Included);
  EXPECT_FALSE(results.MatchedClusters[1].Included);
  EXPECT_EQ(results.MatchedClusters[1].X, 110.01);
  // The trees within r (the one 10.01 m out is not listed); c3 negative: not included.
  ASSERT_EQ(results.MatchedTrees.size(), 2u);
  const MatchedTreeRecord& first = results.MatchedTrees[0];
  EXPECT_EQ(first.Diameter, 180.0);
  EXPECT_EQ(first.Height, 18.0);
  EXPECT_EQ(first.Y, 190.0);
  EXPECT_EQ(first.Z, 168.0);
  EXPECT_EQ(first.ElevationA, 150.0);
  EXPECT_EQ(first.ElevationB, 149.5);
  EXPECT_TRUE(first.Included);
  // This row is the third tree given, since the second was dropped for its distance. A negative c3
  // keeps a tree in the table, while lying outside the circle removes it.
  EXPECT_FALSE(results.MatchedTrees[1].Included);
  // Without trees (a cancelled or refused file) the clusters are listed, none matched.
  const MatchResults none = MatchTreesToClusters(clusters, {}, plot, 1.5);
  EXPECT_TRUE(none.MatchedTrees.empty());
  ASSERT_EQ(none.MatchedClusters.size(), 2u);
  EXPECT_FALSE(none.MatchedClusters[0].Matched);
}

class PlotTreeFileTest : public ::testing::Test {
 protected:
  test::TempRoot root_;
};

TEST_F(PlotTreeFileTest, BinaryAndTextTreeFilesBothRead) {
  viewer::BinaryTreeData binary;
  binary.records = {FieldTree(1.0, 2.0, 12.0), FieldTree(3.0, 4.0, 13.0, -1)};
  // The upper-case extension must not keep the file from being read as binary.
  const std::filesystem::path bin = root_.Path() / "Trees.BIN";
  ASSERT_TRUE(viewer::WriteBinaryTreeFile(bin, binary));
  const heightmodels::RasterHeightModels none;
  // The tree with c3 = -1 comes back as well: reading keeps excluded trees and leaves it to the
  // matching to pass over them.
  EXPECT_EQ(ReadPlotTrees(bin, none), binary.records);

  // A text plot shifted by (1000, 2000, 100): the ground from the DEM, -99 without one.
  const std::filesystem::path text =
      root_.Write("plot.txt", "0,1000,2000,100,0,0,0\r\n1,2,0.5,250,21,7,1,0\r\n");
  const std::vector<viewer::FieldTreeRecord> trees = ReadPlotTrees(text, none);
  // The first line only carries the shift and yields no tree. The second line's 1 and 2 become
  // 1001 and 2002, and its 21 is the height above the base.
  ASSERT_EQ(trees.size(), 1u);
  EXPECT_DOUBLE_EQ(trees[0].X, 1001.0);
  EXPECT_DOUBLE_EQ(trees[0].Y, 2002.0);
  EXPECT_DOUBLE_EQ(trees[0].Ztop, trees[0].Zbase + 21.0);
  EXPECT_EQ(trees[0].Zground, -99.0);
  heightmodels::RasterHeightModels dem;
  // A single cell of 97.5 covers the tree at (1001, 2002). The plot's shift of 100 in Z is not
  // added to the ground height taken from it.
  heightmodels::InstallRasterDem(
      dem, heightmodels::ReadRasterModel(test::WriteRasterModel("dem", 1, 1, "1000", "2500", "1000", {97.5f}),
                                         0.0f));
  EXPECT_EQ(ReadPlotTrees(text, dem)[0].Zground, 97.5);

  // The tree line stops after four fields; the whole file is refused rather than the line being
  // skipped.
  const std::filesystem::path broken = root_.Write("broken.txt", "0,1000,2000,100,0,0,0\r\n1,2,0.5,250\r\n");
  EXPECT_THROW(ReadPlotTrees(broken, none), common::InputError);
  // Ten bytes cannot hold even one tree's coordinates and heights.
  const std::filesystem::path short_bin = root_.Write("short.bin", std::string(10, '\1'));
  EXPECT_THROW(ReadPlotTrees(short_bin, none), common::InputError);
}

TEST(TreeFileNameTest, TheFixedSequenceSkipsTakenNames) {
  common::RandomSource random;
  EXPECT_EQ(MakeRandomEightDigitName(random), "81472369");
  EXPECT_EQ(MakeRandomEightDigitName(random), "13547700");
  // Starts the sequence over, so the search below meets both taken names again and has to draw
  // past them. Without it the search would begin after them and skip nothing.
  random.Reseed();
  const std::set<std::string> taken = {"81472369", "13547700"};
  EXPECT_EQ(FreeEightDigitName(random, [&](const std::string& name) { return taken.count(name) == 1; }),
            "90579193");
  EXPECT_EQ(TreeFilePath("90579193"), "c:\\data\\90579193.tr");
  // Small draws keep their leading zeros.
  common::RandomSource fixed(1);
  // A number below 10000000 would print with fewer than eight digits if it were not padded:
  // 1234567 has to become 01234567.
  for (int k = 0; k < 200; ++k) EXPECT_EQ(MakeRandomEightDigitName(fixed).size(), 8u);
}

}  // namespace
}  // namespace quorv::treematch
