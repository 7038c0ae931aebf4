// Rasters from the TIN models: the two sampled grids with their mask and sentinels, the written
// raster models, and the fast rasterisation's nodes, bytes, double writes and counts.
#include "heightmodels/tin_rasters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "common/progress.h"
#include "heightmodels/raster_writer.h"
#include "support/raster_files.h"
#include "support/temp_root.h"
#include "support/tin_models.h"

namespace quorv::heightmodels {
namespace {

double Floor(double v) { return std::floor(v); }

float Cell(const FastRaster& raster, std::int64_t col, std::int64_t row) {
  return raster.heights[static_cast<std::size_t>((row - 1) * raster.columns + col - 1)];
}
std::uint8_t Byte(const FastRaster& raster, std::int64_t col, std::int64_t row) {
  return raster.bytes[static_cast<std::size_t>((row - 1) * raster.columns + col - 1)];
}

TinHeightModels WithExtent(TinHeightModels models, double min_x, double min_y, double max_x, double max_y) {
  models.TinDemMinX = min_x;
  models.TinDemMinY = min_y;
  models.TinDemMaxX = max_x;
  models.TinDemMaxY = max_y;
  return models;
}

TEST(Tin2RasterFastTest, TestsTheWidenedBoxFromTheLibrarysFloorAndFillsNodesInside) {
  // A flat triangle at 300 m with MinX 1803.4: the floors asked for are MinY's, then MinX's;
  // the node tested at X = 1803.998 lands in column 4.
  const TinHeightModels models =
      WithExtent(test::TinModelsOf({{{{1803.4, 8302.2, 300}, {1809.6, 8302.2, 300}, {1803.4, 8308.7, 300}}}}),
                 1800, 8300, 1900, 8400);
  std::vector<double> floors;
  std::vector<std::pair<std::int64_t, std::int64_t>> done;
  common::Progress progress;
  progress.advanced = [&](std::int64_t n, std::int64_t total) { done.emplace_back(n, total); };
  const FastRaster raster = Tin2RasterFast(
      models,
      [&](double v) {
        floors.push_back(v);
        return std::floor(v);
      },
      progress);
  EXPECT_EQ(floors, (std::vector<double>{8302.2, 1803.4}));
  EXPECT_EQ(done, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}}));
  EXPECT_EQ(raster.columns, 101);
  EXPECT_EQ(raster.rows, 101);
  // Nodes at X = 1800 + col - 0.002 inside the triangle: col 4 .. 8 on the row of Y = 8302.999.
  EXPECT_EQ(Cell(raster, 3, 3), 0.0F);
  EXPECT_EQ(Cell(raster, 4, 3), 300.0F);
  EXPECT_EQ(Cell(raster, 8, 3), 300.0F);
  EXPECT_EQ(Cell(raster, 9, 3), 0.0F);
  EXPECT_EQ(Byte(raster, 4, 3), 55);
  EXPECT_EQ(Cell(raster, 4, 2), 0.0F);  // Y = 8301.999 is south of the triangle
  // Every node inside: columns 4 .. 9, rows 3 .. 8, below the slanted edge.
  std::int64_t inside = 0;
  for (std::int64_t col = 4; col <= 9; ++col) {
    for (std::int64_t row = 3; row <= 8; ++row) {
      const double u = (1800.0 + static_cast<double>(col) - 0.002 - 1803.4) / 6.2;
      const double v = (8300.0 + static_cast<double>(row) - 0.001 - 8302.2) / 6.5;
      if (u + v <= 1.0) ++inside;
    }
  }
  EXPECT_EQ(raster.cell_writes, inside);
  EXPECT_EQ(FastRasterMessage(raster), std::to_string(inside));
}

