// Point files through the ground models: the point reader, the residual lines, the TIN heights
// handed on from point to point, and their marks in view 0.
#include "heightmodels/point_heights.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/errors.h"
#include "overlay/tile_mapping.h"
#include "support/raster_files.h"
#include "support/temp_root.h"
#include "support/tin_models.h"
#include "support/vertical_camera.h"

namespace quorv::heightmodels {
namespace {

// The worked triangle of the TIN loads (plane 5 at its lower-left corner, 7.5 at (1002.5,
// 2002.5)), a triangle at height 0 and one below 0.
TinHeightModels Tin() {
  return test::TinModelsOf({
      {{{1000, 2000, 5}, {1010, 2000, 5}, {1000, 2010, 15}}},
      {{{1100, 2000, 0}, {1110, 2000, 0}, {1100, 2010, 0}}},
      {{{1200, 2000, -3}, {1210, 2000, -3}, {1200, 2010, -3}}},
  });
}

TEST(VectorPointFileTest, ReadsThreeNumbersPerPointAndNamesTheBadOne) {
  EXPECT_TRUE(ParseVectorPoints("", "p.txt").empty());
  const std::vector<XyzRecord> points = ParseVectorPoints("1,2,3\r\n4.5, 5 ,6\r\n7,8\r\n9", "p.txt");
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1].X, 4.5);
  EXPECT_EQ(points[2].Z, 9.0);

  struct Case {
    const char* content;
    const char* record;
  };
  const Case cases[] = {{"1,2,3\r\n4,x,6\r\n", "point 1 (Y)"}, {"1,2,3\r\n4,5\r\n", "point 1 (Z)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    try {
      ParseVectorPoints(c.content, "p.txt");
      ADD_FAILURE() << "read";
    } catch (const common::InputError& error) {
      EXPECT_EQ(error.file(), "p.txt");
      EXPECT_EQ(error.message().rfind(c.record, 0), 0u) << error.message();
    }
  }
}

TEST(ResidualLinesTest, RasterAndTinHeightsBesideTheGivenOnes) {
  const std::vector<XyzRecord> points{
      {1002.5, 2002.5, 7.25},  // in the worked triangle, on the raster DEM
      {1102.5, 2002.5, 0.5},   // a TIN plane of 0 (no height), outside the raster
      {1202.5, 2002.5, 1.0},   // a TIN plane below 0
      {5000, 5000, -2.0},      // outside both
  };
  // Without models both heights are -99.
  std::vector<std::string> lines = ResidualLines(points, RasterHeightModels{}, TinHeightModels{});
  EXPECT_EQ(lines[0], "1002.50,2002.50,7.25,-99.00,-99.00");
  EXPECT_EQ(lines[3], "5000.00,5000.00,-2.00,-99.00,-99.00");

  test::TempRoot root;
  RasterHeightModels raster;
  InstallRasterDem(raster,
                   ReadRasterModel(test::WriteRasterModel("dem", 1, 1, "1002.5", "2003", "5", {7.0F}), 0.0F));
  lines = ResidualLines(points, raster, Tin());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1002.50,2002.50,7.25,7.00,7.50", "1102.50,2002.50,0.50,0.00,-99.00",
                       "1202.50,2002.50,1.00,0.00,-99.00", "5000.00,5000.00,-2.00,0.00,-99.00"}));
  EXPECT_EQ(ResidualMessage(0), "Processed 0 points. Results in c:\\data\\dem_tin_res.txt");
}

TEST(TinPointHeightsTest, OnlyAHeightAboveZeroReplacesZ) {
  const TinHeightModels tin = Tin();
  const std::vector<XyzRecord> points{
      {1002.5, 2002.5, 1.0}, {1001, 2001, 1.0}, {1102.5, 2002.5, 2.0}, {1202.5, 2002.5, 3.0}, {0, 0, 4.0}};
  const std::vector<PointHeight> heights = TinPointHeights(points, tin);
  ASSERT_EQ(heights.size(), 5u);
  EXPECT_DOUBLE_EQ(heights[0].point.Z, 7.5);
  EXPECT_EQ(heights[0].mark, kPointHeightColour);
  EXPECT_DOUBLE_EQ(heights[1].point.Z, 6.0);  // found by the hint the first point left
  EXPECT_EQ(heights[1].mark, kPointHeightColour);
  for (std::size_t k = 2; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(heights[k].point.Z, points[k].Z);
    EXPECT_EQ(heights[k].point.X, points[k].X);
    EXPECT_EQ(heights[k].mark, kPointMissColour);
  }
  EXPECT_EQ(VectorHeightLine(heights[0].point), "1002.50,2002.50,7.50");
  EXPECT_EQ(VectorHeightLine({-0.5, 0.004, 12.346}), "-0.50,0.00,12.35");
}

TEST(PointHeightMarkOpsTest, ADotOfWidthThreeOneLeftInViewZeroOnly) {
  photogrammetry::ImageSet set;
  const PointHeight height{{10.0, 0.0, 100.0}, kPointHeightColour};
  std::array<overlay::TileRecord, photogrammetry::kMaxViews> tiles{};
  EXPECT_TRUE(PointHeightMarkOps(height, set, tiles).empty());  // no image: nothing drawn

  ASSERT_TRUE(photogrammetry::AppendImage(set, test::VerticalCamera(1)).has_value());
  ASSERT_TRUE(photogrammetry::AppendImage(set, test::VerticalCamera(2)).has_value());
  tiles[0] = overlay::TileRecord{5000, 4900, 400, 400, 1.0, 1.0};
  tiles[1] = tiles[0];
  // 10 m east, 900 m below the camera: column 5000 + 1e5 / 900, upward row 5000.
  const overlay::DrawOps ops = PointHeightMarkOps(height, set, tiles);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0], overlay::DrawOp::Width(0, 3));
  EXPECT_EQ(ops[1].kind, overlay::DrawOp::Kind::Point);
  EXPECT_EQ(ops[1].tile, 0);
  EXPECT_NEAR(ops[1].x, 1e5 / 900.0 - 1.0, 1e-9);
  EXPECT_NEAR(ops[1].y, 99.0, 1e-9);
  EXPECT_EQ(ops[1].colour, kPointHeightColour);
}

}  // namespace
}  // namespace quorv::heightmodels
