#include "heightmodels/height_queries.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/raster_files.h"
#include "support/temp_root.h"
#include "support/tin_models.h"
#include "support/vertical_camera.h"

namespace quorv::heightmodels {
namespace {

TEST(HeightQueryLabelTest, Patterns) {
  struct Case {
    double h, z;
    const char* expected;
  };
  const Case cases[] = {
      {100.0, 105.123, "Ground: 100.00 m Difference: 5.12 m"},
      {123.456, 123.456, "Ground: 123.46 m Difference: .00 m"},
      {0.456, 1.0, "Ground: .46 m Difference: .54 m"},
      {-99.0, 120.5, "Ground: -99.00 m Difference: 219.50 m"},
      {0.0, 150.0, "Ground: .00 m Difference: 150.00 m"},
      {150.0, 149.5, "Ground: 150.00 m Difference: -.50 m"},
      {-0.004, 0.0, "Ground: .00 m Difference: .00 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(HeightQueryLabel(kGroundPrefix, c.h, c.z), c.expected);
  }
  EXPECT_EQ(HeightQueryLabel("Canopy: ", 12.5, 20.0), "Canopy: 12.50 m Difference: 7.50 m");
}

TEST(HeightStaffTest, StepsOfOneDecimetreUpToTheSolution) {
  const std::vector<double> staff = HeightStaffHeights(100.0, 100.35).heights;
  ASSERT_EQ(staff.size(), 3u);
  EXPECT_NEAR(staff[0], 100.1, 1e-9);
  EXPECT_NEAR(staff[1], 100.2, 1e-9);
  EXPECT_NEAR(staff[2], 100.3, 1e-9);
}

TEST(HeightStaffTest, Counts) {
  struct Case {
    const char* what;
    double h, z;
    std::size_t count;
    bool capped;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"solution below the first step", 100.0, 100.05, 0, false},
      {"solution on the model", 100.0, 100.0, 0, false},
      {"solution under the model", 100.0, 90.0, 0, false},
      // 0.1 added up fifteen times overshoots 1.5 (1.5000000000000002): the running sum, not
      // h + 0.1 k, decides the last height.
      {"the running sum decides", 0.0, 1.5, 14, false},
      {"no DEM: from -98.9 up", -99.0, 1.05, 1000, false},
      {"a kilometre is within the cap", 0.0, 999.95, 9999, false},
      // 10001 heights reach 1000.1; the next, 1000.2, would be the first one cut.
      {"exactly the cap", 0.0, 1000.15, 10001, false},
      {"capped", 0.0, 1e6, 10001, true},
      {"capped at an infinite height", 0.0, inf, 10001, true},
      {"solution height not a number", 0.0, std::nan(""), 0, false},
      {"model height not a number", std::nan(""), 10.0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeightStaff staff = HeightStaffHeights(c.h, c.z);
    EXPECT_EQ(staff.heights.size(), c.count);
    EXPECT_EQ(staff.capped, c.capped);
  }
  const std::vector<double> capped = HeightStaffHeights(0.0, 1e6).heights;
  EXPECT_NEAR(capped.back(), 1000.1, 1e-6);
  const std::vector<double> no_dem = HeightStaffHeights(-99.0, 1.05).heights;
  EXPECT_NEAR(no_dem.front(), -98.9, 1e-9);
  EXPECT_NEAR(no_dem.back(), 1.0, 1e-9);
  EXPECT_EQ(StaffCappedNote(), " (height staff cut at 10001 steps)");
}

// One 1 m cell centred on (500, 199.5) holding 100 m of ground, and a CHM cell of 0.456 m.
class RasterQueryTest : public ::testing::Test {
 protected:
  void Load(const std::string& name, float value) {
    root_.Write("c/data/" + name + ".raw", test::GridBytes({value}));
    const auto header =
        root_.Write("c/data/" + name + ".hdr", "1\n1\n500\n200\n1\n-9999\nc:\\data\\" + name + ".raw\n");
    if (name == "dem") {
      InstallRasterDem(models_, ReadRasterModel(header, 0.0f));
    } else {
      InstallRasterChm(models_, ReadRasterModel(header, 0.0f));
    }
  }

  test::TempRoot root_;
  RasterHeightModels models_;
};

TEST_F(RasterQueryTest, DemQueryOverACell) {
  Load("dem", 100.0f);
  const HeightQueryResult r = RasterDemHeightQuery(models_, {500.2, 199.5, 100.35});
  EXPECT_EQ(r.label, "Ground: 100.00 m Difference: .35 m");
  EXPECT_EQ(r.solution.Z, 100.35);
  EXPECT_EQ(r.model_point.X, 500.2);
  EXPECT_EQ(r.model_point.Y, 199.5);
  EXPECT_EQ(r.model_point.Z, 100.0);
  ASSERT_EQ(r.staff.size(), 3u);
  for (std::size_t k = 0; k < r.staff.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r.staff[k].X, 500.2);
    EXPECT_EQ(r.staff[k].Y, 199.5);
    EXPECT_NEAR(r.staff[k].Z, 100.1 + 0.1 * static_cast<double>(k), 1e-9);
  }
}

TEST_F(RasterQueryTest, DemQueryShowsTheSentinels) {
  // No DEM yet: the ground is -99 and the staff climbs from -98.9.
  HeightQueryResult r = RasterDemHeightQuery(models_, {500.0, 199.5, 1.05});
  EXPECT_EQ(r.label, "Ground: -99.00 m Difference: 100.05 m");
  EXPECT_EQ(r.model_point.Z, -99.0);
  EXPECT_EQ(r.staff.size(), 1000u);

  // Outside the DEM the ground is 0.
  Load("dem", 100.0f);
  r = RasterDemHeightQuery(models_, {510.0, 199.5, 0.25});
  EXPECT_EQ(r.label, "Ground: .00 m Difference: .25 m");
  EXPECT_EQ(r.staff.size(), 2u);

  // Solution below the ground: squares and line only.
  r = RasterDemHeightQuery(models_, {500.0, 199.5, 99.0});
  EXPECT_EQ(r.label, "Ground: 100.00 m Difference: -1.00 m");
  EXPECT_TRUE(r.staff.empty());
  EXPECT_FALSE(r.staff_capped);
}

TEST_F(RasterQueryTest, AStaffCutShortSaysSo) {
  Load("dem", 100.0f);
  HeightQueryResult r = RasterDemHeightQuery(models_, {500.0, 199.5, 5000.0});
  EXPECT_EQ(r.staff.size(), static_cast<std::size_t>(kMaxStaffHeights));
  EXPECT_TRUE(r.staff_capped);
  EXPECT_EQ(r.label, "Ground: 100.00 m Difference: 4900.00 m");

  // A staff that reaches the solution within the cap is whole.
  r = RasterDemHeightQuery(models_, {500.0, 199.5, 1099.0});
  EXPECT_LT(r.staff.size(), static_cast<std::size_t>(kMaxStaffHeights));
  EXPECT_FALSE(r.staff_capped);
}

TEST_F(RasterQueryTest, ChmQuery) {
  // Before any CHM load the canopy lookup gives 0.
  HeightQueryResult r = RasterChmHeightQuery(models_, {500.0, 199.5, 20.0});
  EXPECT_EQ(r.label, "Ground: .00 m Difference: 20.00 m");
  EXPECT_EQ(r.model_point.Z, 0.0);
  EXPECT_TRUE(r.staff.empty());

  Load("chm", 0.456f);
  r = RasterChmHeightQuery(models_, {500.0, 199.5, 20.0});
  EXPECT_EQ(r.label, "Ground: .46 m Difference: 19.54 m");
  EXPECT_EQ(r.model_point.Z, static_cast<double>(0.456f));
  EXPECT_TRUE(r.staff.empty());
  // The DEM slot is not the CHM's.
  EXPECT_EQ(RasterDemHeightQuery(models_, {500.0, 199.5, 20.0}).model_point.Z, -99.0);
}

// Two vertical photographs over the origin, from 1000 m and from 500 m. A ground point 10 m
// east and h below the camera lies at column 5000 + 1e5 / h; tile 0 shows column 5000 at its
// left edge and upward row 5000 at y = 99, tile 1 column 4800 and that row at y = 0.
TEST(HeightQueryOpsTest, SquaresLineAndStaffViewByView) {
  photogrammetry::ImageSet set;
  ASSERT_TRUE(photogrammetry::AppendImage(set, test::VerticalCamera(1)).has_value());
  ASSERT_TRUE(photogrammetry::AppendImage(set, test::VerticalCamera(2, 0.0, 0.0, 500.0)).has_value());
  std::array<overlay::TileRecord, photogrammetry::kMaxViews> tiles{};
  tiles[0] = overlay::TileRecord{5000, 4900, 400, 400, 1.0, 1.0};
  tiles[1] = overlay::TileRecord{4800, 4999, 400, 400, 1.0, 1.0};
  const auto x_at = [](int tile, double h) { return (tile == 0 ? 0.0 : 200.0) + 1e5 / h; };
  const double y_at[2] = {99.0, 0.0};
  const double camera_z[2] = {1000.0, 500.0};
  HeightQueryResult result;
  result.solution = {10.0, 0.0, 110.0};
  result.model_point = {10.0, 0.0, 100.0};
  result.staff = {{10.0, 0.0, 103.0}, {10.0, 0.0, 106.0}};
  result.square_half = 2;
  result.mark_solution = true;

  using overlay::DrawOp;
  const overlay::DrawOps ops = HeightQueryOps(result, set, tiles);
  ASSERT_EQ(ops.size(), 2u * 26u + 2u * 29u);
  // First pass: the green 5 x 5 squares at S in both views, corner to corner.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::size_t at = 26u * static_cast<std::size_t>(i);
    const double x = x_at(i, camera_z[i] - 110.0);
    EXPECT_EQ(ops[at], DrawOp::Width(i, 1));
    EXPECT_EQ(ops[at + 1].colour, kSolutionSquareColour);
    EXPECT_NEAR(ops[at + 1].x, x - 2.0, 1e-9);
    EXPECT_NEAR(ops[at + 1].y, y_at[i] - 2.0, 1e-9);
    EXPECT_NEAR(ops[at + 25].x, x + 2.0, 1e-9);
    EXPECT_NEAR(ops[at + 25].y, y_at[i] + 2.0, 1e-9);
  }
  // Then view by view: the red square at H, the line from H to S, the staff from H up.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::size_t at = 52u + 29u * static_cast<std::size_t>(i);
    const double z0 = camera_z[i];
    EXPECT_EQ(ops[at], DrawOp::Width(i, 1));
    EXPECT_EQ(ops[at + 13].colour, kModelSquareColour);
    EXPECT_NEAR(ops[at + 13].x, x_at(i, z0 - 100.0), 1e-9);  // the square's centre
    EXPECT_NEAR(ops[at + 13].y, y_at[i], 1e-9);
    const double from[3] = {z0 - 100.0, z0 - 100.0, z0 - 103.0};
    const double to[3] = {z0 - 110.0, z0 - 103.0, z0 - 106.0};
    for (std::size_t k = 0; k < 3; ++k) {
      const DrawOp& line = ops[at + 26 + k];
      EXPECT_EQ(line.kind, DrawOp::Kind::Line);
      EXPECT_EQ(line.colour, kStaffColour);
      EXPECT_NEAR(line.x, x_at(i, from[k]), 1e-9);
      EXPECT_NEAR(line.x2, x_at(i, to[k]), 1e-9);
      EXPECT_NEAR(line.y2, y_at[i], 1e-9);
    }
  }