TEST(Tin2RasterFastTest, BytesAreHeightAbove245ClampedAndCounted) {
  struct Case {
    double z;
    std::uint8_t byte;
    bool clamped;
  };
  const Case cases[] = {
      {245, 0, false}, {300, 55, false}, {500, 255, false}, {244.4, 0, true}, {500.6, 255, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    const TinHeightModels models = WithExtent(
        test::TinModelsOf({{{{10.5, 10.5, c.z}, {13.5, 10.5, c.z}, {10.5, 13.5, c.z}}}}), 0, 0, 100, 100);
    const FastRaster raster = Tin2RasterFast(models, Floor, {});
    EXPECT_EQ(Byte(raster, 11, 11), c.byte);
    EXPECT_EQ(Cell(raster, 11, 11), static_cast<float>(c.z));
    EXPECT_EQ(raster.bytes_clamped, c.clamped ? raster.cell_writes : 0);
  }
}

TEST(Tin2RasterFastTest, ALaterTriangleWritesOverAnEarlierOneAndEveryWriteCounts) {
  // Two triangles at 300 m and 310 m, each over 21 nodes, overlapping on 10 of them.
  const TinHeightModels models = WithExtent(test::TinModelsOf({
                                                {{{10.5, 10.5, 300}, {16.5, 10.5, 300}, {10.5, 16.5, 300}}},
                                                {{{12.5, 10.5, 310}, {18.5, 10.5, 310}, {12.5, 16.5, 310}}},
                                            }),
                                            0, 0, 100, 100);
  const FastRaster raster = Tin2RasterFast(models, Floor, {});
  EXPECT_EQ(Cell(raster, 11, 11), 300.0F);  // the first only
  EXPECT_EQ(Cell(raster, 13, 11), 310.0F);  // both: the second wins
  EXPECT_EQ(Cell(raster, 13, 14), 310.0F);
  EXPECT_EQ(Cell(raster, 18, 11), 310.0F);  // the second only
  EXPECT_EQ(raster.cell_writes, 42);
}

TEST(Tin2RasterFastTest, SkipsZeroAreaTrianglesAndNodesOutsideTheGrid) {
  // A line of three nodes, and a triangle reaching west of the extent (the grid starts at
  // column 1, X = 0.998).
  const TinHeightModels models = WithExtent(test::TinModelsOf({
                                                {{{5, 5, 300}, {6, 6, 300}, {7, 7, 300}}},
                                                {{{-3, 20, 300}, {2.5, 20, 300}, {-3, 25.5, 300}}},
                                            }),
                                            0, 0, 100, 100);
  const FastRaster raster = Tin2RasterFast(models, Floor, {});
  EXPECT_EQ(raster.zero_area_triangles, 1);
  EXPECT_GT(raster.nodes_outside, 0);
  EXPECT_GT(raster.cell_writes, 0);
  EXPECT_EQ(Cell(raster, 1, 21), 300.0F);
  EXPECT_EQ(FastRasterMessage(raster),
            std::to_string(raster.cell_writes) + " (bytes clamped: 0, nodes outside: " +
                std::to_string(raster.nodes_outside) + ", zero-area triangles: 1)");
}

TEST(Tin2RasterFastTest, WithoutATinOneCellAndAnEmptyMessage) {
  const FastRaster raster = Tin2RasterFast(TinHeightModels{}, Floor, {});
  EXPECT_EQ(raster.columns, 1);
  EXPECT_EQ(raster.rows, 1);
  EXPECT_EQ(raster.bytes, std::vector<std::uint8_t>{0});
  EXPECT_EQ(FastRasterMessage(raster), "");
}

TEST(Tin2RasterFastTest, WritesBothGridsReplacingLongerFiles) {
  test::TempRoot root;
  root.Write("c/temp/test.raw", std::string(1000, 'x'));
  root.Write("c/temp/kelmio.raw", std::string(1000, 'x'));
  FastRaster raster;
  raster.columns = 2;
  raster.rows = 1;
  raster.bytes = {7, 255};
  raster.heights = {1.5F, -2.0F};
  EXPECT_EQ(WriteFastRaster(raster), "");
  EXPECT_EQ(test::TempRoot::Read(root.Path() / "c/temp/test.raw"), std::string("\x07\xff", 2));
  EXPECT_EQ(test::TempRoot::Read(root.Path() / "c/temp/kelmio.raw"), test::GridBytes({1.5F, -2.0F}));
}

// ---- The sampled grids ----

TEST(TinSampleRasterTest, TheDemGridTakesTheBinnedLookupAndItsSentinel) {
  const double x0 = kTinDemRasterGrid.x0;
  const double y0 = kTinDemRasterGrid.y0;
  const TinHeightModels models =
      test::TinModelsOf({{{{x0 - 1, y0 - 1, 150}, {x0 + 20, y0 - 1, 150}, {x0 - 1, y0 + 20, 170}}}});
  std::vector<std::int64_t> columns;
  common::Progress progress;
  progress.advanced = [&](std::int64_t c, std::int64_t total) {
    columns.push_back(c);
    EXPECT_EQ(total, 160);
  };
  const std::vector<float> cells = SampleTinDemRaster(models, progress);
  ASSERT_EQ(cells.size(), 160u * 140u);
  ASSERT_EQ(columns.size(), 160u);
  EXPECT_EQ(columns.front(), 0);
  EXPECT_EQ(columns.back(), 159);
  EXPECT_FLOAT_EQ(cells[0], 150.0F + 20.0F / 21.0F);            // (x0, y0)
  EXPECT_FLOAT_EQ(cells[2 * 160 + 3], 150.0F + 60.0F / 21.0F);  // column 3, row 2
  EXPECT_EQ(cells[20 * 160 + 20], -99.0F);                      // outside the triangle
  EXPECT_EQ(cells[160 * 140 - 1], -99.0F);
}

TEST(TinSampleRasterTest, TheCanopyGridIsMaskedByTheRasterGround) {
  test::TempRoot root;
  const double x0 = kTinChmRasterGrid.x0;
  const double y0 = kTinChmRasterGrid.y0;
  // A raster DEM of 2 x 1 cells over the grid's first two columns: ground 150 under column 0,
  // 0.8 under column 1. The CHM triangle's file heights are 12.
  root.Write("c/data/dem.raw", test::GridBytes({150.0F, 0.8F}));
  const auto header =
      root.Write("c/data/dem.hdr", "2\n1\n" + test::Number(x0) + "\n" + test::Number(y0 + 0.5) +
                                       "\n1\n-9999\nc:\\data\\dem.raw\n");
  RasterHeightModels raster;
  InstallRasterDem(raster, ReadRasterModel(header, 0.0F));
  const TinHeightModels tin = test::TinModelsOf(
      {{{{x0 - 1, y0 - 1, 12}, {x0 + 5, y0 - 1, 12}, {x0 - 1, y0 + 5, 12}}}}, kTinChmNodeRaise);
  const std::vector<float> cells = SampleTinChmRaster(tin, raster, {});
  ASSERT_EQ(cells.size(), 400u * 300u);
  EXPECT_FLOAT_EQ(cells[0], 12.3F);  // ground 150, inside the canopy triangle
  EXPECT_EQ(cells[1], 0.0F);         // ground 0.8
  EXPECT_EQ(cells[400], 0.0F);       // row 1: outside the raster DEM
  // Without a raster DEM every cell is 0.
  const std::vector<float> unmasked = SampleTinChmRaster(tin, RasterHeightModels{}, {});
  EXPECT_EQ(unmasked[0], 0.0F);
}

TEST(TinSampleRasterTest, WritesARasterModelThatLoadsBack) {
  test::TempRoot root;
  std::filesystem::create_directories(root.Path() / "e/espoo");
  root.Write("e/espoo/AlueA_RasterCHM.raw", std::string(400 * 300 * 4 + 100, 'x'));
  std::vector<float> cells(400 * 300, 0.0F);
  cells[0] = 12.3F;
  cells[299 * 400 + 399] = 20.5F;
  EXPECT_EQ(WriteSampledRaster(kTinChmRasterGrid, cells), "");
  EXPECT_EQ(test::TempRoot::Read(root.Path() / "e/espoo/AlueA_RasterCHM.hdr"),
            "400\r\n300\r\n368000.5\r\n6671500.5\r\n1\r\n-99\r\ne:\\espoo\\AlueA_RasterCHM.raw\r\n");
  RasterHeightModels raster;
  InstallRasterChm(raster, ReadRasterModel(root.Path() / "e/espoo/AlueA_RasterCHM.hdr", 0.0F));
  EXPECT_FLOAT_EQ(static_cast<float>(GetRasterChmZ(raster, 368000.5, 6671500.5)), 12.3F);
  EXPECT_FLOAT_EQ(static_cast<float>(GetRasterChmZ(raster, 368399.5, 6671799.5)), 20.5F);
  EXPECT_EQ(std::filesystem::file_size(root.Path() / "e/espoo/AlueA_RasterCHM.raw"), 400u * 300u * 4u);
  EXPECT_EQ(WrittenElevationsText(kTinChmRasterGrid), "Written 400 by 300 elevations");
  EXPECT_EQ(WrittenElevationsText(kTinDemRasterGrid), "Written 160 by 140 elevations");

  // A folder that is missing: the problem is named, nothing claims success.
  EXPECT_NE(WriteSampledRaster(kTinDemRasterGrid, std::vector<float>(160 * 140, 0.0F)), "");
}

}  // namespace
}  // namespace quorv::heightmodels
