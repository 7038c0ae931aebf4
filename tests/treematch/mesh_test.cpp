#include "treematch/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "support/raster_files.h"
#include "support/temp_root.h"

namespace quorv::treematch {
namespace {

using photogrammetry::XyzRecord;

// A DEM of 100 m and a CHM of 120 m around (1000, 1000), one cell each, 1 km wide.
class SearchMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heightmodels::InstallRasterDem(
        models_, heightmodels::ReadRasterModel(
                     test::WriteRasterModel("dem", 1, 1, "1000", "1500", "1000", {100.0f}), 0.0f));
    heightmodels::InstallRasterChm(
        models_, heightmodels::ReadRasterModel(
                     test::WriteRasterModel("chm", 1, 1, "1000", "1500", "1000", {120.0f}), 0.0f));
  }
  static MeshRequest Request(double width, double step, double fHDOM, double Hlow, double rotation = 0.0) {
    MeshRequest request;
    request.Xc = 1000.0;
    request.Yc = 1000.0;
    request.width_x = request.width_y = width;
    request.fHDOM = fHDOM;
    request.Hlow = Hlow;
    request.step_x = request.step_y = request.step_z = step;
    request.rotation = rotation;
    return request;
  }
  std::vector<XyzRecord> Mesh(const MeshRequest& request) const {
    common::OrRefusal<std::vector<XyzRecord>> built = BuildSearchMesh(models_, request);
    if (!built) {
      ADD_FAILURE() << built.reason();
      return {};
    }
    return std::move(built).value();
  }

  test::TempRoot root_;
  heightmodels::RasterHeightModels models_;
};

// r = 23 m: a patch of 80.5 m, a square of 52 m, 105 positions each way, and with the DEM at
// 100 and the CHM at 120 (top 123, bottom 113.8) nineteen heights per column.
TEST_F(SearchMeshTest, TheDefaultPlotMakesNineteenHeightsOnEveryOneOf105By105Positions) {
  const double width = MeshWidth(3.5 * 23.0);
  EXPECT_EQ(width, 52.0);
  const std::vector<XyzRecord> mesh = Mesh(Request(width, 0.5, 1.15, 0.6));
  ASSERT_EQ(mesh.size(), 105u * 105u * 19u);
  EXPECT_DOUBLE_EQ(mesh[0].X, 974.0);
  EXPECT_DOUBLE_EQ(mesh[0].Y, 974.0);
  EXPECT_NEAR(mesh[0].Z, 113.8, 1e-9);
  EXPECT_NEAR(mesh[18].Z, 122.8, 1e-9);
  // y runs inside x, the heights inside y.
  EXPECT_DOUBLE_EQ(mesh[19].X, 974.0);
  EXPECT_DOUBLE_EQ(mesh[19].Y, 974.5);
  EXPECT_NEAR(mesh[19].Z, 113.8, 1e-9);
  EXPECT_DOUBLE_EQ(mesh[105 * 19].X, 974.5);
  EXPECT_DOUBLE_EQ(mesh.back().X, 1026.0);
  EXPECT_DOUBLE_EQ(mesh.back().Y, 1026.0);
}

TEST_F(SearchMeshTest, TheRotationTurnsTheGridAboutThePlotCentre) {
  // fHDOM 1 and Hlow 1: one height per column, at the canopy.
  const std::vector<XyzRecord> mesh = Mesh(Request(2.0, 1.0, 1.0, 1.0, std::numbers::pi / 2));
  ASSERT_EQ(mesh.size(), 9u);
  // The grid offset (x 1, y 0): x index 2, y index 1, position 2 * 3 + 1.
  EXPECT_NEAR(mesh[7].X, 1000.0, 1e-12);
  EXPECT_NEAR(mesh[7].Y, 1001.0, 1e-12);
  EXPECT_EQ(mesh[7].Z, 120.0);
  // (x -1, y -1) goes to (+1, -1).
  EXPECT_NEAR(mesh[0].X, 1001.0, 1e-12);
  EXPECT_NEAR(mesh[0].Y, 999.0, 1e-12);
}

TEST_F(SearchMeshTest, ColumnsOutsideTheCanopyModelAreEmpty) {
  // A CHM whose one cell ends at X = 1000 (a half cell rounds to the even column).
  heightmodels::InstallRasterChm(
      models_, heightmodels::ReadRasterModel(
                   test::WriteRasterModel("west", 1, 1, "500", "1500", "1000", {120.0f}), 0.0f));
  const std::vector<XyzRecord> mesh = Mesh(Request(10.0, 5.0, 1.15, 0.6));
  // x = -5 and 0 have the heights 113.8 and 118.8; at x = 5 the CHM gives 0, and the bottom
  // (31) lies above the top (-15).
  ASSERT_EQ(mesh.size(), 12u);
  for (const XyzRecord& p : mesh) EXPECT_LE(p.X, 1000.0);
  EXPECT_NEAR(mesh[1].Z, 118.8, 1e-9);
}