  // A solution that cannot be projected: no square at it and no line to it; H and the staff stay.
  HeightQueryResult lost = result;
  lost.solution.X = std::nan("");
  const overlay::DrawOps without = HeightQueryOps(lost, set, tiles);
  ASSERT_EQ(without.size(), 2u + 2u * 28u);
  EXPECT_EQ(without[0], DrawOp::Width(0, 1));
  EXPECT_EQ(without[1], DrawOp::Width(1, 1));
  EXPECT_NEAR(without[2 + 26].x2, x_at(0, 897.0), 1e-9);

  // The canopy query: only the red 3 x 3 square at H and the line to S.
  result.staff.clear();
  result.square_half = 1;
  result.mark_solution = false;
  const overlay::DrawOps canopy = HeightQueryOps(result, set, tiles);
  ASSERT_EQ(canopy.size(), 2u * 11u);
  EXPECT_NEAR(canopy[5].x, x_at(0, 900.0), 1e-9);
  EXPECT_EQ(canopy[10].kind, DrawOp::Kind::Line);
  EXPECT_EQ(canopy[11], DrawOp::Width(1, 1));
}

// The worked triangle of the TIN loads: 5 at (1000, 2000), 7.5 at (1002.5, 2002.5) in the DEM,
// 7.8 in the CHM (its nodes raised by 0.3).
const std::array<XyzRecord, 3> kWorkedTriangle{{{1000, 2000, 5}, {1010, 2000, 5}, {1000, 2010, 15}}};

