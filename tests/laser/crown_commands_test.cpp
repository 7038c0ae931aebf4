// The crown commands from the 2006 tile under the solution: small tiles and a flat DEM written
// into a temporary root, echoes of synthetic crowns on a known envelope. The colour ramp's entry
// k is the colour (k, 100, 200), so the entry of a dot is read from its colour.
#include "laser/crown_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "heightmodels/raster_model.h"
#include "laser/crown_fixtures.h"
#include "support/crown_reference.h"
#include "support/raster_files.h"
#include "support/temp_root.h"
#include "support/vertical_camera.h"

namespace quorv::laser {
namespace {

using overlay::DrawOp;

// The middle of 2006 tile 064_067.
constexpr double kXs = 2516450.0;
constexpr double kYs = 6856750.0;
constexpr double kGround = fixtures::kGround;

// A pulse with one echo in `slot`.
AlsPulseRecord Echo(double x, double y, double z, std::size_t slot = 0) {
  AlsPulseRecord pulse;
  pulse.EchoCount = static_cast<std::uint8_t>(slot + 1);
  pulse.Echoes[slot] = {x, y, z};
  return pulse;
}

// The echoes of a tree on its envelope (top included), turned into pulses at the solution.
std::vector<AlsPulseRecord> TreePulses(const fixtures::SyntheticTree& tree, int count, double step) {
  fixtures::EchoSet set;
  set.AddTree(tree, count, step);
  std::vector<AlsPulseRecord> pulses;
  for (const CrownPointRecord& p : set.points) pulses.push_back(Echo(kXs + p.X, kYs + p.Y, p.Z));
  return pulses;
}

class CrownCommandsTest : public ::testing::Test {
 protected:
  CrownCommandsTest() {
    std::string ramp;
    for (int k = 1; k <= 64; ++k) ramp += std::to_string(k) + ",100,200\r\n";
    root_.Write("c/data/JetColorMAP.csv", ramp);
    root_.Write("c/data/als2006_path.hdr", "\"d:\\l2006\\\"\r\n");
    images_.ImageRecords[0] = test::VerticalCamera(1, kXs, kYs, kGround + 1000.0);
    images_.ImageCount = 1;
    photogrammetry::ComputeRotationMatrix(images_, 0);
    tiles_[0] = {4000, 4000, 1400, 1400, 1.0, 1.0};
  }

  // A flat DEM at kGround over X 2516440 .. 2516500, Y 6856700 .. 6856800: the west of the
  // square lies outside it. One cell holds no data (-9999): X 2516460 .. 2516470, Y 6856740 ..
  // 6856750, east of the solution; the cell at X 2516490 .. 2516500 beside it is not a number.
  void LoadDem() {
    std::vector<float> cells(60, static_cast<float>(kGround));
    cells[4 * 6 + 2] = -9999.0f;
    cells[4 * 6 + 5] = std::numeric_limits<float>::quiet_NaN();
    const std::filesystem::path header =
        test::WriteRasterModel("dem", 6, 10, "2516445", "6856710", "10", cells);
    heightmodels::InstallRasterDem(models_, heightmodels::ReadRasterModel(header, 0.0f));
  }
  void WriteTile(const std::vector<AlsPulseRecord>& pulses) {
    root_.Write("d/l2006/064_067.bin", EncodeAlsTile(pulses));
  }
  CrownViews views() const { return {images_, tiles_}; }

