#include "treematch/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "photogrammetry/camera_model.h"
#include "support/vertical_camera.h"
#include "treematch/mesh.h"

namespace quorv::treematch {
namespace {

using photogrammetry::XyzRecord;

// The coefficient the test stores at patch cell (column, row): distinct, within -1 .. 1.
double Coefficient(int slot, int column, int row) {
  return ((column * 7 + row * 13 + slot * 31) % 199) / 100.0 - 0.99;
}

// Three cameras about 1000 m up, turned a little about every axis, each with a 1201 x 1201 patch of
// coefficients whose first column is 4400 and first row (from the top) 4500.
class ScoringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const double places[3][2] = {{40, 40}, {60, 40}, {40, 60}};
    for (int i = 0; i < 3; ++i) {
      photogrammetry::ImageRecord image =
          test::VerticalCamera(21 + i, places[i][0], places[i][1], 1000.0 + 10 * i);
      image.Omega = 0.002 * (i + 1);
      image.Phi = -0.003 * (i + 1);
      image.Kappa = 0.3 * i;
      image.A2 = 2000.0 * i;  // a sheared affine: io must go in its own order
      images_.ImageRecords[static_cast<std::size_t>(i)] = image;
      photogrammetry::ComputeRotationMatrix(images_, i);
      FillSlot(i, 0.0);
    }
    images_.ImageCount = 3;
    for (double x = -12; x <= 12; x += 4) {
      for (double y = -10; y <= 10; y += 5) search_.SearchMesh.push_back({40 + x, 40 + y, 10 + std::abs(x)});
    }
    search_.MeshGeneration = 1;
  }
  // Fills slot i with the test's coefficients, or everywhere with `value` when it is not 0.
  void FillSlot(int i, double value) {
    std::vector<double> cells(static_cast<std::size_t>(CorrStore::kSide) * CorrStore::kSide);
    for (int row = 0; row < CorrStore::kSide; ++row) {
      for (int column = 0; column < CorrStore::kSide; ++column) {
        cells[static_cast<std::size_t>(row) * CorrStore::kSide + static_cast<std::size_t>(column)] =
            value != 0.0 ? value : Coefficient(i, column, row);
      }
    }
    ASSERT_TRUE(store_.Fill(i, images_.ImageRecords[static_cast<std::size_t>(i)], CorrStore::kSide,
                            CorrStore::kSide, cells, 4400.0, 4500.0));
  }
  // The coefficient the camera model puts a point on in image i.
  double ExpectedRho(int i, const XyzRecord& p) const {
    const auto slot = static_cast<std::size_t>(i);
    const auto pixel = photogrammetry::ProjectToPixel(images_.ImageRecords[slot],
                                                      images_.RotationMatrices[slot], p.X, p.Y, p.Z);
    const double row_from_top = images_.ImageRecords[slot].FullHeight - 1 - pixel->Y;
    return Coefficient(i, static_cast<int>(std::floor(pixel->X - 4400 + 0.5)),
                       static_cast<int>(std::floor(row_from_top - 4500 + 0.5)));
  }

  photogrammetry::ImageSet images_;
  CorrStore store_;
  SearchState search_;
  calc::CalcLibrary library_;
};

TEST_F(ScoringTest, ScoresAreTheGeometricMeanOfTheCoefficientsWhereThePointsProject) {
  const std::vector<int> selected = {0, 1, 2};
  ASSERT_FALSE(BackProjectionRefusal(images_, selected, store_, search_));
  ComputeBackProjections(search_, images_, selected, store_, library_);
  const std::size_t n = search_.SearchMesh.size();
  ASSERT_EQ(search_.Corr3D.size(), n + 1);
  EXPECT_EQ(search_.Corr3D[0], 0.0f);
  EXPECT_EQ(search_.MeshPointCount, static_cast<std::int32_t>(n));
  for (std::size_t k = 0; k < n; ++k) {
    SCOPED_TRACE(k);
    double product = 1.0;
    for (int i = 0; i < 3; ++i) product *= ExpectedRho(i, search_.SearchMesh[k]) + 1.0;
    EXPECT_NEAR(search_.Corr3D[k + 1], std::cbrt(product), 1e-5);
  }
  // SortIndex orders the points by score; SortIndex(N) is the best point's number.
  ASSERT_EQ(search_.SortIndex.size(), n + 1);
  for (std::size_t k = 1; k < n; ++k) {
    EXPECT_LE(search_.Corr3D[static_cast<std::size_t>(search_.SortIndex[k])],
              search_.Corr3D[static_cast<std::size_t>(search_.SortIndex[k + 1])]);
  }
  const auto best = std::max_element(search_.Corr3D.begin() + 1, search_.Corr3D.end());
  EXPECT_EQ(search_.Corr3D[static_cast<std::size_t>(search_.SortIndex[n])], *best);
  EXPECT_FALSE(ClusteringRefusal(search_, store_));
}

TEST_F(ScoringTest, OnlyTheSelectedImagesTakePart) {
  FillSlot(0, 0.44);
  FillSlot(2, 0.44);
  FillSlot(1, -1.0);  // would make every score 0
  ComputeBackProjections(search_, images_, std::vector{0, 2}, store_, library_);
  for (std::size_t k = 1; k < search_.Corr3D.size(); ++k) EXPECT_FLOAT_EQ(search_.Corr3D[k], 1.44f);
}