TEST(TinHeightQueryTest, GroundQueriesGiveThePlaneOrTheirSentinel) {
  const TinHeightModels tin = test::TinModelsOf({kWorkedTriangle}, kTinChmNodeRaise);
  struct Case {
    const char* what;
    HeightQueryResult result;
    const char* label;
  };
  const Case cases[] = {
      {"TIN DEM", TinDemHeightQuery(tin, {1002.5, 2002.5, 10.0}), "Ground: 7.50 m Difference: 2.50 m"},
      {"TIN DEM outside", TinDemHeightQuery(tin, {900.0, 2002.5, 10.0}),
       "Ground: -99.00 m Difference: 109.00 m"},
      {"binned", TinDemBinnedHeightQuery(tin, {1002.5, 2002.5, 10.0}), "Ground: 7.50 m Difference: 2.50 m"},
      {"binned outside", TinDemBinnedHeightQuery(tin, {900.0, 2002.5, 10.0}),
       "Ground: -99.00 m Difference: 109.00 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.label, c.label);
    EXPECT_EQ(c.result.square_half, 1);
    EXPECT_TRUE(c.result.mark_model);
    EXPECT_FALSE(c.result.mark_solution);
    EXPECT_TRUE(c.result.staff.empty());
    EXPECT_TRUE(c.result.canopy_grid.empty());
  }
  // Only the plain TIN DEM query squares S after the line, in its own green.
  EXPECT_EQ(cases[0].result.solution_square_after, kTinSolutionSquareColour);
  EXPECT_FALSE(cases[2].result.solution_square_after.has_value());
}

TEST(TinHeightQueryTest, CanopyGridTakesNodesWithCanopyAndGround) {
  test::TempRoot root;
  const TinHeightModels tin = test::TinModelsOf({kWorkedTriangle}, kTinChmNodeRaise);
  const photogrammetry::XyzRecord solution{1002.5, 2002.5, 20.0};

  RasterHeightModels raster;
  HeightQueryResult r = TinChmHeightQuery(tin, raster, solution);
  EXPECT_EQ(r.label, "Canopy: 7.80 m Difference: 12.20 m");
  EXPECT_FALSE(r.mark_model);
  EXPECT_TRUE(r.canopy_grid.empty());  // no raster DEM: no ground of 1 m or more

  // A raster DEM of 1 m cells over the whole grid, 150 m of ground except 0.8 m west of 1000.
  std::vector<float> cells;
  for (int row = 0; row < 110; ++row) {
    for (int col = 0; col < 110; ++col) cells.push_back(col < 48 ? 0.8F : 150.0F);
  }
  InstallRasterDem(raster,
                   ReadRasterModel(test::WriteRasterModel("dem", 110, 110, "952", "1948", "1", cells), 0.0F));
  r = TinChmHeightQuery(tin, raster, solution);
  // Nodes xx = 952.5 + 5 i: those from 1002.5 on have ground (i = 10 .. 20), 11 x 21 of them.
  ASSERT_EQ(r.canopy_grid.size(), 11u * 21u);
  std::size_t canopy = 0;
  for (const CanopyPost& post : r.canopy_grid) {
    EXPECT_EQ(post.ground.Z, 150.0);
    EXPECT_EQ(post.ground.X, post.canopy.X);
    EXPECT_EQ(post.ground.Y, post.canopy.Y);
    if (post.canopy.Z != 0.0) ++canopy;
  }
  // Three nodes lie in the triangle; the rest have the canopy 0 of a miss.
  EXPECT_EQ(canopy, 3u);
  EXPECT_NEAR(r.canopy_grid.front().canopy.X, 1002.5, 1e-9);
  EXPECT_NEAR(r.canopy_grid.front().canopy.Y, 1952.5, 1e-9);
  EXPECT_NEAR(r.canopy_grid[1].canopy.Y, 1957.5, 1e-9);  // yy inner
  EXPECT_NEAR(r.canopy_grid[10].canopy.Z, 7.8, 1e-9);    // the solution's own node
}

TEST(TinHeightQueryTest, OpsSquareTheSolutionAfterTheLineAndDrawThePosts) {
  photogrammetry::ImageSet set;
  ASSERT_TRUE(photogrammetry::AppendImage(set, test::VerticalCamera(1)).has_value());
  std::array<overlay::TileRecord, photogrammetry::kMaxViews> tiles{};
  tiles[0] = overlay::TileRecord{5000, 4900, 400, 400, 1.0, 1.0};
  HeightQueryResult result;
  result.solution = {10.0, 0.0, 110.0};
  result.model_point = {10.0, 0.0, 100.0};
  result.solution_square_after = kTinSolutionSquareColour;
  overlay::DrawOps ops = HeightQueryOps(result, set, tiles);
  ASSERT_EQ(ops.size(), 1u + 9u + 1u + 9u);
  EXPECT_EQ(ops[5].colour, kModelSquareColour);
  EXPECT_NEAR(ops[5].x, 1e5 / 900.0, 1e-9);
  EXPECT_EQ(ops[10].kind, overlay::DrawOp::Kind::Line);
  EXPECT_EQ(ops[15].colour, kTinSolutionSquareColour);
  EXPECT_NEAR(ops[15].x, 1e5 / 890.0, 1e-9);

  // The canopy grid: nothing at S or H, per post a red square at the canopy and a grey line up
  // from the ground.
  result.mark_model = false;
  result.solution_square_after.reset();
  result.canopy_grid = {{{10.0, 0.0, 100.0}, {10.0, 0.0, 120.0}}};
  ops = HeightQueryOps(result, set, tiles);
  ASSERT_EQ(ops.size(), 1u + 9u + 1u);
  EXPECT_EQ(ops[0], overlay::DrawOp::Width(0, 1));
  EXPECT_EQ(ops[5].colour, kModelSquareColour);
  EXPECT_NEAR(ops[5].x, 1e5 / 880.0, 1e-9);
  EXPECT_EQ(ops[10].kind, overlay::DrawOp::Kind::Line);
  EXPECT_NEAR(ops[10].x, 1e5 / 900.0, 1e-9);
  EXPECT_NEAR(ops[10].x2, 1e5 / 880.0, 1e-9);
}

}  // namespace
}  // namespace quorv::heightmodels
