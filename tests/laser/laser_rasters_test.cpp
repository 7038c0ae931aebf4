// Ground and canopy rasters from 2004 laser tiles: small tiles made byte by byte in a temporary
// root, the rasters checked cell by cell and read back through the raster height models.
#include "laser/laser_rasters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/progress.h"
#include "heightmodels/raster_model.h"
#include "support/fake_ui.h"
#include "support/temp_root.h"

namespace quorv::laser {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Point {
  double x;
  double y;
  float z;
};

// A tile of the given second echoes; each first echo lies 500 m away, 99 m higher, so a
// reader taking it would be seen.
std::string TileBytes(const std::vector<Point>& points, std::int32_t count) {
  std::vector<Als2004PulseRecord> pulses(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    pulses[k].EchoA = {points[k].x + 500.0, points[k].y, points[k].z + 99.0f};
    pulses[k].EchoB = {points[k].x, points[k].y, points[k].z};
  }
  return EncodeAls2004Tile(pulses, count);
}

// Tiles in d:\data\laser of a temporary root. The tests' grid lies about the corner of tiles
// 177_064, 178_064, 177_065 and 178_065 (X 2531800, Y 6861500).
class LaserRastersTest : public ::testing::Test {
 protected:
  static constexpr double kCornerX = 2531800.0;
  static constexpr double kCornerY = 6861500.0;

  void WriteTile(const std::string& name, const std::vector<Point>& points) {
    WriteTile(name, points, static_cast<std::int32_t>(points.size()));
  }
  void WriteTile(const std::string& name, const std::vector<Point>& points, std::int32_t count) {
    root_.Write("d/data/laser/" + name, TileBytes(points, count));
  }
  std::filesystem::path Folder() const { return root_.Path() / "d" / "data" / "laser"; }

  // Ground and canopy of the cell in column `i` (from the west) and row `j` (from the north).
  static std::pair<float, float> Cell(const LaserRasters& r, std::int32_t i, std::int32_t j) {
    const auto at = static_cast<std::size_t>(r.grid.rows - 1 - j) * static_cast<std::size_t>(r.grid.columns) +
                    static_cast<std::size_t>(i);
    return {r.ground.at(at), r.canopy.at(at)};
  }