TEST_F(ScoringTest, RefusalsNameWhatIsMissing) {
  photogrammetry::ImageSet moved = images_;
  moved.ImageRecords[1].ImageId = 99;  // another image now in the slot's place
  photogrammetry::ImageSet turned = images_;
  turned.ImageRecords[2].Kappa += 0.1;  // its orientation changed since
  CorrStore empty;
  SearchState no_mesh;
  struct Case {
    const char* what;
    const photogrammetry::ImageSet* images;
    std::vector<int> selected;
    const CorrStore* store;
    const SearchState* search;
    const char* part;
  };
  const Case cases[] = {
      {"one image", &images_, {1}, &store_, &search_, "two images"},
      {"no mesh", &images_, {0, 1}, &store_, &no_mesh, "XYZ-point set"},
      {"no correlation image", &images_, {0, 1}, &empty, &search_, "Image 21 "},
      {"a slot of another image", &moved, {0, 1}, &store_, &search_, "Image 99 "},
      {"a slot of another orientation", &turned, {0, 2}, &store_, &search_, "Image 23 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<common::Refusal> refusal =
        BackProjectionRefusal(*c.images, c.selected, *c.store, *c.search);
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->reason.find(c.part), std::string::npos) << refusal->reason;
  }
}

TEST_F(ScoringTest, StaleScoresAreNotClustered) {
  EXPECT_TRUE(ClusteringRefusal(search_, store_));  // none yet
  ComputeBackProjections(search_, images_, std::vector{0, 1}, store_, library_);
  ASSERT_FALSE(ClusteringRefusal(search_, store_));
  FillSlot(2, 0.5);  // a slot the scores did not use
  EXPECT_FALSE(ClusteringRefusal(search_, store_));
  FillSlot(1, 0.5);
  EXPECT_TRUE(ClusteringRefusal(search_, store_));
  ComputeBackProjections(search_, images_, std::vector{0, 1}, store_, library_);
  ++search_.MeshGeneration;  // a new mesh
  EXPECT_TRUE(ClusteringRefusal(search_, store_));
}

class ClusteringRunTest : public ::testing::Test {
 protected:
  // Scores the points and sorts them as the back-projection leaves them.
  void Scored(std::vector<XyzRecord> points, std::vector<float> scores) {
    search_.SearchMesh = std::move(points);
    search_.Corr3D = {0.0f};
    search_.Corr3D.insert(search_.Corr3D.end(), scores.begin(), scores.end());
    search_.SortIndex.assign(search_.Corr3D.size(), 0);
    search_.MeshPointCount = static_cast<std::int32_t>(scores.size());
    library_.Indexx(search_.MeshPointCount, search_.Corr3D.data(), search_.SortIndex.data());
  }
  SearchState search_;
  calc::CalcLibrary library_;
};

TEST_F(ClusteringRunTest, TwoNearPointsMakeOneClusterAtTheirWeightedCentroid) {
  Scored({{100.0, 200.0, 30.0}, {101.0, 200.0, 31.0}, {110.0, 200.0, 20.0}, {120.0, 200.0, 20.0}},
         {1.5f, 1.2f, 1.4f, 0.5f});
  const std::vector<ClusterCentroid> clusters = RunClustering(search_, library_, 1.5, 1.0, "a", "b");
  EXPECT_EQ(search_.ClusterCount, 2);
  ASSERT_EQ(clusters.size(), 2u);
  // The best point founds cluster 1; the second best opens cluster 2 (10 m off).
  EXPECT_EQ(clusters[0].number, 1);
  EXPECT_NEAR(clusters[0].at.X, 100.0 + 1.2 / 2.7, 1e-6);
  EXPECT_NEAR(clusters[0].at.Z, (1.5 * 30.0 + 1.2 * 31.0) / 2.7, 1e-6);
  EXPECT_EQ(search_.ClusterStats[1], 2.0f);
  EXPECT_NEAR(clusters[1].at.X, 110.0, 1e-9);
  EXPECT_EQ(ClusterNodeLine({1, {368000.5, 6671500.25, 170.0}}), "1,368000.5,6671500.25,170");
}

TEST_F(ClusteringRunTest, AnOverflowLeavesNoClusters) {
  std::vector<XyzRecord> points;
  for (int k = 0; k < 2001; ++k) points.push_back({10.0 * k, 0.0, 0.0});
  Scored(points, std::vector<float>(points.size(), 1.5f));
  EXPECT_TRUE(RunClustering(search_, library_, 1.5, 1.0, "a", "b").empty());
  EXPECT_EQ(search_.ClusterCount, -1);
  // A score limit above every score: no cluster at all.
  Scored({{0, 0, 0}}, {1.1f});
  EXPECT_TRUE(RunClustering(search_, library_, 1.5, 1.3, "a", "b").empty());
  EXPECT_EQ(search_.ClusterCount, 0);
}

}  // namespace
}  // namespace quorv::treematch
