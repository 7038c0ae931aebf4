#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/progress.h"
#include "viewer/jet_color_map.h"

// The pulse density of the 2006 and 2007 campaigns over a fixed 10 km x 15 km area as a colour
// raster: one cell per 100 m tile, coloured from the ramp by the pulses per square metre.
namespace quorv::laser {

inline constexpr std::string_view kLidarDensityMapFile = "c:\\temp\\LiDMap.raw";
// The raster: 400 rows of 200 cells of three bytes, southern row first, western cell first in a
// row. Cell c of row r (from 0) is the tile of column index c and row index r; only the first
// 100 cells of the first 150 rows are tiles of the area, the rest stay black.
inline constexpr std::size_t kDensityMapColumns = 200;
inline constexpr std::size_t kDensityMapRows = 400;
inline constexpr int kDensityAreaColumns = 100;
inline constexpr int kDensityAreaRows = 150;

// The ramp entry (1 .. 64) of a total of 2006 and 2007 pulses in one tile: the density
// pulses / 10000 per m², below 0 taken as 0 and above 20 as 19.98, on the scale 0 .. 20.
int DensityRampEntry(std::int64_t pulses);

struct DensityMap {
  std::vector<std::uint8_t> cells;  // kDensityMapRows x kDensityMapColumns x 3 bytes
  // The program paths of tiles whose counts claim more pulses than they hold, or that cannot be
  // read; their whole records are counted.
  std::vector<std::string> damaged_tiles;
};

// Counts the pulses of every tile of the area, column by column from the west and within a
// column from the south, from the counts at the heads of the tiles of both campaigns, and
// colours each cell where at least one of the two tiles exists (a cell of two empty tiles gets
// the ramp's first entry; one without any tile stays black). `progress` gets the file names of
// the tiles found at each position (status: the 2006 one followed by the 2007 one, empty when
// neither exists) and the chance to repaint, once per position. Throws common::InputError when
// a path header cannot be read.
DensityMap MakeDensityMap(const viewer::JetColorMap& ramp, const common::Progress& progress);

// Reads the ramp, makes the map and writes it as kLidarDensityMapFile in one write (its folder
// made when missing). Throws common::InputError when the ramp or a path header cannot be read
// (nothing is written then). Returns the map's damaged tiles and, when the file could not be
// written, why.
struct DensityMapReport {
  std::vector<std::string> damaged_tiles;
  std::string write_problem;
};
DensityMapReport MakeLidarIntensityMap(const common::Progress& progress);

}  // namespace quorv::laser