  test::TempRoot root_;
};

TEST(LaserGridTest, WholeCellsOfTheRectangleOrWhyNot) {
  struct Case {
    const char* name;
    double width, height, cell;
    std::int32_t columns, rows;  // 0: refused
  };
  const Case cases[] = {
      {"a remainder narrower than a cell is dropped", 1000.0, 500.0, 3.0, 333, 166},
      {"one cell", 2.0, 2.0, 2.0, 1, 1},
      {"the largest side", 32767.0, 1.0, 1.0, 32767, 1},
      {"one cell too many", 32768.0, 1.0, 1.0, 0, 0},
      {"narrower than a cell", 0.5, 10.0, 1.0, 0, 0},
      {"negative height", 10.0, -10.0, 1.0, 0, 0},
      {"cell size 0", 10.0, 10.0, 0.0, 0, 0},
      {"negative cell size", 10.0, 10.0, -1.0, 0, 0},
      {"a side far beyond 32 bits", 1e300, 1.0, 1e-300, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const common::OrRefusal<LaserGrid> grid = LaserGridOf(2531700.0, 6861500.0, c.width, c.height, c.cell);
    if (c.columns == 0) {
      ASSERT_FALSE(grid);
      EXPECT_FALSE(grid.reason().empty());
      continue;
    }
    ASSERT_TRUE(grid) << grid.reason();
    EXPECT_EQ(grid->columns, c.columns);
    EXPECT_EQ(grid->rows, c.rows);
  }
}

TEST(LaserGridTest, TileNamesHaveAtLeastThreeDigitsAndTheSignInFront) {
  EXPECT_EQ(Als2004TileName(5, 10), "005_010.bin");
  EXPECT_EQ(Als2004TileName(177, 64), "177_064.bin");
  EXPECT_EQ(Als2004TileName(-1, 5), "-001_005.bin");
  EXPECT_EQ(Als2004TileName(1000, -12), "1000_-012.bin");
}

TEST_F(LaserRastersTest, LowestAndMeanHeightPerCellFromEveryTileTheCellOverlaps) {
  // A 4 x 3 grid of 2 m cells from (kCornerX - 4, kCornerY + 2): columns 0, 1 west of the tile
  // edge, rows 0 (north) in the tiles of row 065, rows 1 and 2 in those of row 064.
  const LaserGrid grid{kCornerX - 4.0, kCornerY + 2.0, 2.0, 4, 3};
  const double x0 = grid.x0;
  const double y0 = grid.y0;
  WriteTile("177_064.bin", {
                               {x0 + 0.5, y0 - 2.5, 150.25f},  // cell (0, 1)
                               {x0 + 1.5, y0 - 3.5, 151.0f},   // cell (0, 1)
                               {x0, y0 - 4.0, 152.0f},         // west and north edges: cell (0, 2)
                               {x0 + 1.0, y0 - 6.0, 1.0f},     // south edge of the grid: outside
                               {x0 + 2.0, y0 - 5.0, std::numeric_limits<float>::quiet_NaN()},
                           });
  WriteTile("178_064.bin", {
                               {kCornerX, y0 - 3.0, 1200.0f},        // the tile's west edge: cell (2, 1)
                               {kCornerX + 1.0, y0 - 2.0, 1100.5f},  // north edge: cell (2, 1)
                               {kCornerX + 4.0, y0 - 3.0, 7.0f},     // the grid's east edge: outside
                           });
  // 177_065 holds the north-west cells, and one point of tile 177_064's square, which counts
  // where it lies; 178_065 is missing, so cells (2, 0) and (3, 0) are empty.
  WriteTile("177_065.bin",
            {{x0 + 3.0, y0 - 1.0, 160.0f}, {x0 + 3.5, y0 - 0.5, 161.0f}, {x0 + 0.25, y0 - 2.25, 149.75f}});
  // Tiles that do not overlap the grid are not read, whatever their files hold.
  WriteTile("177_063.bin", {{x0 + 0.5, y0 - 2.5, -50.0f}});
  WriteTile("176_064.bin", {{x0 + 0.5, y0 - 2.5, -50.0f}});

  std::vector<std::int64_t> finished;
  common::Progress progress;
  progress.advanced = [&](std::int64_t n, std::int64_t total) {
    finished.push_back(n);
    EXPECT_EQ(total, 4);
  };
  const LaserRasters r = MakeLaserRasters(grid, Folder(), progress);
  ASSERT_EQ(r.ground.size(), 12u);
  ASSERT_EQ(r.canopy.size(), 12u);
  const float none = kLaserNoData;
  EXPECT_EQ(Cell(r, 0, 0), std::make_pair(none, none));
  EXPECT_EQ(Cell(r, 1, 0), std::make_pair(160.0f, 160.5f));
  EXPECT_EQ(Cell(r, 2, 0), std::make_pair(none, none));
  EXPECT_EQ(Cell(r, 0, 1), std::make_pair(149.75f, static_cast<float>((150.25 + 151.0 + 149.75) / 3.0)));
  EXPECT_EQ(Cell(r, 1, 1), std::make_pair(none, none));
  EXPECT_EQ(Cell(r, 1, 2), std::make_pair(none, none));         // its only point has no height
  EXPECT_EQ(Cell(r, 2, 1), std::make_pair(1100.5f, 1150.25f));  // heights above 1000 m are kept
  EXPECT_EQ(Cell(r, 0, 2), std::make_pair(152.0f, 152.0f));
  EXPECT_EQ(Cell(r, 3, 2), std::make_pair(none, none));
  // Columns 0 and 1 end at the tile edge, the rest with the grid.
  EXPECT_THAT(finished, ElementsAre(2, 4));
}

TEST_F(LaserRastersTest, TileCountsAreTakenOnlyAsFarAsTheFileHoldsRecords) {
  const LaserGrid grid{kCornerX + 10.0, kCornerY - 10.0, 1.0, 1, 1};
  const Point inside{kCornerX + 10.5, kCornerY - 10.5, 0.0f};
  struct Case {
    const char* name;
    std::string bytes;
    float ground, canopy;
    bool whole;  // the tile is read whole, so it is not reported
  };
  const Case cases[] = {
      {"count beyond the records", TileBytes({{inside.x, inside.y, 3.0f}, {inside.x, inside.y, 5.0f}}, 7),
       3.0f, 4.0f, false},
      {"count below the records", TileBytes({{inside.x, inside.y, 3.0f}, {inside.x, inside.y, 5.0f}}, 1),
       3.0f, 3.0f, true},
      {"no records", TileBytes({}, 0), kLaserNoData, kLaserNoData, true},
      {"negative count", TileBytes({{inside.x, inside.y, 3.0f}}, -1), kLaserNoData, kLaserNoData, false},
      {"a record cut short",
       TileBytes({{inside.x, inside.y, 3.0f}, {inside.x, inside.y, 5.0f}}, 2).substr(0, 150), 3.0f, 3.0f,
       false},
      {"shorter than a count", "\x01\x00", kLaserNoData, kLaserNoData, false},
      {"empty", "", kLaserNoData, kLaserNoData, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_.Write("d/data/laser/178_064.bin", c.bytes);
    const LaserRasters r = MakeLaserRasters(grid, Folder());
    EXPECT_THAT(r.ground, ElementsAre(c.ground));
    EXPECT_THAT(r.canopy, ElementsAre(c.canopy));
    if (c.whole) {
      EXPECT_THAT(r.damaged_tiles, IsEmpty());
      EXPECT_EQ(DamagedTilesMessage(r.damaged_tiles), "");
    } else {
      EXPECT_THAT(r.damaged_tiles, ElementsAre("178_064.bin"));
      EXPECT_EQ(DamagedTilesMessage(r.damaged_tiles),
                "These laser tiles could not be read whole; only their whole records were used: 178_064.bin");
    }
  }
}

TEST_F(LaserRastersTest, OnlyTilesNamedByTheRuleAreReadAndEachOnce) {
  const LaserGrid grid{kCornerX + 10.0, kCornerY - 10.0, 1.0, 1, 1};
  const std::vector<Point> points{{kCornerX + 10.5, kCornerY - 10.5, 4.0f}};
  WriteTile("178_064.BIN", points);
  WriteTile("178_064.bin", {{kCornerX + 10.5, kCornerY - 10.5, 2.0f}});  // the exact name wins
  WriteTile("0178_064.bin", {{kCornerX + 10.5, kCornerY - 10.5, -1.0f}});
  WriteTile("178_64.bin", {{kCornerX + 10.5, kCornerY - 10.5, -1.0f}});
  const LaserRasters r = MakeLaserRasters(grid, Folder());
  EXPECT_THAT(r.ground, ElementsAre(2.0f));
  EXPECT_THAT(r.canopy, ElementsAre(2.0f));

  // Without the folder every cell is empty.
  std::filesystem::remove_all(Folder());
  EXPECT_THAT(MakeLaserRasters(grid, Folder()).ground, ElementsAre(kLaserNoData));
}

TEST_F(LaserRastersTest, NegativeTileIndicesAreFoundByTheirNames) {
  const LaserGrid grid{kAls2004OriginX - 50.0, kAls2004OriginY + 550.0, 10.0, 1, 1};
  WriteTile("-001_005.bin", {{kAls2004OriginX - 45.0, kAls2004OriginY + 545.0, 12.0f}});
  EXPECT_THAT(MakeLaserRasters(grid, Folder()).canopy, ElementsAre(12.0f));
}

TEST_F(LaserRastersTest, WritesFourFilesTheRasterModelsReadBackInPlace) {
  std::filesystem::create_directories(Folder());
  const common::OrRefusal<LaserGrid> grid = LaserGridOf(kCornerX - 500.0, kCornerY, 1000.0, 500.0, 3.0);
  ASSERT_TRUE(grid) << grid.reason();
  LaserRasters r;
  r.grid = *grid;
  // Ground cell (i, j) (j from the north) holds i + 1000 j, canopy 0.5 more.
  for (std::int32_t row = 0; row < grid->rows; ++row) {
    for (std::int32_t i = 0; i < grid->columns; ++i) {
      const auto j = static_cast<float>(grid->rows - 1 - row);
      r.ground.push_back(static_cast<float>(i) + 1000.0f * j);
      r.canopy.push_back(static_cast<float>(i) + 1000.0f * j + 0.5f);
    }
  }
  root_.Write("d/data/laser/DEM.bin", std::string(300000, 'x'));  // an older, longer grid
  ASSERT_EQ(WriteLaserRasters(r), "");

  EXPECT_EQ(std::filesystem::file_size(Folder() / "DEM.bin"), 221112u);
  EXPECT_EQ(std::filesystem::file_size(Folder() / "CHM.bin"), 221112u);
  EXPECT_EQ(test::TempRoot::Read(Folder() / "DEM.hdr"),
            "333\r\n166\r\n2531301.5\r\n6861005\r\n3\r\n-9999\r\n\"D:\\data\\laser\\DEM.bin\"\r\n");
  EXPECT_EQ(test::TempRoot::Read(Folder() / "CHM.hdr"),
            "333\r\n166\r\n2531301.5\r\n6861005\r\n3\r\n-9999\r\n\"D:\\data\\laser\\CHM.bin\"\r\n");

  // Read back as the program's raster models, a cell's centre finds the cell.
  heightmodels::RasterHeightModels models;
  heightmodels::InstallRasterDem(
      models, heightmodels::ReadRasterModel(common::MapPath("d:\\data\\laser\\DEM.hdr"), 0.0f));
  heightmodels::InstallRasterChm(
      models, heightmodels::ReadRasterModel(common::MapPath("d:\\data\\laser\\CHM.hdr"), 0.0f));
  struct Probe {
    std::int32_t i, j;
  };
  for (const Probe p : {Probe{0, 0}, Probe{332, 0}, Probe{0, 165}, Probe{17, 42}, Probe{332, 165}}) {
    SCOPED_TRACE(std::to_string(p.i) + ", " + std::to_string(p.j));
    const double x = grid->x0 + (p.i + 0.5) * grid->cell;
    const double y = grid->y0 - (p.j + 0.5) * grid->cell;
    EXPECT_EQ(heightmodels::GetRasterDemZ(models, x, y), p.i + 1000.0 * p.j);
    EXPECT_EQ(heightmodels::GetRasterChmZ(models, x, y), p.i + 1000.0 * p.j + 0.5);
  }
}

TEST_F(LaserRastersTest, WritesAllFourFilesOrNone) {
  std::filesystem::create_directories(Folder() / "CHM.hdr");  // the last file cannot be written
  root_.Write("d/data/laser/DEM.bin", "old");
  LaserRasters r;
  r.grid = {kCornerX, kCornerY, 1.0, 1, 1};
  r.ground = {1.0f};
  r.canopy = {2.0f};
  EXPECT_THAT(WriteLaserRasters(r), ::testing::HasSubstr("d:\\data\\laser\\CHM.hdr"));
  EXPECT_EQ(test::TempRoot::Read(Folder() / "DEM.bin"), "old");
  EXPECT_FALSE(std::filesystem::exists(Folder() / "CHM.bin"));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "DEM.hdr"));
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()),
      2);  // no new file left behind

  std::filesystem::remove_all(root_.Path() / "d");  // no folder: nothing is made
  EXPECT_THAT(WriteLaserRasters(r), ::testing::HasSubstr("D:\\data\\laser\\CHM.bin"));
  EXPECT_FALSE(std::filesystem::exists(root_.Path() / "d"));
}

}  // namespace
}  // namespace quorv::laser