  test::TempRoot root_;
  heightmodels::RasterHeightModels models_;
  photogrammetry::ImageSet images_;
  std::array<overlay::TileRecord, 9> tiles_{};
};

TEST(LidarDensityTextTest, DensityAndKilobytesInTheirShortestForms) {
  EXPECT_EQ(LidarDensityText(25000), "Lidar density 2.5 pulses per m2 = 5175 Kbytes");
  EXPECT_EQ(LidarDensityText(1), "Lidar density 0.0001 pulses per m2 = 0.207 Kbytes");
  // 207 n leaves the 32-bit range here; it is formed in 64 bits.
  EXPECT_EQ(LidarDensityText(10374375), "Lidar density 1037.4375 pulses per m2 = 2147495.625 Kbytes");
}

TEST_F(CrownCommandsTest, TheEchoPlotDrawsTallEchoesOfTheSquareByTheirRoundedHeight) {
  LoadDem();
  struct Case {
    const char* name;
    AlsPulseRecord pulse;
    int entry;  // 0: not drawn
  };
  const std::vector<Case> cases = {
      {"10.4 m rounds to 10", Echo(kXs, kYs, kGround + 10.4), 0},
      {"10.6 m rounds to 11", Echo(kXs, kYs, kGround + 10.6), 28},
      {"25.5 m rounds to 26, taken as 25", Echo(kXs, kYs, kGround + 25.5), 63},
      {"an echo of a pulse without slot 0", Echo(kXs + 1.0, kYs, kGround + 18.0, 2), 46},
      {"exactly 25 m east", Echo(kXs + 25.0, kYs, kGround + 18.0), 0},
      {"24.9 m south", Echo(kXs, kYs - 24.9, kGround + 18.0), 46},
      {"outside the DEM", Echo(kXs - 24.9, kYs, kGround + 18.0), 0},
      {"over the no-data cell", Echo(kXs + 15.0, kYs - 5.0, kGround + 18.0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlsTile tile;
    tile.pulses = {c.pulse};
    const viewer::JetColorMap ramp = viewer::ReadJetColorMap(common::MapPath(viewer::kJetColorMapFile));
    const overlay::DrawOps ops = AllometryEchoPlot(tile, kXs, kYs, models_, ramp, views());
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::DrawWidth);
    EXPECT_EQ(ops[0].size, 3);
    std::vector<int> entries;
    for (const DrawOp& op : ops) {
      if (op.kind == DrawOp::Kind::Points) entries.push_back(op.colour->red);
    }
    EXPECT_EQ(entries, c.entry == 0 ? std::vector<int>{} : std::vector<int>{c.entry});
  }
}

TEST_F(CrownCommandsTest, EchoesOverANoDataCellAreNotGathered) {
  LoadDem();
  AlsTile tile;
  tile.pulses = {Echo(kXs + 15.0, kYs - 5.0, kGround + 18.0), Echo(kXs + 5.0, kYs - 5.0, kGround + 16.0),
                 Echo(kXs - 30.0, kYs, kGround + 17.0)};
  CrownFitRun run;
  CollectCrownEchoes(
      tile, models_, [](const photogrammetry::XyzRecord&) { return true; }, run);
  ASSERT_EQ(run.CrownPoints.size(), 1u);
  EXPECT_EQ(run.CrownPoints[0].X, kXs + 5.0);
  EXPECT_EQ(run.DemZ, std::vector<float>{static_cast<float>(kGround)});
}

// The heights a fit orders its echoes by are finite: an echo whose height, or the ground under
// it, is not a finite number in single precision is not gathered.
TEST_F(CrownCommandsTest, EchoesWithoutAFiniteHeightAboveGroundAreNotGathered) {
  LoadDem();
  struct Case {
    const char* name;
    AlsPulseRecord pulse;
  };
  const Case cases[] = {
      {"a height that is not a number", Echo(kXs, kYs, std::numeric_limits<double>::quiet_NaN())},
      {"an infinite height", Echo(kXs, kYs, std::numeric_limits<double>::infinity())},
      {"a height beyond single precision", Echo(kXs, kYs, 1e39)},
      {"a ground that is not a number", Echo(kXs + 45.0, kYs - 5.0, kGround + 18.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlsTile tile;
    tile.pulses = {c.pulse, Echo(kXs + 1.0, kYs, kGround + 16.0)};
    CrownFitRun run;
    CollectCrownEchoes(
        tile, models_, [](const photogrammetry::XyzRecord&) { return true; }, run);
    ASSERT_EQ(run.CrownPoints.size(), 1u);
    EXPECT_EQ(run.CrownPoints[0].X, kXs + 1.0);
  }
}

// One echo without a height among the square's echoes changes nothing of the allometry run.
TEST_F(CrownCommandsTest, AnEchoWithoutAHeightLeavesTheAllometryRunAsItWas) {
  LoadDem();
  std::vector<AlsPulseRecord> pulses;
  for (const fixtures::SyntheticTree& tree :
       {fixtures::SyntheticTree{0.0, 0.0, 22.0}, fixtures::SyntheticTree{14.0, 8.0, 18.0}}) {
    for (const AlsPulseRecord& p : TreePulses(tree, 120, 0.08)) pulses.push_back(p);
  }
  const auto run = [&](const std::vector<AlsPulseRecord>& tile) {
    WriteTile(tile);
    const common::OrRefusal<AllometryPlot> plot = PlotAllometryEchoes({kXs, kYs, 120.0}, models_, views());
    EXPECT_TRUE(plot) << plot.reason();
    test::InProcessCrownSolver solver;
    return plot ? RunAllometry(*plot, {kXs, kYs, 120.0}, models_, 1, solver, views(), {}, {})
                : AllometryReport{};
  };
  const AllometryReport sound = run(pulses);
  ASSERT_EQ(sound.trees.size(), 2u);
  // First of all, and among the second tree's echoes.
  for (const std::size_t at : {std::size_t{0}, std::size_t{200}}) {
    SCOPED_TRACE(at);
    std::vector<AlsPulseRecord> spoilt = pulses;
    spoilt.insert(spoilt.begin() + static_cast<std::ptrdiff_t>(at),
                  Echo(kXs + 0.5, kYs, std::numeric_limits<double>::quiet_NaN()));
    const AllometryReport report = run(spoilt);
    EXPECT_EQ(report.statuses, sound.statuses);
    ASSERT_EQ(report.trees.size(), sound.trees.size());
    for (std::size_t k = 0; k < sound.trees.size(); ++k) {
      EXPECT_EQ(report.trees[k].X, sound.trees[k].X);
      EXPECT_EQ(report.trees[k].Y, sound.trees[k].Y);
      EXPECT_EQ(report.trees[k].L, sound.trees[k].L);
    }
  }
}

// A tile whose count exceeds its records is used as far as it holds whole records, and named.
TEST_F(CrownCommandsTest, BothCommandsNameADamagedTileAndUseItsWholeRecords) {
  LoadDem();
  const std::vector<AlsPulseRecord> pulses = TreePulses(fixtures::SyntheticTree{}, 79, 0.1);
  const std::vector<std::string> damaged = {"d:\\l2006\\064_067.bin"};
  root_.Write("d/l2006/064_067.bin", EncodeAlsTile(pulses, static_cast<std::int32_t>(pulses.size()) + 5));
  test::InProcessCrownSolver solver;
  const common::OrRefusal<LocalCrown> crown =
      MatchLocalCrown({kXs, kYs, kGround + 20.0}, models_, 1, solver, views(), {}, {});
  ASSERT_TRUE(crown) << crown.reason();
  EXPECT_EQ(crown->tree.PointCount, 80);
  EXPECT_EQ(crown->damaged_tiles, damaged);
  const common::OrRefusal<AllometryPlot> plot = PlotAllometryEchoes({kXs, kYs, 120.0}, models_, views());
  ASSERT_TRUE(plot) << plot.reason();
  EXPECT_EQ(plot->density, LidarDensityText(80));
  EXPECT_EQ(plot->damaged_tiles, damaged);

  // A refusal after the read names the tile too.
  root_.Write("d/l2006/064_067.bin",
              EncodeAlsTile(std::vector<AlsPulseRecord>(pulses.begin(), pulses.begin() + 2), 80));
  const std::string named = "\n" + DamagedTilesMessage(damaged);
  EXPECT_EQ(MatchLocalCrown({kXs, kYs, kGround + 20.0}, models_, 1, solver, views(), {}, {}).reason(),
            std::string(kTooFewLidarPoints) + named);
  root_.Write("d/l2006/064_067.bin", EncodeAlsTile({}, 80));
  EXPECT_EQ(PlotAllometryEchoes({kXs, kYs, 120.0}, models_, views()).reason(),
            std::string(kNoLaserDataAround) + named);

  // A sound tile names none.
  WriteTile(pulses);
  const common::OrRefusal<LocalCrown> sound =
      MatchLocalCrown({kXs, kYs, kGround + 20.0}, models_, 1, solver, views(), {}, {});
  ASSERT_TRUE(sound) << sound.reason();
  EXPECT_TRUE(sound->damaged_tiles.empty());
}

TEST_F(CrownCommandsTest, TheRunIsRefusedWithoutADemOrWithoutEchoesAroundTheSolution) {
  EXPECT_EQ(PlotAllometryEchoes({kXs, kYs, 120.0}, models_, views()).reason(), "Read raster DEM first");
  LoadDem();
  // No tile at all, then a tile whose echoes all lie outside the square.
  EXPECT_EQ(PlotAllometryEchoes({kXs, kYs, 120.0}, models_, views()).reason(), kNoLaserDataAround);
  WriteTile({Echo(kXs + 40.0, kYs, kGround + 15.0)});
  EXPECT_EQ(PlotAllometryEchoes({kXs, kYs, 120.0}, models_, views()).reason(), kNoLaserDataAround);
}

TEST_F(CrownCommandsTest, TheRunFromTheTileFitsTheTreesOfTheSquareOnly) {
  LoadDem();
  std::vector<AlsPulseRecord> pulses;
  // Two trees in the square (the taller one first found), one 30 m east outside it.
  const std::vector<fixtures::SyntheticTree> trees = {{0.0, 0.0, 22.0}, {14.0, 8.0, 18.0}, {30.0, 0.0, 25.0}};
  for (const fixtures::SyntheticTree& tree : trees) {
    for (const AlsPulseRecord& p : TreePulses(tree, 120, 0.08)) pulses.push_back(p);
  }
  WriteTile(pulses);
  const common::OrRefusal<AllometryPlot> plot = PlotAllometryEchoes({kXs, kYs, 120.0}, models_, views());
  ASSERT_TRUE(plot) << plot.reason();
  EXPECT_EQ(plot->density, LidarDensityText(static_cast<std::int64_t>(pulses.size())));
  test::InProcessCrownSolver solver;
  std::vector<std::string> statuses;
  common::Progress progress;
  progress.status = [&statuses](const std::string& text) { statuses.push_back(text); };
  const AllometryReport report =
      RunAllometry(*plot, {kXs, kYs, 120.0}, models_, 1, solver, views(), progress, {});
  ASSERT_GE(report.statuses.size(), 2u);
  EXPECT_EQ(report.statuses[0].rfind("Done Fitting, iterations: ", 0), 0u) << report.statuses[0];
  // Both trees of the square are kept, the taller first, each on its true top: its top echo's
  // height, its axis moved at most to the mean of its crown echoes.
  int kept = 0;
  for (const std::string& s : report.statuses) kept += s.rfind("Done Fitting", 0) == 0 ? 1 : 0;
  EXPECT_EQ(kept, 2) << ::testing::PrintToString(report.statuses);
  ASSERT_EQ(report.trees.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(report.trees[k].X, kXs + trees[k].x, 0.05);
    EXPECT_NEAR(report.trees[k].Y, kYs + trees[k].y, 0.05);
    EXPECT_EQ(report.trees[k].TopZ, static_cast<float>(kGround + trees[k].L));
    EXPECT_FLOAT_EQ(report.trees[k].L, static_cast<float>(trees[k].L));
  }
  EXPECT_EQ(statuses.front(), "Reading lidar data for the area...");
}

TEST(LocalCrownReachTest, BothBoundsAreStrict) {
  const photogrammetry::XyzRecord top{100.0, 200.0, 20.0};
  struct Case {
    const char* name;
    photogrammetry::XyzRecord echo;
    bool gathered;
  };
  const Case cases[] = {
      {"exactly the radius east", {102.5, 200.0, 19.0}, false},
      {"exactly the radius off both axes (1.5, 2)", {101.5, 202.0, 19.0}, false},
      {"just inside the radius", {102.4999, 200.0, 19.0}, true},
      {"on the axis exactly 0.5 m above the top", {100.0, 200.0, 20.5}, false},
      {"just below that", {100.0, 200.0, 20.4999}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InLocalCrownReach(c.echo, top, 2.5), c.gathered);
  }
}

TEST_F(CrownCommandsTest, TheLocalMatchGathersEchoesBelowHalfAMetreAboveTheTop) {
  LoadDem();
  const fixtures::SyntheticTree tree;  // L 20 at the solution
  std::vector<AlsPulseRecord> pulses = TreePulses(tree, 79, 0.1);
  // On the axis exactly 0.5 m above the measured top: not gathered. Were it gathered, it would be
  // the highest echo (taken out) and the tree's own top echo would join the crown.
  pulses.push_back(Echo(kXs, kYs, kGround + 20.5));
  WriteTile(pulses);
  test::InProcessCrownSolver solver;
  const common::OrRefusal<LocalCrown> crown =
      MatchLocalCrown({kXs, kYs, kGround + 20.0}, models_, 1, solver, views(), {}, {});
  ASSERT_TRUE(crown) << crown.reason();
  EXPECT_EQ(crown->tree.PointCount, 1 + 79);
  const double true_diameter = 2.0 * tree.Radius(0.4 * tree.L);
  EXPECT_NEAR(crown->Dcrm, true_diameter, 0.1 * true_diameter);
  EXPECT_NEAR(crown->LidarMax, 20.0 - 0.1, 1e-4);

  // Refusals come before the tile is read.
  EXPECT_EQ(MatchLocalCrown({kXs, kYs, kGround + 20.0}, models_, 0, solver, views(), {}, {}).reason(),
            "Species unresolved");
}

}  // namespace
}  // namespace quorv::laser
