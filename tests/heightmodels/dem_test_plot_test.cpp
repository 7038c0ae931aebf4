// The raster DEM's test plot: its colour rule, draw width, legend, range pass and the dots it
// draws per view and colour.
#include "heightmodels/dem_test_plot.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "overlay/tile_mapping.h"
#include "support/raster_files.h"
#include "support/temp_root.h"
#include "support/vertical_camera.h"

namespace quorv::heightmodels {
namespace {

TEST(DemTestPlotTest, RampEntriesFollowTheUnroundedQuotient) {
  const DemTestRange range{0.0, 255.0};  // q = v
  struct Case {
    double v;
    int entry;
  };
  const Case cases[] = {
      {-50, 1},  {0, 1},    {4, 1},      {5.9, 1},  {6.1, 2},  {10, 2},
      {128, 32}, {250, 62}, {253.9, 63}, {254, 64}, {255, 64}, {400, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(DemTestRampEntry(c.v, range), c.entry);
  }
  // A range that found nothing (2000 to 0) or a single height: entry 1.
  EXPECT_EQ(DemTestRampEntry(150.0, DemTestRange{}), 1);
  EXPECT_EQ(DemTestRampEntry(150.0, DemTestRange{150.0, 150.0}), 1);
}

TEST(DemTestPlotTest, DrawWidthAndLegend) {
  EXPECT_EQ(DemTestDrawWidth(0.5), 2);
  EXPECT_EQ(DemTestDrawWidth(1.5), 2);
  EXPECT_EQ(DemTestDrawWidth(2.0), 3);
  EXPECT_EQ(DemTestLegend(DemTestRange{}), "DTM, 2000.0 m to .0 m");
  EXPECT_EQ(DemTestLegend(DemTestRange{122.04, 178.06}), "DTM, 122.0 m to 178.1 m");
}

// A raster DEM of 41 x 1 cells of 1 m along X from 0 (column c at X = c, its one row holding
// Y = 0): heights 100 + c, except 5 m (below the range floor) at column 30 and -99 at 35.
class DemTestPlotOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<float> cells;
    for (int c = 0; c <= 40; ++c) cells.push_back(100.0F + static_cast<float>(c));
    cells[30] = 5.0F;
    cells[35] = -99.0F;
    InstallRasterDem(raster_,
                     ReadRasterModel(test::WriteRasterModel("dem", 41, 1, "0", "0.5", "1", cells), 0.0F));
    for (std::size_t k = 0; k < ramp_.size(); ++k) ramp_[k] = {static_cast<std::uint8_t>(k), 0, 0};
  }

  test::TempRoot root_;
  RasterHeightModels raster_;
  std::array<photogrammetry::RgbColour, kDemTestRampEntries> ramp_{};
};

TEST_F(DemTestPlotOpsTest, RangePassSkipsHeightsBelowTen) {
  // Samples 10 m apart from X = 0: columns 0, 10, 20, 30 (5 m, skipped) and 40.
  const DemTestRange range = DemTestHeightRange(raster_, 2000.0, 0.0);
  EXPECT_EQ(range.min, 100.0);
  EXPECT_EQ(range.max, 140.0);
  const DemTestRange none = DemTestHeightRange(RasterHeightModels{}, 2000.0, 0.0);
  EXPECT_EQ(none.min, 2000.0);
  EXPECT_EQ(none.max, 0.0);
}

TEST_F(DemTestPlotOpsTest, DotsPerViewAndColourThenTheLegend) {
  photogrammetry::ImageSet set;
  ASSERT_TRUE(photogrammetry::AppendImage(set, test::VerticalCamera(1, 20.0, 0.0, 1000.0)).has_value());
  std::array<overlay::TileRecord, photogrammetry::kMaxViews> tiles{};
  tiles[0] = overlay::TileRecord{4000, 4000, 2000, 2000, 1.5, 1.5};
  const photogrammetry::XyzRecord solution{2000.0, 0.0, 150.0};
  const overlay::DrawOps ops = DemTestPlotOps(raster_, true, solution, set, tiles, ramp_);

  using overlay::DrawOp;
  // Nodes 5 m apart: X = 0, 5, ..., 40 on Y = 0; the one at 35 (-99) is not drawn, the one at 30
  // (5 m, between 0.5 and 10) takes entry 1 as the lowest.
  std::map<int, std::vector<photogrammetry::XyRecord>> expected;  // ramp entry -> dots
  for (int x = 0; x <= 40; x += 5) {
    if (x == 35) continue;
    const double v = x == 30 ? 5.0 : 100.0 + x;
    const auto at = overlay::TilePositionOfGround(set, tiles, 0, {static_cast<double>(x), 0.0, v});
    ASSERT_TRUE(at.has_value());
    expected[DemTestRampEntry(v, {100.0, 140.0})].push_back({at->X - 1.0, at->Y - 1.0});
  }
  EXPECT_EQ(expected.size(), 7u);
  ASSERT_EQ(ops.size(), 1u + expected.size() + 1u + 5u);
  EXPECT_EQ(ops[0], DrawOp::Width(0, 2));  // zoom 1.5: 2.5 to the even 2
  std::size_t k = 1;
  for (const auto& [entry, dots] : expected) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(ops[k], DrawOp::PointsAt(0, dots, ramp_[static_cast<std::size_t>(entry - 1)]));
    ++k;
  }
  EXPECT_EQ(expected.begin()->first, 1);
  EXPECT_EQ(expected.rbegin()->first, 64);
  EXPECT_EQ(ops[k], DrawOp::Width(0, 1));
  EXPECT_EQ(ops[k + 1], DrawOp::MoveTo(0, 10.0, 10.0));
  EXPECT_EQ(ops[k + 2], DrawOp::Font(0, 15));
  EXPECT_EQ(ops[k + 3], DrawOp::Bold(0, true));
  EXPECT_EQ(ops[k + 4], DrawOp::Fore(0, {255, 255, 255}));
  EXPECT_EQ(ops[k + 5], DrawOp::PrintText(0, "DTM, 100.0 m to 140.0 m"));
}

TEST_F(DemTestPlotOpsTest, WithoutASolutionOnlyTheLegend) {
  photogrammetry::ImageSet set;
  ASSERT_TRUE(photogrammetry::AppendImage(set, test::VerticalCamera(1)).has_value());
  ASSERT_TRUE(photogrammetry::AppendImage(set, test::VerticalCamera(2)).has_value());
  std::array<overlay::TileRecord, photogrammetry::kMaxViews> tiles{};
  tiles[0] = overlay::TileRecord{4000, 4000, 2000, 2000, 1.0, 1.0};
  tiles[1] = tiles[0];
  const overlay::DrawOps ops = DemTestPlotOps(raster_, false, {2000.0, 0.0, 150.0}, set, tiles, ramp_);
  ASSERT_EQ(ops.size(), 10u);
  EXPECT_EQ(ops[4], overlay::DrawOp::PrintText(0, "DTM, 2000.0 m to .0 m"));
  EXPECT_EQ(ops[9], overlay::DrawOp::PrintText(1, "DTM, 2000.0 m to .0 m"));
}

}  // namespace
}  // namespace quorv::heightmodels
