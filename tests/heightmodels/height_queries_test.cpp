#include "heightmodels/height_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/raster_files.h"
#include "support/temp_root.h"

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
  const std::vector<double> staff = HeightStaffHeights(100.0, 100.35);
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
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"solution below the first step", 100.0, 100.05, 0},
      {"solution on the model", 100.0, 100.0, 0},
      {"solution under the model", 100.0, 90.0, 0},
      // 0.1 added up fifteen times overshoots 1.5 (1.5000000000000002): the running sum, not
      // h + 0.1 k, decides the last height.
      {"the running sum decides", 0.0, 1.5, 14},
      {"no DEM: from -98.9 up", -99.0, 1.05, 1000},
      {"a kilometre is within the cap", 0.0, 999.95, 9999},
      {"capped", 0.0, 1e6, 10001},
      {"capped at an infinite height", 0.0, inf, 10001},
      {"solution height not a number", 0.0, std::nan(""), 0},
      {"model height not a number", std::nan(""), 10.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HeightStaffHeights(c.h, c.z).size(), c.count);
  }
  const std::vector<double> capped = HeightStaffHeights(0.0, 1e6);
  EXPECT_NEAR(capped.back(), 1000.1, 1e-6);
  const std::vector<double> no_dem = HeightStaffHeights(-99.0, 1.05);
  EXPECT_NEAR(no_dem.front(), -98.9, 1e-9);
  EXPECT_NEAR(no_dem.back(), 1.0, 1e-9);
}

// One 1 m cell centred on (500, 199.5) holding 100 m of ground, and a CHM cell of 0.456 m.
class RasterQueryTest : public ::testing::Test {
 protected:
  void Load(const std::string& name, float value) {
    root_.Write("c/data/" + name + ".raw", test::GridBytes({value}));
    const auto header =
        root_.Write("c/data/" + name + ".hdr", "1\n1\n500\n200\n1\n-9999\nc:\\data\\" + name + ".raw\n");
    if (name == "dem") {
      LoadRasterDem(models_, header, 0.0f);
    } else {
      LoadRasterChm(models_, header);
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

}  // namespace
}  // namespace quorv::heightmodels