TEST_F(SearchMeshTest, RefusalsSayWhatIsMissing) {
  heightmodels::RasterHeightModels no_chm;
  heightmodels::InstallRasterDem(
      no_chm, heightmodels::ReadRasterModel(
                  test::WriteRasterModel("d2", 1, 1, "1000", "1500", "1000", {1.0f}), 0.0f));
  heightmodels::RasterHeightModels no_dem;
  heightmodels::InstallRasterChm(
      no_dem, heightmodels::ReadRasterModel(
                  test::WriteRasterModel("c2", 1, 1, "1000", "1500", "1000", {1.0f}), 0.0f));
  struct Case {
    const char* what;
    const heightmodels::RasterHeightModels* models;
    MeshRequest request;
    const char* message_part;
  };
  const Case cases[] = {
      {"no CHM", &no_chm, Request(10, 1, 1.15, 0.6), "CHM"},
      {"no DEM", &no_dem, Request(10, 1, 1.15, 0.6), "DEM"},
      {"a step below 0.05", &models_, Request(10, 0.049, 1.15, 0.6), "0.05"},
      {"a step that is no number", &models_, Request(10, std::nan(""), 1.15, 0.6), "0.05"},
      {"a width that is no number", &models_, Request(std::nan(""), 1, 1.15, 0.6), "width"},
      {"every column empty", &models_, Request(10, 1, 1.0, 2.0), "No mesh points"},
      {"too many grid positions", &models_, Request(1e6, 0.05, 1.15, 0.6), "5000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const common::OrRefusal<std::vector<XyzRecord>> built = BuildSearchMesh(*c.models, c.request);
    ASSERT_FALSE(built);
    EXPECT_NE(built.reason().find(c.message_part), std::string::npos) << built.reason();
  }
}

// 201 x 201 positions of 201 heights each would make 8.1 million points: the build stops at
// the point beyond five million.
TEST_F(SearchMeshTest, TheBuildStopsBeyondFiveMillionPoints) {
  const auto built = BuildSearchMesh(models_, Request(10.0, 0.05, 1.0, 0.5));
  ASSERT_FALSE(built);
  EXPECT_NE(built.reason().find("5000000"), std::string::npos);
}

TEST(ScoreTest, TheGeometricMeanOfTheFactors) {
  struct Case {
    std::vector<std::vector<float>> rho;  // per image, per point
    float score;
  };
  const Case cases[] = {
      {{{0.44f}, {0.44f}}, 1.44f},      {{{0.2f}, {0.5f}, {0.8f}}, 1.4797273f},
      {{{1.0f}, {1.0f}, {1.0f}}, 2.0f}, {{{1.0f}, {-1.0f}, {1.0f}}, 0.0f},
      {{{0.0f}, {0.0f}}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    std::vector<float> product(1);
    StartScoreProduct(c.rho[0], product);
    for (std::size_t m = 1; m < c.rho.size(); ++m) MultiplyScoreProduct(c.rho[m], product);
    EXPECT_FLOAT_EQ(ScoreFromProduct(product[0], static_cast<int>(c.rho.size())), c.score);
  }
}

// The product is held as a Single after every factor: nine factors of 1.1f held as Singles
// differ from the same product taken in double precision.
TEST(ScoreTest, TheProductIsRoundedToSinglePrecisionAfterEachFactor) {
  const std::vector<float> rho(1, 0.1f);
  std::vector<float> product(1);
  StartScoreProduct(rho, product);
  float held = 1.1f;
  double exact = 1.1f;
  for (int m = 1; m < 9; ++m) {
    MultiplyScoreProduct(rho, product);
    held = held * 1.1f;
    exact *= static_cast<double>(1.1f);
  }
  EXPECT_EQ(product[0], held);
  EXPECT_NE(static_cast<double>(product[0]), exact);
}

TEST(MarkedScoreEntryTest, EntriesOfTheRamp) {
  struct Case {
    double score;
    int entry;
  };
  const Case cases[] = {
      {1.2 + 1e-9, 1},                // v below 4 is raised to 4
      {1.6, 32},                      // v = 127.5
      {1.2 + 10.1 * 0.8 / 255.0, 3},  // v = 10.1 is not rounded before v / 4 = 2.525
      {2.0, 63},                      // v = 255 is set to 253
      {2.1, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    EXPECT_EQ(MarkedScoreEntry(c.score), c.entry);
  }
}

}  // namespace
}  // namespace quorv::treematch
