#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/progress.h"
#include "common/refusal.h"
#include "laser/als_tiles.h"

// Ground and canopy rasters from the 2004 laser tiles: per cell of a grid over the map, the
// lowest and the mean height of the tiles' second echoes, written as two raster height models
// in the laser folder.
namespace quorv::laser {

// The folder of the 2004 tiles (see als_tiles.h) and of the rasters made from them.
inline constexpr const char* kAls2004Folder = "D:\\data\\laser\\";
// The value of a cell no laser point falls in.
inline constexpr float kLaserNoData = -9999.0f;
// The most cells a side of the grid may have.
inline constexpr std::int32_t kMaxLaserGridCells = 32767;

// The grid: `columns` x `rows` square cells of `cell` metres, whose north-west corner is
// (x0, y0); column 0 is the western one, row 0 the northern one. A cell holds its west and
// north edges, not its east and south ones.
struct LaserGrid {
  double x0 = 0.0;
  double y0 = 0.0;
  double cell = 1.0;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
};

// The grid of the rectangle of `width` x `height` metres whose north-west corner is (x0, y0):
// the whole cells that fit each way (a remainder narrower than a cell is dropped). Refused when
// the cell size is not above 0 or a side would have fewer than 1 or more than
// kMaxLaserGridCells cells.
common::OrRefusal<LaserGrid> LaserGridOf(double x0, double y0, double width, double height, double cell);

// The name of the 2004 tile of column `tx` and row `ty`: each index with at least three
// digits (a minus sign before a negative one), joined by "_", then ".bin" ("005_010.bin",
// "-001_005.bin").
std::string Als2004TileName(std::int64_t tx, std::int64_t ty);

// Both rasters, southern row first and rows following northwards, the column varying fastest
// (as raster height models are stored): per cell the lowest and the mean second-echo height of
// the points inside it, kLaserNoData where none falls.
struct LaserRasters {
  LaserGrid grid;
  std::vector<float> ground;
  std::vector<float> canopy;
  // The file names of the tiles that could not be read whole, in the order read; the rasters
  // hold the records read before each stopped.
  std::vector<std::string> damaged_tiles;
};

// Reads every tile of `folder` that the grid overlaps, each once and from its first record on
// (a count beyond the records the file holds is cut to them; one below 0 reads nothing), and
// fills the rasters. A tile that cannot be read counts as missing; such tiles and those cut
// short are listed in `damaged_tiles`. Points without a finite
// height are passed over. The progress advances to n of the grid's columns as the columns
// 0 .. n - 1 are done, lastly to all of them, and lets window events through after each advance.
LaserRasters MakeLaserRasters(const LaserGrid& grid, const std::filesystem::path& folder,
                              const common::Progress& progress = {});

// Writes "D:\data\laser\CHM.bin", "D:\data\laser\DEM.bin", "d:\data\laser\DEM.hdr" and
// "d:\data\laser\CHM.hdr" in this order, all or none (each replacing its file whole). The
// headers place the rasters as the raster height models read them: X0 the centre of the
// western column, Y0 the north edge of the southern row, NoData -9999, the grid's path in
// quotes. Returns an empty text on success, else the file that could not be written.
std::string WriteLaserRasters(const LaserRasters& rasters);

}  // namespace quorv::laser
